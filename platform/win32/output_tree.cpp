#include "platform/output_tree.h"

#include <windows.h>

#include <fcntl.h>
#include <winternl.h>

#include <cstdint>
#include <utility>

#include "platform/win32/file_stream.h"
#include "platform/win32/wide_text.h"

// windows.h makes CreateFile a macro for CreateFileW; the method keeps its name.
#undef CreateFile

// Every name is opened relative to its parent directory's handle (the
// RootDirectory of NtCreateFile, Windows' openat), and never through a
// symbolic link or junction: FILE_OPEN_REPARSE_POINT opens such a name
// itself, which is then refused. Handles fit the int members: Windows keeps
// kernel handles within 32 bits (HandleToLong, LongToHandle); -1 means none.
namespace platform {
namespace {

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
#ifndef STATUS_OBJECT_NAME_COLLISION
constexpr NTSTATUS STATUS_OBJECT_NAME_COLLISION = static_cast<NTSTATUS>(0xC0000035);
#endif

HANDLE HandleOf(int value) { return LongToHandle(value); }
int ValueOf(HANDLE handle) { return HandleToLong(handle); }

// Opens or creates `name` in `parent` with `disposition` (FILE_OPEN,
// FILE_CREATE, FILE_OPEN_IF) and `options`. The NTSTATUS; the handle in `out`.
NTSTATUS OpenAt(HANDLE parent, const std::string& name, ACCESS_MASK access, ULONG disposition, ULONG options,
                HANDLE& out) {
  std::wstring wide = Wide(name);
  UNICODE_STRING unicode{};
  unicode.Buffer = wide.data();
  unicode.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  unicode.MaximumLength = unicode.Length;
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof attributes;
  attributes.RootDirectory = parent;
  attributes.ObjectName = &unicode;
  attributes.Attributes = OBJ_CASE_INSENSITIVE;
  IO_STATUS_BLOCK status{};
  out = nullptr;
  return ::NtCreateFile(&out, access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL,
                        kShareAll, disposition, options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT,
                        nullptr, 0);
}

bool IsReparsePoint(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return !::GetFileInformationByHandle(handle, &info) ||
         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A directory below `parent`, made when missing; null for a link or junction
// of that name, or anything else but a directory.
HANDLE OpenOrCreateDirectoryAt(HANDLE parent, const std::string& name) {
  HANDLE directory = nullptr;
  const NTSTATUS status = OpenAt(parent, name, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                 FILE_OPEN_IF, FILE_DIRECTORY_FILE, directory);
  if (!NT_SUCCESS(status)) {
    ::SetLastError(::RtlNtStatusToDosError(status));
    return nullptr;
  }
  if (IsReparsePoint(directory)) {
    ::CloseHandle(directory);
    ::SetLastError(ERROR_CANT_RESOLVE_FILENAME);
    return nullptr;
  }
  return directory;
}

// The identity of an open file, to know it again by: its volume and index.
std::pair<std::uint64_t, std::uint64_t> Identity(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return {0, 0};
  return {info.dwVolumeSerialNumber,
          static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

// A new file named `leaf` in `parent`. An existing regular file of that name
// is deleted and made again rather than written through, which would change
// every other hard link to it; anything else of that name (a link, a
// directory, a device) is left alone and the call fails.
HANDLE CreateNewFileAt(HANDLE parent, const std::string& leaf) {
  constexpr ACCESS_MASK kWrite = FILE_GENERIC_WRITE;
  HANDLE file = nullptr;
  NTSTATUS status = OpenAt(parent, leaf, kWrite, FILE_CREATE, FILE_NON_DIRECTORY_FILE, file);
  if (status == STATUS_OBJECT_NAME_COLLISION) {
    HANDLE old = nullptr;
    status = OpenAt(parent, leaf, DELETE | FILE_READ_ATTRIBUTES, FILE_OPEN, FILE_NON_DIRECTORY_FILE, old);
    if (!NT_SUCCESS(status)) {
      ::SetLastError(::RtlNtStatusToDosError(status));
      return nullptr;
    }
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    const bool removed = !IsReparsePoint(old) && ::GetFileType(old) == FILE_TYPE_DISK &&
                         ::SetFileInformationByHandle(old, FileDispositionInfo, &dispose, sizeof dispose);
    const DWORD error = ::GetLastError();
    ::CloseHandle(old);
    if (!removed) {
      ::SetLastError(error == ERROR_SUCCESS ? ERROR_ALREADY_EXISTS : error);
      return nullptr;
    }
    status = OpenAt(parent, leaf, kWrite, FILE_CREATE, FILE_NON_DIRECTORY_FILE, file);
  }
  if (!NT_SUCCESS(status)) {
    ::SetLastError(::RtlNtStatusToDosError(status));
    return nullptr;
  }
  return file;
}

}  // namespace

OutputTree::~OutputTree() {
  ForgetChain();
  if (root_ >= 0) ::CloseHandle(HandleOf(root_));
}

bool OutputTree::Open(const std::string& directory) {
  ForgetChain();
  if (root_ >= 0) ::CloseHandle(HandleOf(root_));
  root_ = -1;
  // The directory itself was chosen by the user and may well be reached
  // through a link; only what lies below it is held to the no-link rule.
  HANDLE handle = ::CreateFileW(Wide(directory.empty() ? "." : directory).c_str(),
                                FILE_LIST_DIRECTORY | FILE_TRAVERSE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  root_ = ValueOf(handle);
  return true;
}

int OutputTree::OpenOrReplaceDirectoryAt(int parent, const std::string& name) {
  HANDLE directory = OpenOrCreateDirectoryAt(HandleOf(parent), name);
  if (directory != nullptr) return ValueOf(directory);
  const DWORD error = ::GetLastError();
  // A file this pass wrote stands where a later entry wants a folder (an
  // entry for a file and one for a folder of the same name, as some writers
  // produce): like bsdtar, the folder replaces it. What was there before the
  // pass, links and anything but a file stay and fail.
  HANDLE old = nullptr;
  if (!NT_SUCCESS(OpenAt(HandleOf(parent), name, DELETE | FILE_READ_ATTRIBUTES, FILE_OPEN,
                         FILE_NON_DIRECTORY_FILE, old))) {
    ::SetLastError(error);
    return -1;
  }
  FILE_DISPOSITION_INFO dispose{};
  dispose.DeleteFile = TRUE;
  const bool removed = !IsReparsePoint(old) && ::GetFileType(old) == FILE_TYPE_DISK &&
                       written_.count(Identity(old)) != 0 &&
                       ::SetFileInformationByHandle(old, FileDispositionInfo, &dispose, sizeof dispose);
  ::CloseHandle(old);
  if (!removed) {
    ::SetLastError(error);
    return -1;
  }
  directory = OpenOrCreateDirectoryAt(HandleOf(parent), name);
  return directory != nullptr ? ValueOf(directory) : -1;
}

void OutputTree::ForgetChain() {
  if (cachedFd_ >= 0 && cachedFd_ != root_) ::CloseHandle(HandleOf(cachedFd_));
  cachedFd_ = -1;
  cachedChain_.clear();
}

int OutputTree::OpenChain(const std::vector<std::string>& directories) {
  if (root_ < 0) return -1;
  if (cachedFd_ >= 0 && cachedChain_ == directories) return cachedFd_;
  ForgetChain();
  HANDLE handle = HandleOf(root_);
  for (const std::string& name : directories) {
    const int next = OpenOrReplaceDirectoryAt(ValueOf(handle), name);
    if (handle != HandleOf(root_)) ::CloseHandle(handle);
    if (next < 0) return -1;
    handle = HandleOf(next);
  }
  cachedChain_ = directories;
  cachedFd_ = ValueOf(handle);
  return cachedFd_;
}

bool OutputTree::CreateDirectories(const std::vector<std::string>& directories) {
  return OpenChain(directories) >= 0;
}

FileHandle OutputTree::CreateFile(const std::vector<std::string>& directories, const std::string& leaf) {
  const int parent = OpenChain(directories);
  if (parent < 0) return nullptr;
  HANDLE file = CreateNewFileAt(HandleOf(parent), leaf);
  if (file == nullptr) return nullptr;
  written_.insert(Identity(file));
  return FileHandle(StreamFromHandle(file, _O_WRONLY, "wb"));
}

}  // namespace platform
