/*
 * Stores a record as lines of text, each a key, a space and a value, in a file beside the partial
 * one. Saving formats the whole record and replaces that file; loading parses it back. One line
 * that cannot be understood makes the whole record unreadable, so that no half of it is believed.
 */
#include "download/piece_record.h"

#include <sstream>

#include "download/decimal.h"
#include "platform/files.h"

namespace {

constexpr char kFirstLine[] = "orvane partial file 1";
// Far more than a record of a few hundred pieces takes.
constexpr std::size_t kLongestRecord = 1024 * 1024;

}  // namespace

std::string FormatPieceRecord(const PieceRecord& record) {
  std::string text = std::string(kFirstLine) + "\ntotal " + std::to_string(record.total) + "\n";
  // Empty fields get no line, and parsing leaves them empty again.
  if (!record.etag.empty()) text += "etag " + record.etag + "\n";
  if (!record.lastModified.empty()) text += "last-modified " + record.lastModified + "\n";
  for (const auto& [begin, end] : record.written.ranges()) {
    // The end is exclusive: "written 0-4096" stands for bytes 0 to 4095.
    text += "written " + std::to_string(begin) + "-" + std::to_string(end) + "\n";
  }
  for (const auto& [begin, end] : record.synced.ranges()) {
    text += "synced " + std::to_string(begin) + "-" + std::to_string(end) + "\n";
  }
  for (const auto& [begin, end] : record.released.ranges()) {
    text += "released " + std::to_string(begin) + "-" + std::to_string(end) + "\n";
  }
  if (!record.hashState.empty()) text += "hash " + record.hashState + "\n";
  return text;
}

bool ParsePieceRecord(const std::string& text, PieceRecord& record) {
  record = PieceRecord();
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kFirstLine) return false;
  bool hasTotal = false;
  while (std::getline(lines, line)) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) return false;
    const std::string key = line.substr(0, space);
    // Only the first space splits the line, so a value with spaces of its own, such as a
    // Last-Modified date, stays whole.
    const std::string value = line.substr(space + 1);
    if (key == "total") {
      hasTotal = ParseDecimal(value, record.total);
      if (!hasTotal) return false;
    } else if (key == "etag") {
      record.etag = value;
    } else if (key == "last-modified") {
      record.lastModified = value;
    } else if (key == "hash") {
      record.hashState = value;
    } else if (key == "written" || key == "synced" || key == "released") {
      const std::size_t dash = value.find('-');
      std::uint64_t begin = 0, end = 0;
      if (dash == std::string::npos || !ParseDecimal(value.substr(0, dash), begin) ||
          !ParseDecimal(value.substr(dash + 1), end) || begin > end) {
        return false;
      }
      (key == "written" ? record.written : key == "synced" ? record.synced : record.released).Add(begin, end);
    } else {
      return false;
    }
  }
  if (!hasTotal) return false;
  // Clipped only after the last line, since the parser takes lines in any order and the total may
  // follow the ranges.
  record.written.ClipTo(record.total);
  record.synced.ClipTo(record.total);
  record.released.ClipTo(record.total);
  return true;
}

std::string PieceRecordPath(const std::string& partPath) { return partPath + ".pieces"; }

RecordRead LoadPieceRecord(const std::string& partPath, PieceRecord& record) {
  std::uint64_t size = 0;
  const std::string path = PieceRecordPath(partPath);
  // Only whether a size can be had matters here: it tells a record that is absent from one that is
  // there but cannot be used.
  if (!platform::GetOwnFileSize64(path, size)) return RecordRead::kNone;
  std::string text;
  // When parsing fails, `record` may hold the lines before the bad one, so its content counts only
  // after kRead.
  if (!platform::ReadOwnFile(path, kLongestRecord, text) || !ParsePieceRecord(text, record)) {
    return RecordRead::kUnreadable;
  }
  return RecordRead::kRead;
}

bool SavePieceRecord(const std::string& partPath, const PieceRecord& record) {
  return platform::ReplaceOwnFile(PieceRecordPath(partPath), FormatPieceRecord(record));
}

void RemovePieceRecord(const std::string& partPath) { platform::RemoveFile(PieceRecordPath(partPath)); }
