#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/io/listing.h"

namespace talvex {

/// An open input file. It holds a slot of its `FileTable` until it is destroyed.
class InputFile {
 public:
  virtual ~InputFile() = default;

  /// The next line without its LF or CR LF; nothing at the end of the file.
  virtual std::optional<std::string> line() = 0;

  /// The next unformatted record; nothing at the end of the file. A damaged one stops the run.
  virtual std::optional<std::vector<std::byte>> record() = 0;

  /// The number of the line or record read last, from 1.
  virtual int position() const = 0;

  /// The file's name without its folders.
  virtual std::string FILNOM() const = 0;
};

/// An open output file. A write that fails stops the run, naming the file.
class OutputFile : public TextOutput {
 public:
  /// Writes one unformatted record.
  virtual void record(std::span<const std::byte> bytes) = 0;

  /// Closes the file and frees its slot. Only this can report a failure of the last writes.
  virtual void CLOFIL() = 0;
};

/// How to ask for a file.
struct FileRequest {
  std::string description;  ///< shown in the question and in the listing
  std::string extension;    ///< such as ".KDF"; added in lower case to a name that has none
};

/// The files that a run has open, and the dialogue that opens them.
class FileTable {
 public:
  explicit FileTable(Listing& listing);

  /// Asks for an input file until one opens. An empty answer stops the run.
  std::unique_ptr<InputFile> openInput(const FileRequest& request);

  /// Asks for an output file until one opens. An empty answer gives no file (null).
  std::unique_ptr<OutputFile> openOutput(const FileRequest& request);

  /// As `openOutput`, but an earlier file of that name is replaced only when CLOFIL succeeds.
  std::unique_ptr<OutputFile> openReplacement(const FileRequest& request);

 private:
  Listing& listing_;
};

}  // namespace talvex
