/*
 * Creates a folder in the constructor and deletes its whole tree in the destructor; the free
 * functions take UTF-8 paths and report failure only by their results.
 */
#include "tests/win32/support/scratch_dir.h"

#include <windows.h>

#include <shellapi.h>

#include <atomic>

#include "platform/files.h"
#include "platform/win32/wide_text.h"

namespace win32_testing {

ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  std::string base = platform::Utf8(std::wstring(temp, length));
  // GetTempPathW ends its path with a backslash, which would double the one added below.
  if (!base.empty() && base.back() == '\\') base.pop_back();
  // The process id separates test programs running at once, the counter the objects within one:
  // process 1234 gets "-1234-0", then "-1234-1".
  path_ = base + "\\orvane-测试-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++);
  ::CreateDirectoryW(platform::Wide(path_).c_str(), nullptr);
}

// SHFileOperationW wants a list ended by two zeros.
ScratchDir::~ScratchDir() {
  std::wstring from = platform::Wide(path_);
  // c_str() supplies the second zero.
  from.push_back(L'\0');
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_NO_UI;
  ::SHFileOperationW(&operation);
}

bool Exists(const std::string& path) {
  return ::GetFileAttributesW(platform::Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadAll(const std::string& path) {
  platform::FileHandle file = platform::OpenFileForRead(path);
  std::string bytes;
  if (!file) return bytes;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, got);
  // A read error also ends the loop, leaving the bytes read so far.
  return bytes;
}

bool WriteAll(const std::string& path, const std::string& bytes) {
  platform::FileHandle file = platform::OpenOwnFileForWrite(path);
  // Flushing here lets a failed write of buffered bytes reach the result.
  return file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
         std::fflush(file.get()) == 0;
}

}  // namespace win32_testing
