/*
 * Reads and writes disk files as lines of text or as binary records framed by their length. A
 * failure to open comes back as a null pointer with the error set, while one met later in reading
 * or writing stops the run. Reader serves lines and records from one buffer. Writer either writes
 * straight to its file or fills a draft, which takes the target's place in CLOFIL and is removed
 * if the Writer ends in another way.
 */
#include "lib/io/disk_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "lib/io/file_names.h"

namespace talvex::disk {
namespace {

namespace fs = std::filesystem;

// Far beyond any real input, these keep a wrong or endless file from filling the memory.
constexpr std::size_t kLongestLine = 100000;
// This is 16 MiB, tested before memory is set aside, as a damaged count could ask for nearly 4
// GiB.
constexpr std::uint32_t kLongestRecord = 1U << 24U;
constexpr int kMostLines = 100000000;

// The result of fclose is lost here, so CLOFIL closes the stream itself to learn of a late write
// error.
struct StreamCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

Stream openStream(const fs::path& path, const char* mode, std::error_code& error) {
  Stream stream(std::fopen(path.c_str(), mode));
  error = stream ? std::error_code() : std::error_code(errno, std::generic_category());
  return stream;
}

using ByteCount = std::array<unsigned char, 4>;

// The lowest byte comes first whatever the machine's own order: 1000 becomes 232, 3, 0, 0, since 3
// * 256 + 232 = 1000.
ByteCount encoded(std::size_t count) {
  ByteCount bytes{};
  for (unsigned char& byte : bytes) {
    byte = static_cast<unsigned char>(count % 256);
    count /= 256;
  }
  return bytes;
}

std::uint32_t decoded(const ByteCount& bytes) {
  return bytes[0] + 256U * (bytes[1] + 256U * (bytes[2] + 256U * bytes[3]));
}

class Reader final : public InputFile {
 public:
  Reader(FileSlot slot, Stream stream) : slot_(std::move(slot)), stream_(std::move(stream)) {}

  // An empty line gives an empty string, and only the end of the file gives nullopt. A last line
  // without a newline still counts.
  std::optional<std::string> line() override {
    if (!startNext()) return std::nullopt;
    std::string text;
    while (hasMore()) {
      const auto end = unread_.find('\n');
      text += unread_.substr(0, end);
      // Tested after each piece, so an endless line is stopped within one buffer of the limit.
      if (text.size() > kLongestLine) stopAt("line", "is too long");
      unread_.remove_prefix(end == std::string_view::npos ? unread_.size() : end + 1);
      if (end != std::string_view::npos) break;
    }
    // This waits until the line is whole, because a buffer may end between the carriage return and
    // the newline.
    if (text.ends_with('\r')) text.pop_back();
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (position_ == 1 && text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
    for (auto tab = text.find('\t'); tab != std::string::npos; tab = text.find('\t', tab)) {
      text[tab] = ' ';
    }
    return text;
  }

  // The same count stands before and after the bytes, so a record of 3 bytes takes 11 in the file.
  // A count of 0 gives an empty vector, not nullopt.
  std::optional<std::vector<std::byte>> record() override {
    if (!startNext()) return std::nullopt;
    ByteCount before{};
    ByteCount after{};
    readInto(std::as_writable_bytes(std::span(before)));
    if (decoded(before) > kLongestRecord) stopAt("record", "is damaged");
    std::vector<std::byte> bytes(decoded(before));
    readInto(bytes);
    readInto(std::as_writable_bytes(std::span(after)));
    if (after != before) stopAt("record", "is damaged");
    return bytes;
  }

  int position() const override { return position_; }
  std::string FILNOM() const override { return leafOf(*slot_); }

 private:
  bool hasMore() {
    if (unread_.empty()) {
      unread_ = {buffer_.data(), std::fread(buffer_.data(), 1, buffer_.size(), stream_.get())};
      // A read error also yields no bytes, and without this test it would pass for the end of the
      // file.
      if (std::ferror(stream_.get()) != 0) stopRun("cannot read file " + *slot_);
    }
    return !unread_.empty();
  }

  bool startNext() {
    if (!hasMore()) return false;
    if (++position_ > kMostLines) stopRun("file " + *slot_ + " is too long");
    return true;
  }

  // A record may run over several fills of the buffer, so it is copied piece by piece; the end of
  // the file on the way means damage.
  void readInto(std::span<std::byte> bytes) {
    while (!bytes.empty()) {
      if (!hasMore()) stopAt("record", "is damaged");
      const std::size_t count = std::min(bytes.size(), unread_.size());
      std::memcpy(bytes.data(), unread_.data(), count);
      unread_.remove_prefix(count);
      bytes = bytes.subspan(count);
    }
  }

  [[noreturn]] void stopAt(const std::string& unit, const std::string& fault) const {
    stopRun(unit + " " + std::to_string(position_) + " of file " + *slot_ + " " + fault);
  }

  FileSlot slot_;
  Stream stream_;
  std::array<char, 8192> buffer_{};
  // This looks into buffer_, which may be refilled only once nothing here is left unread.
  std::string_view unread_;
  int position_ = 0;
};

/// A file written under another name until it is complete.
struct Draft {
  fs::path path;
  fs::path target;
};

/// Once it is closed or has failed it ignores what it is given, so that the message about a
/// listing that cannot be written does not raise a second stop.
class Writer final : public OutputFile {
 public:
  Writer(FileSlot slot, Stream stream, std::optional<Draft> draft = {})
      : slot_(std::move(slot)), stream_(std::move(stream)), draft_(std::move(draft)) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() override { abandon(); }

