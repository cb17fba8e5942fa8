/*
 * Stamps files with a modification time taken from a packed MS-DOS date and time or from Unix
 * seconds, leaving the access time alone. Both forms are turned into the pair of timespecs that
 * the system calls take. A DOS value that names no real moment fails at that step, before any file
 * is touched.
 */
#include "platform/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

namespace platform {

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, since it indexes the table; the caller tests the month before it calls.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The moment an MS-DOS date (high 16 bits) and time (low 16 bits) name, taken
// as local time, in seconds since the epoch. False for a date that names no
// day (for instance day 0, month 13, 31 April) or a time out of range.
bool DosDateTimeToUnixTime(std::uint32_t dosDateTime, std::int64_t& seconds) {
  const unsigned date = dosDateTime >> 16;
  const unsigned time = dosDateTime & 0xffff;
  // For example, a date of 0x5A21 gives 45, 1 and 1: 1 January 2025.
  const int year = 1980 + static_cast<int>(date >> 9);
  const int month = static_cast<int>((date >> 5) & 0x0f);
  const int day = static_cast<int>(date & 0x1f);
  const int hour = static_cast<int>(time >> 11);
  const int minute = static_cast<int>((time >> 5) & 0x3f);
  // Stored in steps of two seconds, so 30 and 31 become 60 and 62 and are refused below.
  const int second = static_cast<int>(time & 0x1f) * 2;
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  struct tm local {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // Lets mktime work out whether daylight saving applied at that moment.
  local.tm_isdst = -1;
  const time_t result = ::mktime(&local);
  if (result == static_cast<time_t>(-1)) return false;
  seconds = result;
  return true;
}

void ToTimes(std::int64_t seconds, struct timespec (&times)[2]) {
  times[0].tv_sec = 0;
  // The kernel leaves the access time as it is.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = 0;
}

bool ToTimes(std::uint32_t dosDateTime, struct timespec (&times)[2]) {
  std::int64_t seconds = 0;
  if (!DosDateTimeToUnixTime(dosDateTime, seconds)) return false;
  ToTimes(seconds, times);
  return true;
}

bool SetTimes(std::FILE* file, const struct timespec (&times)[2]) {
  // Bytes still buffered would be written after the stamp and move the modification time again.
  if (std::fflush(file) != 0) return false;
  return ::futimens(::fileno(file), times) == 0;
}

}  // namespace

bool SetFileTimesFromDos(const std::string& path, std::uint32_t dosDateTime) {
  struct timespec times[2];
  if (!ToTimes(dosDateTime, times)) return false;
  // Stamps a symbolic link itself, not what it points to.
  return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool SetFileTimesFromDos(std::FILE* file, std::uint32_t dosDateTime) {
  struct timespec times[2];
  return ToTimes(dosDateTime, times) && SetTimes(file, times);
}

bool SetFileTimesFromUnix(std::FILE* file, std::int64_t seconds) {
  struct timespec times[2];
  ToTimes(seconds, times);
  return SetTimes(file, times);
}

}  // namespace platform
