#pragma once

#include <filesystem>
#include <memory>
#include <system_error>

#include "lib/io/files.h"

/// Files as the operating system keeps them. Each opener gives null when the file will not open,
/// and the system's reason in `error`. An unformatted record is its bytes between two copies of
/// their count (4 bytes, little-endian).
namespace talvex::disk {

std::unique_ptr<InputFile> openToRead(const FileSlot& slot, std::error_code& error);

std::unique_ptr<OutputFile> openToWrite(const FileSlot& slot, std::error_code& error);

std::unique_ptr<OutputFile> openToAppend(const FileSlot& slot, std::error_code& error);

/// Writes a draft beside the file, which takes the file's place when it has been closed. A draft
/// that an earlier run left there is replaced.
std::unique_ptr<OutputFile> openToReplace(const FileSlot& slot, std::error_code& error);

/// Is there a file, or anything else but a folder, at `path`?
bool fileExists(const std::filesystem::path& path);

/// Is there a plain file at `path`, rather than a device, a pipe or a folder?
bool isPlainFile(const std::filesystem::path& path);

/// Do two paths lead to one file, or to the one place where a file is going to be?
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace talvex::disk
