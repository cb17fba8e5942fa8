#include "platform/files.h"

#include <windows.h>

#include <fcntl.h>
#include <winioctl.h>

#include <algorithm>

#include "platform/win32/file_stream.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

// Others may read, write and rename beside us, as with POSIX files: a
// virus scanner or the player's file manager must not make a download fail.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsRegularFile(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// The checks look at what was opened, not at the name, which may change in
// between; FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link or junction
// itself, which the check then refuses. Emptying waits for the checks.
FileHandle OpenOwn(const std::string& path, DWORD access, DWORD disposition, bool empty, int openFlags,
                   const char* mode) {
  UniqueHandle handle(::CreateFileW(Wide(path).c_str(), access, kShareAll, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.valid()) return nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.get(), &info)) return nullptr;
  if (!IsRegularFile(info.dwFileAttributes) || ::GetFileType(handle.get()) != FILE_TYPE_DISK) {
    ::SetLastError((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ERROR_DIRECTORY
                                                                           : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (empty && !::SetEndOfFile(handle.get())) return nullptr;
  return FileHandle(StreamFromHandle(handle.release(), openFlags, mode));
}

bool FileSize(const std::string& path, bool noLinks, std::uint64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &info)) return false;
  const DWORD refused = FILE_ATTRIBUTE_DIRECTORY | (noLinks ? FILE_ATTRIBUTE_REPARSE_POINT : 0);
  if ((info.dwFileAttributes & refused) != 0) return false;
  size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  return true;
}

}  // namespace

FileHandle OpenFileForRead(const std::string& path) {
  UniqueHandle handle(::CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return nullptr;
  return FileHandle(StreamFromHandle(handle.release(), _O_RDONLY, "rb"));
}

FileHandle OpenOwnFileForRead(const std::string& path) {
  return OpenOwn(path, GENERIC_READ, OPEN_EXISTING, false, _O_RDONLY, "rb");
}
FileHandle OpenOwnFileForWrite(const std::string& path) {
  return OpenOwn(path, GENERIC_WRITE, OPEN_ALWAYS, true, _O_WRONLY, "wb");
}
FileHandle OpenOwnFileForUpdate(const std::string& path) {
  return OpenOwn(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, false, _O_RDWR, "rb+");
}

// An OVERLAPPED offset on a handle opened for synchronous use reads or writes
// there and waits, like pread/pwrite. Unlike them it moves the handle's file
// pointer, which only stdio's own calls would notice: streams written at
// offsets are used through these calls alone.
bool WriteAt(std::FILE* file, std::uint64_t offset, const void* data, std::size_t size) {
  const HANDLE handle = HandleOfStream(file);
  const char* cursor = static_cast<const char*>(data);
  while (size > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handle, cursor, chunk, &written, &at) || written == 0) return false;
    cursor += written;
    offset += written;
    size -= written;
  }
  return true;
}

std::size_t ReadAt(std::FILE* file, std::uint64_t offset, void* buffer, std::size_t size) {
  const HANDLE handle = HandleOfStream(file);
  char* cursor = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD read = 0;
    if (!::ReadFile(handle, cursor + done, chunk, &read, &at) || read == 0) break;
    done += read;
  }
  return done;
}

bool SetFileSize(std::FILE* file, std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return ::SetFileInformationByHandle(HandleOfStream(file), FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool SyncFile(std::FILE* file) { return ::FlushFileBuffers(HandleOfStream(file)) != 0; }

// Only a sparse file gives zeroed ranges back; marking it so again is cheap
// and changes nothing. A file system without sparse files refuses the mark.
bool ReleaseFileRange(std::FILE* file, std::uint64_t offset, std::uint64_t size) {
  if (size == 0) return true;
  if (std::fflush(file) != 0) return false;
  const HANDLE handle = HandleOfStream(file);
  DWORD returned = 0;
  FILE_SET_SPARSE_BUFFER sparse{};
  sparse.SetSparse = TRUE;
  if (!::DeviceIoControl(handle, FSCTL_SET_SPARSE, &sparse, sizeof sparse, nullptr, 0, &returned, nullptr)) {
    return false;
  }
  FILE_ZERO_DATA_INFORMATION zero{};
  zero.FileOffset.QuadPart = static_cast<LONGLONG>(offset);
  zero.BeyondFinalZero.QuadPart = static_cast<LONGLONG>(offset + size);
  return ::DeviceIoControl(handle, FSCTL_SET_ZERO_DATA, &zero, sizeof zero, nullptr, 0, &returned,
                           nullptr) != 0;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  return ::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool RemoveFile(const std::string& path) { return ::DeleteFileW(Wide(path).c_str()) != 0; }

// Windows' own codes throughout: stdio's writes fail through WriteFile,
// which leaves its code here as the file calls above do.
int LastFileError() { return static_cast<int>(::GetLastError()); }

bool IsOutOfSpaceError(int error) {
  constexpr int kDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64 leaves out
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == kDiskQuotaExceeded;
}

std::string FileErrorText(int error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = length > 0 ? std::wstring(text, length) : L"error " + std::to_wstring(error);
  if (text != nullptr) ::LocalFree(text);
  // The system ends its sentences with a line break.
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ')) {
    words.pop_back();
  }
  return Utf8(words);
}

bool GetFileSize64(const std::string& path, std::uint64_t& size) { return FileSize(path, false, size); }

bool GetOwnFileSize64(const std::string& path, std::uint64_t& size) { return FileSize(path, true, size); }

bool GetAllocatedBytes(const std::string& path, std::uint64_t& bytes) {
  std::uint64_t size = 0;
  // A directory has a compressed size of its own; only files are asked about.
  if (!FileSize(path, false, size)) return false;
  DWORD high = 0;
  ::SetLastError(NO_ERROR);
  const DWORD low = ::GetCompressedFileSizeW(Wide(path).c_str(), &high);
  // The low half may be all ones in a file of any size: only the error says.
  if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) return false;
  bytes = static_cast<std::uint64_t>(high) << 32 | low;
  return true;
}

}  // namespace platform
