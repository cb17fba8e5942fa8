#include "platform/file_times.h"

#include <windows.h>

#include "platform/win32/file_stream.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

// The moment an MS-DOS date (high 16 bits) and time (low 16 bits) name, taken
// as local time. False for a date that names no day (day 0, month 13,
// 31 April) or a time out of range: SystemTimeToFileTime checks both.
bool DosToFileTime(std::uint32_t dosDateTime, FILETIME& utc) {
  const unsigned date = dosDateTime >> 16;
  const unsigned time = dosDateTime & 0xffff;
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(1980 + (date >> 9));
  local.wMonth = static_cast<WORD>((date >> 5) & 0x0f);
  local.wDay = static_cast<WORD>(date & 0x1f);
  local.wHour = static_cast<WORD>(time >> 11);
  local.wMinute = static_cast<WORD>((time >> 5) & 0x3f);
  local.wSecond = static_cast<WORD>((time & 0x1f) * 2);
  FILETIME checked{};
  SYSTEMTIME universal{};
  return ::SystemTimeToFileTime(&local, &checked) &&
         ::TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) &&
         ::SystemTimeToFileTime(&universal, &utc);
}

// Unix seconds as FILETIME: 100-ns steps since 1601-01-01 UTC.
FILETIME UnixToFileTime(std::int64_t seconds) {
  constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
  const std::uint64_t ticks = static_cast<std::uint64_t>(seconds + kSecondsFrom1601To1970) * 10000000u;
  FILETIME time{};
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

// Null times leave creation and last access as they are.
bool SetWriteTime(std::FILE* file, const FILETIME& time) {
  if (std::fflush(file) != 0) return false;
  return ::SetFileTime(HandleOfStream(file), nullptr, nullptr, &time) != 0;
}

}  // namespace

bool SetFileTimesFromDos(const std::string& path, std::uint32_t dosDateTime) {
  FILETIME time{};
  if (!DosToFileTime(dosDateTime, time)) return false;
  // A symbolic link or junction itself, not what it points at.
  UniqueHandle handle(::CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                    nullptr));
  return handle.valid() && ::SetFileTime(handle.get(), nullptr, nullptr, &time) != 0;
}

bool SetFileTimesFromDos(std::FILE* file, std::uint32_t dosDateTime) {
  FILETIME time{};
  return DosToFileTime(dosDateTime, time) && SetWriteTime(file, time);
}

bool SetFileTimesFromUnix(std::FILE* file, std::int64_t seconds) {
  return SetWriteTime(file, UnixToFileTime(seconds));
}

}  // namespace platform
