// Opening, renaming and removing files by path, and file sizes. Paths are
// UTF-8 everywhere above this layer; a back end converts them here, in one
// place, to whatever its system calls take.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace platform {

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
// An open stdio stream, closed when its owner goes.
using FileHandle = std::unique_ptr<std::FILE, FileClose>;

// Joins a directory and a name in paths built by the downloader.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// Binary streams; null when the file cannot be opened.
// An existing file, for reading.
FileHandle OpenFileForRead(const std::string& path);

// Files of the user's own in directories other users may write to (the
// current directory, the install directory). A symbolic link of that name is
// not followed, and anything there but a regular file owned by the user is
// refused untouched: nobody can have the user read or change a file of their
// choosing through the name, or hold the open on a FIFO. A file they create
// may be read by all and written by the user alone. Any thread.
// An existing file, for reading.
FileHandle OpenOwnFileForRead(const std::string& path);
// Created, or emptied when it exists, for writing.
FileHandle OpenOwnFileForWrite(const std::string& path);
// Created when missing, what it holds kept, for the positional calls below.
FileHandle OpenOwnFileForUpdate(const std::string& path);

// Positional calls on a stream opened for update, past its stdio buffer (so
// nothing of theirs waits in user space) and without moving its position.
// WriteAt writes all `size` bytes or fails.
bool WriteAt(std::FILE* file, std::uint64_t offset, const void* data, std::size_t size);
// How many bytes were read: fewer than asked at the end or after an error.
std::size_t ReadAt(std::FILE* file, std::uint64_t offset, void* buffer, std::size_t size);
// Cuts the file, or extends it with zeros, to `size` bytes.
bool SetFileSize(std::FILE* file, std::uint64_t size);
// Returns once what was written to the file is on the disk, so that a power
// cut cannot take it back.
bool SyncFile(std::FILE* file);
// Gives the disk space of `size` bytes at `offset` back to the file system,
// the file's size kept: the range reads as zeros from then on. False when the
// file system cannot, and then the bytes stay as they were. Any thread that
// may write the file.
bool ReleaseFileRange(std::FILE* file, std::uint64_t offset, std::uint64_t size);

// A small file of the user's own, as the Own opens above take it: the first
// `limit` bytes into `content`; false when there is none or it is longer.
bool ReadOwnFile(const std::string& path, std::size_t limit, std::string& content);
// Writes `content` to `path` + ".new" (an own file, as above) and renames it
// over `path`, so that a kill leaves either the old content or the new.
bool ReplaceOwnFile(const std::string& path, const std::string& content);

// Gives `from` the name `to` in one step, replacing a file of that name.
bool RenameReplacing(const std::string& from, const std::string& to);
// Removes the file; false when it was not there or could not be removed.
bool RemoveFile(const std::string& path);

// The system's code for why the last file operation of this thread failed,
// read right after the failure; 0 when there is none.
int LastFileError();
// True when `error` says the disk (or the user's quota) is full.
bool IsOutOfSpaceError(int error);
// The system's own words for `error`, for the user.
std::string FileErrorText(int error);

// The full 64-bit size of an existing regular file. False when it cannot be read.
bool GetFileSize64(const std::string& path, std::uint64_t& size);
// The same for a file the Own opens above would accept; false for anything else.
bool GetOwnFileSize64(const std::string& path, std::uint64_t& size);
// The bytes the file takes on the disk, less than its size where ranges of
// it were released or never written. False when it cannot be read.
bool GetAllocatedBytes(const std::string& path, std::uint64_t& bytes);

}  // namespace platform
