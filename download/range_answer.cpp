/*
 * Reads an HTTP answer's headers one line at a time and then decides what its body may be used
 * for. AnswerHeaders::Take gathers the fields, beginning afresh at each status line, and
 * JudgeAnswer compares them with the request and the kept validators. Its checks run from the
 * status code through the validators to the size and range, and the first that applies settles the
 * verdict.
 */
#include "download/range_answer.h"

#include <cctype>
#include <cstdlib>

#include "download/decimal.h"
#include "download/piece_plan.h"

namespace {

std::string Trimmed(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// Only `name` is lowered, so `expected` must be given in lowercase.
bool SameName(const std::string& name, const char* expected) {
  std::size_t i = 0;
  for (; expected[i] != '\0'; ++i) {
    if (i >= name.size() || std::tolower(static_cast<unsigned char>(name[i])) != expected[i]) return false;
  }
  // Refuses a name that merely begins with the expected one, such as "etag-old" for "etag".
  return i == name.size();
}

// "bytes FIRST-LAST/TOTAL" or "bytes FIRST-LAST/*".
void TakeContentRange(const std::string& value, AnswerHeaders& headers) {
  const std::string prefix = "bytes ";
  const std::size_t dash = value.find('-');
  const std::size_t slash = value.find('/');
  if (value.compare(0, prefix.size(), prefix) != 0 || dash == std::string::npos || slash == std::string::npos ||
      slash < dash) {
    return;
  }
  const std::string total = value.substr(slash + 1);
  // "bytes 100-199/1000" gives first 100, last 199 and total 1000. The last byte is inclusive,
  // unlike AskedBytes::end.
  headers.hasContentRange = ParseDecimal(value.substr(prefix.size(), dash - prefix.size()), headers.rangeFirst) &&
                            ParseDecimal(value.substr(dash + 1, slash - dash - 1), headers.rangeLast) &&
                            headers.rangeFirst <= headers.rangeLast;
  headers.hasRangeTotal = ParseDecimal(total, headers.rangeTotal);
  // A total that is neither a number nor "*" discredits the whole header, even when both offsets
  // were readable.
  if (!headers.hasRangeTotal && total != "*") headers.hasContentRange = false;
}

}  // namespace

bool ValidatorDiffers(const std::string& kept, const std::string& announced) {
  return !kept.empty() && !announced.empty() && kept != announced;
}

void AnswerHeaders::Take(const char* line, std::size_t size) {
  const std::string text(line, size);
  if (text.compare(0, 5, "HTTP/") == 0) {
    *this = AnswerHeaders();
    // One transfer can bring several header blocks, for instance a 100 Continue before the final
    // answer, and the reset above keeps fields of an earlier block out of the later one. The code
    // is the number after the first space: "HTTP/1.1 206 Partial Content" gives 206.
    const std::size_t space = text.find(' ');
    if (space != std::string::npos) status = std::strtol(text.c_str() + space + 1, nullptr, 10);
    return;
  }
  const std::string trimmed = Trimmed(text);
  if (trimmed.empty()) {
    complete = true;
    return;
  }
  // Splits at the first colon only, so the colons in a Last-Modified time stay in the value.
  const std::size_t colon = trimmed.find(':');
  if (colon == std::string::npos) return;
  const std::string name = Trimmed(trimmed.substr(0, colon));
  const std::string value = Trimmed(trimmed.substr(colon + 1));
  if (SameName(name, "content-length")) {
    hasLength = ParseDecimal(value, length);
  } else if (SameName(name, "content-range")) {
    TakeContentRange(value, *this);
  } else if (SameName(name, "etag")) {
    etag = value;
  } else if (SameName(name, "last-modified")) {
    lastModified = value;
  }
}

AnswerVerdict JudgeAnswer(const AnswerHeaders& headers, const AskedBytes& asked, const std::string& etag,
                          const std::string& lastModified) {
  const long status = headers.status;
  // Must come before the 5xx test below, which would otherwise turn a 503 into kRetry.
  if (status == 429 || status == 503) return AnswerVerdict::kBusy;
  if (status == 408 || (status >= 500 && status <= 599)) return AnswerVerdict::kRetry;
  // Asked from within the file, a range past its end means the file is shorter now.
  if (status == 416 && asked.ranged) return AnswerVerdict::kChanged;
  if (status != 200 && status != 206) return AnswerVerdict::kRefused;

  const bool totalKnown = asked.total != kUnknownTotal;
  // Tested ahead of the split between 200 and 206, so that a changed file is noticed whichever way
  // the server answers.
  if (ValidatorDiffers(etag, headers.etag) || ValidatorDiffers(lastModified, headers.lastModified)) {
    return AnswerVerdict::kChanged;
  }
  if (status == 200) {
    // Without a length the end is checked as the bytes arrive.
    if (totalKnown && headers.hasLength && headers.length != asked.total) return AnswerVerdict::kChanged;
    return asked.ranged ? AnswerVerdict::kWholeFile : AnswerVerdict::kData;
  }
  // A 206 that nobody asked for, or one without a usable Content-Range, does not show where its
  // bytes belong.
  if (!asked.ranged || !headers.hasContentRange) return AnswerVerdict::kRetry;
  if (totalKnown && headers.hasRangeTotal && headers.rangeTotal != asked.total) return AnswerVerdict::kChanged;
  // A server may send less than asked, never other bytes or more.
  if (headers.rangeFirst != asked.begin || headers.rangeLast >= asked.end ||
      (headers.hasLength && headers.length != headers.rangeLast - headers.rangeFirst + 1)) {
    return AnswerVerdict::kRetry;
  }
  // For asked bytes [100, 200), "100-149" with a length of 50 gets here. "100-200" does not,
  // because its inclusive last byte reaches the exclusive end.
  return AnswerVerdict::kData;
}

std::string IfRangeValue(const std::string& etag, const std::string& lastModified) {
  // A weak ETag may not be used for a range: the bytes may differ.
  if (!etag.empty() && etag.compare(0, 2, "W/") != 0) return etag;
  return lastModified;
}
