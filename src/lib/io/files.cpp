#include "lib/io/files.h"

#include <algorithm>

#include "lib/io/characters.h"
#include "lib/io/disk_files.h"
#include "lib/io/file_names.h"
#include "lib/numerics/real.h"

namespace talvex {
namespace {

/// Keeps an endless supply of wrong answers from holding the run for ever.
constexpr int kMostAttempts = 100;

bool marksCrystalData(std::string_view name) {
  const std::string upper = UPPER(name);
  return upper.ends_with(".KDF") || upper.ends_with(".CRY");
}

/// A crystal data file that is missing is looked for under its other extension, which then stays
/// the default.
void tryOtherExtension(std::string& path, std::string& extension) {
  if (!marksCrystalData(extension) || !marksCrystalData(path) || disk::fileExists(path)) return;
  extension = SAID(extension, ".KDF") ? ".cry" : ".kdf";
  path.replace(path.size() - extension.size(), extension.size(), extension);
}

bool mayOverwrite(Terminal& terminal, const std::string& path) {
  return SAYS(ASK(terminal, "Existing file " + path + " will be overwritten OK? (Y/N)"), "Y");
}

void announce(Listing& listing, const std::string& description, const std::string& path) {
  constexpr std::size_t kLongestDescription = 40;
  const std::string kept = (description + " ").substr(0, kLongestDescription);
  listing.line("\n " + kept.substr(0, kept.find('(')) + " " + path + " opened");
}

[[noreturn]] void stopAtPiece(const InputFile& file, const char* piece, const std::string& fault) {
  stopRun("file " + file.FILNOM() + ", " + piece + " " + std::to_string(file.position()) + ": " +
          fault);
}

}  // namespace

void stopAtLine(const InputFile& file, const std::string& fault) {
  stopAtPiece(file, "line", fault);
}

void stopAtRecord(const InputFile& file, const std::string& fault) {
  stopAtPiece(file, "record", fault);
}

FileTable::FileTable(Listing& listing) : listing_(listing) {}

std::unique_ptr<InputFile> FileTable::openInput(const FileRequest& request) {
  std::unique_ptr<InputFile> file;
  NOPFIL(request, Direction::kInput, [&](const FileSlot& slot) {
    file = disk::openToRead(slot);
    return file != nullptr;
  });
  if (!file && !request.givenName) stopRun("no name given for " + request.description);
  return file;
}

std::unique_ptr<OutputFile> FileTable::openOutput(const FileRequest& request) {
  std::unique_ptr<OutputFile> file;
  NOPFIL(request, Direction::kOutput, [&](const FileSlot& slot) {
    file = request.existing == ExistingFile::kAppend ? disk::openToAppend(slot)
                                                     : disk::openToWrite(slot);
    return file != nullptr;
  });
  return file;
}

std::unique_ptr<OutputFile> FileTable::openReplacement(const FileRequest& request) {
  std::unique_ptr<OutputFile> file;
  NOPFIL(request, Direction::kOutput, [&](const FileSlot& slot) {
    file = disk::openToReplace(slot);
    return file != nullptr;
  });
  return file;
}

void FileTable::NOPFIL(const FileRequest& request, Direction direction, const Opener& open) {
  std::erase_if(slots_, [](const auto& slot) { return slot.expired(); });
  if (countOf(slots_) >= kMaxOpenFiles) {
    ERRMES(listing_, Message::kError, Action::kStop, "*** ERROR No more logical units available");
  }
  const bool input = direction == Direction::kInput;
  const std::string description(withoutTrailingBlanks(request.description));
  const auto ask = [&] {
    listing_.terminal().prompt((input ? " Give name of " : " Give name for ") + description + "  ");
    return listing_.terminal().answer();
  };

  std::string extension = request.extension;
  for (int attempt = 0; attempt < kMostAttempts; ++attempt) {
    std::string name(withoutOuterBlanks(request.givenName ? *request.givenName : ask()));
    if (name.empty()) name = request.defaultName;
    if (name.empty()) return;
    std::string path = FILPRO(name, extension, listing_);
    if (input) tryOtherExtension(path, extension);
    if (tryToOpen(path, request, direction, open)) {
      if (request.announced) announce(listing_, description, path);
      return;
    }
    if (request.givenName) return;
  }
  stopRun("none of the names given for " + description + " could be opened");
}

bool FileTable::tryToOpen(const std::string& path, const FileRequest& request, Direction direction,
                          const Opener& open) {
  // The operating system would cut a name short at a null character, and so open another file.
  if (path.find('\0') == std::string::npos) {
    if (direction == Direction::kOutput &&
        request.existing == ExistingFile::kOverwriteIfConfirmed && disk::fileExists(path) &&
        !mayOverwrite(listing_.terminal(), path)) {
      return false;
    }
    if (isOpen(path)) {
      listing_.both(" *** ERROR File " + path + " already open");
      return false;
    }
    const FileSlot slot = std::make_shared<const std::string>(path);
    if (open(slot)) {
      slots_.push_back(slot);
      return true;
    }
  }
  listing_.both(" File " + path + " does not exist");
  return false;
}

bool FileTable::isOpen(const std::string& path) const {
  return std::any_of(slots_.begin(), slots_.end(), [&](const auto& slot) {
    const FileSlot held = slot.lock();
    return held && disk::sameFile(*held, path);
  });
}

}  // namespace talvex
