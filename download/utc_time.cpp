/*
 * Converts between a fixed-width UTC string and seconds since 1970 with integer arithmetic alone.
 * Parsing goes from shape to digits to ranges to a day count, each stage relying on the one
 * before. Both directions count days in 400-year eras of 146097 days, with years that start in
 * March so that a leap day comes last.
 */
#include "download/utc_time.h"

#include <cstdio>

namespace {

bool IsLeapYear(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(long long year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the date (proleptic Gregorian), without the C
// library's time zone or its range on 32-bit builds.
long long DaysFromCivil(long long year, int month, int day) {
  // January and February count as months 10 and 11 of the year before: 1970-01-01 becomes day 306
  // of year 1969, and the 719468 subtracted below makes that day 0.
  year -= month <= 2 ? 1 : 0;
  const long long era = year / 400;
  const long long yearOfEra = year - era * 400;
  const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The digits of text[at, at + count) as a number; false when any is no digit.
bool Digits(const std::string& text, std::size_t at, std::size_t count, long long& value) {
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

// `seconds` is written only on success. The length is tested first, since the indexing here and in
// Digits has no bounds check of its own.
bool ParseUtcTime(const std::string& text, long long& seconds) {
  // 0123456789012345678
  // YYYY-MM-DDTHH:MM:SSZ
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z') {
    return false;
  }
  long long year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day) ||
      !Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute) || !Digits(text, 17, 2, second)) {
    return false;
  }
  // The month is checked before DaysInMonth uses it as an array index.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, static_cast<int>(month)) ||
      hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  seconds = DaysFromCivil(year, static_cast<int>(month), static_cast<int>(day)) * 86400 + hour * 3600 +
            minute * 60 + second;
  return true;
}

std::string FormatUtcTime(long long seconds) {
  // Rounds down before 1970: -1 gives day -1 with 86399 seconds left, so 23:59:59, where plain
  // division would give day 0.
  const long long days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const long long rest = seconds - days * 86400;
  // The inverse of DaysFromCivil.
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long dayOfEra = z - era * 146097;
  // The last term keeps day 146096, the last of the era, in year 399; without it the quotient
  // would be 400.
  const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long mp = (5 * dayOfYear + 2) / 153;
  const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char text[96];
  std::snprintf(text, sizeof(text), "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", year, month, day, rest / 3600,
                rest / 60 % 60, rest % 60);
  return text;
}
