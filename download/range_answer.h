// What one answer to a file request says, from its header lines, and whether
// its body is the bytes that were asked for. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct AnswerHeaders {
  long status = 0;
  bool hasLength = false;
  std::uint64_t length = 0;
  bool hasContentRange = false;
  std::uint64_t rangeFirst = 0;
  std::uint64_t rangeLast = 0;
  bool hasRangeTotal = false;  // false for "bytes a-b/*"
  std::uint64_t rangeTotal = 0;
  std::string etag;
  std::string lastModified;
  bool complete = false;  // the blank line after the headers has come

  // Takes one header line as libcurl hands it over, CRLF included. A status
  // line starts the headers of a new answer.
  void Take(const char* line, std::size_t size);
};

// What was asked: bytes [begin, end) of a file of `total` bytes
// (kUnknownTotal from piece_plan.h when the server announced none), with a
// Range header or, for the whole file from its start, without one.
struct AskedBytes {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::uint64_t total = 0;
  bool ranged = false;
};

enum class AnswerVerdict {
  kData,       // the asked bytes (or, at most, fewer from the asked start)
  kWholeFile,  // 200 to a range request: the whole file of the expected size from byte 0
  kChanged,    // another size or other validators: not the file the partial file holds
  kBusy,       // 429 or 503: too many connections
  kRetry,      // a passing server failure (408, 5xx) or a range other than the one asked
  kRefused,    // any other answer (3xx, 4xx): never file data
};

// `etag` and `lastModified` are the validators of the bytes already kept
// (empty when unknown); an answer that names others is a changed file.
AnswerVerdict JudgeAnswer(const AnswerHeaders& headers, const AskedBytes& asked, const std::string& etag,
                          const std::string& lastModified);

// Whether a validator a server announces now names another version than the
// one kept; either may be empty (unknown), which names none.
bool ValidatorDiffers(const std::string& kept, const std::string& announced);

// The If-Range value for these validators: a strong ETag, else the date;
// empty when neither can be used.
std::string IfRangeValue(const std::string& etag, const std::string& lastModified);