  void line(std::string_view text) override {
    write(text.data(), text.size());
    if (stream_ && std::fputc('\n', stream_.get()) == EOF) fail(errno);
  }

  void record(std::span<const std::byte> bytes) override {
    // Tested before the first count is written, so that no part of an oversized record reaches the
    // file.
    if (stream_ && bytes.size() > std::numeric_limits<std::int32_t>::max()) fail(EFBIG);
    const ByteCount count = encoded(bytes.size());
    write(count.data(), count.size());
    write(bytes.data(), bytes.size());
    write(count.data(), count.size());
  }

  void withdraw() override { abandon(); }

  // The order matters: closing flushes the last data, and only a file closed without error is
  // renamed. The draft is forgotten after that, so a failed rename still removes it. The name goes
  // last, as fail needs it. A second call does nothing.
  void CLOFIL() override {
    if (!stream_) return;
    if (std::fclose(stream_.release()) != 0) fail(errno);
    if (draft_ && std::rename(draft_->path.c_str(), draft_->target.c_str()) != 0) fail(errno);
    draft_.reset();
    slot_.reset();
  }

 private:
  void write(const void* data, std::size_t size) {
    if (stream_ && size > 0 && std::fwrite(data, 1, size, stream_.get()) != size) fail(errno);
  }

  // Forgetting the draft keeps a later call from removing a new file of the same name.
  void abandon() {
    stream_.reset();
    if (draft_) std::remove(draft_->path.c_str());
    draft_.reset();
  }

  // The cause comes in as an argument because closing and removing in abandon may change errno.
  [[noreturn]] void fail(int cause) {
    abandon();
    stopRun("cannot write file " + *slot_ + ": " + std::generic_category().message(cause));
  }

  FileSlot slot_;
  Stream stream_;
  std::optional<Draft> draft_;
};

std::unique_ptr<OutputFile> openWriter(const FileSlot& slot, const char* mode,
                                       std::error_code& error) {
  Stream stream = openStream(*slot, mode, error);
  return stream ? std::make_unique<Writer>(slot, std::move(stream)) : nullptr;
}

/// Where a path leads once its symbolic links are followed, whether or not a file is there yet.
fs::path destinationOf(fs::path path) {
  constexpr int kMostLinks = 40;
  std::error_code error;
  for (int i = 0; i < kMostLinks && fs::is_symlink(path, error); ++i) {
    // A relative link counts from its own directory: a link /data/a to ../b leads to /data/../b.
    // An absolute one replaces the whole path.
    path = path.parent_path() / fs::read_symlink(path, error);
  }
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? path : resolved;
}

}  // namespace

std::unique_ptr<InputFile> openToRead(const FileSlot& slot, std::error_code& error) {
  std::error_code ignored;
  // On POSIX systems fopen can open a directory for reading and fail only at the first read, so
  // this is asked beforehand.
  if (fs::is_directory(*slot, ignored)) {
    error = std::make_error_code(std::errc::is_a_directory);
    return nullptr;
  }
  Stream stream = openStream(*slot, "rb", error);
  return stream ? std::make_unique<Reader>(slot, std::move(stream)) : nullptr;
}

std::unique_ptr<OutputFile> openToWrite(const FileSlot& slot, std::error_code& error) {
  return openWriter(slot, "wb", error);
}

std::unique_ptr<OutputFile> openToAppend(const FileSlot& slot, std::error_code& error) {
  return openWriter(slot, "ab", error);
}

std::unique_ptr<OutputFile> openToReplace(const FileSlot& slot, std::error_code& error) {
  std::error_code ignored;
  const fs::file_status earlier = fs::status(*slot, ignored);
  const bool replacing = fs::is_regular_file(earlier);
  // A device or pipe is written directly, since a rename would put a plain file in its place.
  if (!replacing && earlier.type() != fs::file_type::not_found) return openToWrite(slot, error);
  // A rename asks for rights to the directory, not the file, so this trial shows whether the file
  // itself may be written. Append mode leaves its contents alone.
  if (replacing && !openStream(*slot, "ab", error)) return nullptr;  // protected against writing

  // One name for the draft, so that a run that was killed leaves no more than one behind. Whatever
  // stands there is removed rather than followed or written through.
  const fs::path target = destinationOf(*slot);
  const Draft draft{target.string() + ".draft", target};
  fs::remove(draft.path, ignored);
  // The x makes the opening fail if something has appeared under this name since the removal.
  Stream stream = openStream(draft.path, "wbx", error);
  if (!stream) return nullptr;
  if (replacing) fs::permissions(draft.path, earlier.permissions(), ignored);
  return std::make_unique<Writer>(slot, std::move(stream), draft);
}

// Devices and pipes count as files here, directories do not.
bool fileExists(const fs::path& path) {
  std::error_code ignored;
  const fs::file_status status = fs::status(path, ignored);
  return fs::exists(status) && !fs::is_directory(status);
}

bool isPlainFile(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
}

bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code ignored;
  if (fs::is_character_file(a, ignored)) return false;  // a device can serve several at once
  // This compares the files themselves, so two hard links to one file are the same.
  if (fileExists(a) || fileExists(b)) return fs::equivalent(a, b, ignored);
  // Neither is there yet, so what counts is where each path would create its file.
  return destinationOf(a) == destinationOf(b);
}

}  // namespace talvex::disk
