/*
 * Opens the files of a run through one dialogue and keeps them from overwriting one another. Each
 * public opener passes `NOPFIL` a small function that does the actual opening; `NOPFIL` obtains
 * names, has `FILPRO` complete them, and lets `tryToOpen` make the checks before that function is
 * called. An open file owns its slot, and the table keeps only weak pointers, so destroying or
 * closing the file frees its place. The paths of inputs are remembered for the life of the table,
 * even after those files are closed.
 */
#include "lib/io/files.h"

#include <algorithm>

#include "lib/io/characters.h"
#include "lib/io/disk_files.h"
#include "lib/io/file_names.h"
#include "lib/numerics/real.h"

namespace talvex {
namespace {

bool marksCrystalData(std::string_view name) {
  const std::string upper = UPPER(name);
  return upper.ends_with(".KDF") || upper.ends_with(".CRY");
}

/// A crystal data file that is missing is looked for under its other extension, which then stays
/// the default.
void tryOtherExtension(std::string& path, std::string& extension) {
  if (!marksCrystalData(extension) || !marksCrystalData(path) || disk::fileExists(path)) return;
  extension = SAID(extension, ".KDF") ? ".cry" : ".kdf";
  // Both extensions have four characters, so exactly the end of the path is exchanged: a missing
  // `ab.kdf` becomes `ab.cry`.
  path.replace(path.size() - extension.size(), extension.size(), extension);
}

bool mayOverwrite(Terminal& terminal, const std::string& path) {
  return saysYes(ASK(terminal, "Existing file " + path + " will be overwritten OK? (Y/N)"));
}

void announce(Listing& listing, const std::string& description, const std::string& path) {
  constexpr std::size_t kLongestDescription = 40;
  const std::string kept = (description + " ").substr(0, kLongestDescription);
  // The description is cut at its first opening bracket. Without one, `find` gives `npos` and the
  // whole text stays.
  listing.line("\n " + kept.substr(0, kept.find('(')) + " " + path + " opened");
}

// `position()` tells what was read last, so a fault must be reported before the next line or
// record is read.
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

// Only a reference is kept, so the listing must outlive the table.
FileTable::FileTable(Listing& listing) : listing_(listing) {}

std::unique_ptr<InputFile> FileTable::openInput(const FileRequest& request) {
  std::unique_ptr<InputFile> file;
  NOPFIL(request, Direction::kInput, [&](const FileSlot& slot, std::error_code& error) {
    file = disk::openToRead(slot, error);
    // Recorded only after a successful opening, so a name that failed does not block a later
    // output.
    if (file) inputs_.push_back({*slot, request.renewal});
    return file != nullptr;
  });
  // An empty answer ends the run here, while a given name that fails to open returns null and
  // leaves the decision to the caller.
  if (!file && !request.givenName) stopRun("no name given for " + request.description);
  return file;
}

std::unique_ptr<OutputFile> FileTable::openOutput(const FileRequest& request) {
  std::unique_ptr<OutputFile> file;
  NOPFIL(request, Direction::kOutput, [&](const FileSlot& slot, std::error_code& error) {
    file = request.existing == ExistingFile::kAppend ? disk::openToAppend(slot, error)
                                                     : disk::openToWrite(slot, error);
    return file != nullptr;
  });
  return file;
}

std::unique_ptr<OutputFile> FileTable::openReplacement(const FileRequest& request) {
  std::unique_ptr<OutputFile> file;
  NOPFIL(request, Direction::kOutput, [&](const FileSlot& slot, std::error_code& error) {
    file = disk::openToReplace(slot, error);
    return file != nullptr;
  });
  return file;
}

std::unique_ptr<OutputFile> FileTable::openBeforeInputs(const FileRequest& request) {
  std::unique_ptr<OutputFile> file;
  NOPFIL(request, Direction::kOutput, [&](const FileSlot& slot, std::error_code& error) {
    // A file that the output itself makes is no input: it is only open, and so refused as one.
    const bool replacing = disk::fileExists(*slot);
    file = replacing ? disk::openToReplace(slot, error) : disk::openToWrite(slot, error);
    // Only a draft is listed, since it alone stands for a file that an input may still turn out to
    // be. This works only if the output is opened before the inputs, because `stopIfAnOutput`
    // looks at the list as each input is named.
    if (file && replacing) earlyOutputs_.push_back({slot, file.get(), request.description});
    return file != nullptr;
  });
  return file;
}

void FileTable::NOPFIL(const FileRequest& request, Direction direction, const Opener& open) {
  // Places of closed files must be cleared before the count, or they would still weigh against the
  // limit.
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

  // A copy that lasts through all attempts: once `tryOtherExtension` has switched it, the next
  // bare name gets the new extension.
  std::string extension = request.extension;
  for (int attempt = 0; attempt < kMostTries; ++attempt) {
    std::string name(withoutOuterBlanks(request.givenName ? *request.givenName : ask()));
    if (name.empty()) name = request.defaultName;
    // A required output without a name uses up an attempt, so repeated empty answers end in the
    // stop below.
    if (name.empty() && !input && !request.declinable && !request.givenName) {
      listing_.both(" *** ERROR A name is needed for " + description);
      continue;
    }
    if (name.empty()) return;
    std::optional<std::string> path = FILPRO(name, extension, listing_);
    if (path && input) tryOtherExtension(*path, extension);
    if (path && tryToOpen(*path, request, direction, open)) {
      if (request.announced) announce(listing_, description, *path);
      return;
    }
    // A given name would be the same on every attempt, so it is tried once.
    if (request.givenName) return;
  }
  stopRun("none of the names given for " + description + " could be opened");
}

bool FileTable::tryToOpen(const std::string& path, const FileRequest& request, Direction direction,
                          const Opener& open) {
  // The operating system would cut a name short at a null character, and so open another file;
  // and a control character, which the screen does not show as it stands, is never meant.
  const auto control = std::ranges::find_if(path, isControl);
  if (control != path.end()) {
    listing_.both(" *** ERROR File " + visible(path) + " has the control character " +
                  std::to_string(static_cast<unsigned char>(*control)) + " at column " +
                  std::to_string(control - path.begin() + 1) + ", shown as ?");
    return false;
  }
  const bool output = direction == Direction::kOutput;
  // Must come before the check for open files. That check would find the early output's slot too,
  // but would only refuse the name, and the draft could still replace the file.
  if (!output) stopIfAnOutput(path);
  // Tested before the question about overwriting, so the user is not asked to agree to something
  // that is then refused.
  if (output && isReadByRun(path, request.renewal)) {
    listing_.both(" *** ERROR File " + path + " is read by this run and cannot be overwritten");
    return false;
  }
  // A device or a pipe is written to, and not overwritten.
  if (output && request.existing == ExistingFile::kOverwriteIfConfirmed &&
      disk::isPlainFile(path) && !mayOverwrite(listing_.terminal(), path)) {
    return false;
  }
  if (isOpen(path)) {
    listing_.both(" *** ERROR File " + path + " already open");
    return false;
  }
  // The opener and the table share this one string. When this function returns, only the opened
  // file keeps it alive, and so its lifetime decides when the slot expires.
  const FileSlot slot = std::make_shared<const std::string>(path);
  std::error_code error;
  if (open(slot, error)) {
    slots_.push_back(slot);
    return true;
  }
  if (output) {
    listing_.both(" *** ERROR File " + path + " cannot be written: " + error.message());
  } else if (disk::fileExists(path)) {
    listing_.both(" *** ERROR File " + path + " cannot be read: " + error.message());
  } else {
    listing_.both(" File " + path + " does not exist");
  }
  return false;
}

// An input without a renewal blocks every output to its file; one with a renewal lets through only
// an output with the same one. Even then `isOpen` refuses the name while the input is still open,
// so the input has to be closed first.
bool FileTable::isReadByRun(const std::string& path, const std::string& renewal) const {
  return std::ranges::any_of(inputs_, [&](const Input& input) {
    return (input.renewal.empty() || input.renewal != renewal) && disk::sameFile(input.path, path);
  });
}

void FileTable::stopIfAnOutput(const std::string& path) {
  for (const EarlyOutput& output : earlyOutputs_) {
    // An expired slot means that the output was closed or destroyed, and its raw pointer must not
    // be followed. A held slot also stays alive until the end of this pass.
    const FileSlot held = output.slot.lock();
    if (!held || !disk::sameFile(*held, path)) continue;
    // Withdrawn before the exception leaves, so that the draft cannot take the place of the input.
    output.file->withdraw();
    const std::string message = " *** ERROR File " + path + " was named for the " +
                                output.description +
                                ", which may not be written over a file that the run reads;" +
                                " the file is left as it was";
    listing_.both(message);
    throw RunStopped(message, true);
  }
}

// Compares files and not spellings, so a second path to an open file is found as well.
bool FileTable::isOpen(const std::string& path) const {
  return std::any_of(slots_.begin(), slots_.end(), [&](const auto& slot) {
    const FileSlot held = slot.lock();
    return held && disk::sameFile(*held, path);
  });
}

}  // namespace talvex
