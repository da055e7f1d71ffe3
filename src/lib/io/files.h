#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "lib/io/listing.h"

namespace talvex {

/// The path of an open file. The file keeps its place in the `FileTable` for as long as this lives.
using FileSlot = std::shared_ptr<const std::string>;

/// An open input file. It holds a slot of its `FileTable` until it is destroyed.
class InputFile {
 public:
  virtual ~InputFile() = default;

  /// The next line without its LF or CR LF, and with blanks for its tabs; nothing at the end of the
  /// file.
  virtual std::optional<std::string> line() = 0;

  /// The next unformatted record; nothing at the end of the file. A damaged one stops the run.
  virtual std::optional<std::vector<std::byte>> record() = 0;

  /// The number of the line or record read last, from 1.
  virtual int position() const = 0;

  /// The file's name without its folders.
  virtual std::string FILNOM() const = 0;
};

/// Stops the run for a fault in the line or record of `file` that was read last.
[[noreturn]] void stopAtLine(const InputFile& file, const std::string& fault);

/// The same for a file of unformatted records.
[[noreturn]] void stopAtRecord(const InputFile& file, const std::string& fault);

/// An open output file. A write that fails stops the run, naming the file.
class OutputFile : public TextOutput {
 public:
  /// Writes one unformatted record.
  virtual void record(std::span<const std::byte> bytes) = 0;

  /// Closes the file and frees its slot. Only this can report a failure of the last writes.
  virtual void CLOFIL() = 0;

  /// Gives the file up: a draft is removed, so that a file of its name stays as it was, and what
  /// comes later goes nowhere.
  virtual void withdraw() = 0;
};

/// What becomes of a file that already has the name given for an output file.
enum class ExistingFile { kOverwriteIfConfirmed, kOverwrite, kAppend };

/// How to ask for a file.
struct FileRequest {
  std::string description;       ///< shown in the question and in the listing
  std::string extension;         ///< such as ".KDF"; added in lower case to a name that has none
  std::string defaultName = {};  ///< what an empty answer stands for
  /// A name that saves the question. If it will not open, there is no file (null).
  std::optional<std::string> givenName = {};
  bool announced = true;  ///< whether the listing says that the file was opened
  ExistingFile existing = ExistingFile::kOverwriteIfConfirmed;
  /// An input and the one output that may take its name, once the user agrees, share a renewal:
  /// the crystal data file and the new one, a reflection list that was read and the list written
  /// for the same phase and source. An input without one, such as measurements or a table, is
  /// never written over.
  std::string renewal = {};
  /// For an output: whether an empty answer declines the file. If not, the name is asked again.
  bool declinable = true;
};

/// The renewal of the crystal data file.
inline constexpr const char* kCrystalDataRenewal = "crystal data";

inline constexpr int kMaxOpenFiles = 15;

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

  /// As `openReplacement`, but a file that did not exist is written under its own name at once.
  /// For an output that is named before the inputs: if one of them turns out to be that file, the
  /// output is withdrawn and the run stops, leaving the file as it was.
  std::unique_ptr<OutputFile> openBeforeInputs(const FileRequest& request);

  /// Opens an output file unless `file` already holds one.
  void OPNFIL(std::unique_ptr<OutputFile>& file, const FileRequest& request) {
    if (!file) file = openOutput(request);
  }

 private:
  enum class Direction { kInput, kOutput };

  /// Tries to open the file that a slot names, and gives the system's reason if it cannot.
  using Opener = std::function<bool(const FileSlot&, std::error_code&)>;

  /// Takes a slot and asks for names until one opens or the answer is empty.
  void NOPFIL(const FileRequest& request, Direction direction, const Opener& open);

  bool tryToOpen(const std::string& path, const FileRequest& request, Direction direction,
                 const Opener& open);
  bool isOpen(const std::string& path) const;
  bool isReadByRun(const std::string& path, const std::string& renewal) const;
  void stopIfAnOutput(const std::string& path);

  /// An input that has been read, or is being read.
  struct Input {
    std::string path;
    std::string renewal;
  };

  /// An output named before the inputs, that is to replace a file.
  struct EarlyOutput {
    std::weak_ptr<const std::string> slot;  ///< expired once the file is closed or destroyed
    OutputFile* file;
    std::string description;
  };

  Listing& listing_;
  std::vector<std::weak_ptr<const std::string>> slots_;
  std::vector<Input> inputs_;
  std::vector<EarlyOutput> earlyOutputs_;
};

}  // namespace talvex
