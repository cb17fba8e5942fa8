// The parts of the transfer that decide without a network: which bytes a
// connection asks for next, what the record beside the partial file holds,
// and which answers are file data.
#include <string>

#include <gtest/gtest.h>

#include "download/byte_ranges.h"
#include "download/piece_plan.h"
#include "download/piece_record.h"
#include "download/range_answer.h"

namespace {

// Four parts are driven with fixed inputs here, and their results are compared exactly. ByteRanges
// underlies most of it: PiecePlan starts from one, and PieceRecord stores three. The plan tests
// take a single plan through a series of calls, so an expectation depends on the claims, arrivals
// and writes above it, and reordering the calls changes the result. The answer tests pass header
// lines to AnswerHeaders as they would arrive, then let JudgeAnswer weigh them against the request
// and the kept version.
constexpr std::uint64_t kMiB = 1024 * 1024;

// Ranges are half-open and held as a map from begin to end. 10-20 and 20-25 therefore share no
// byte but still have to become one entry, 10-25.
TEST(ByteRangesTest, MergesTouchingAndOverlappingRangesAndFindsGaps) {
  ByteRanges ranges;
  ranges.Add(10, 20);
  ranges.Add(30, 40);
  ranges.Add(20, 25);  // touches the first
  ranges.Add(35, 50);  // overlaps the second
  EXPECT_EQ(ranges.ranges(), (std::map<std::uint64_t, std::uint64_t>{{10, 25}, {30, 50}}));
  // 15 bytes in 10-25 and 20 in 30-50; the overlap 35-40 counts once.
  EXPECT_EQ(ranges.Covered(), 35u);
  // The prefix is measured from byte 0, and the first range starts at 10.
  EXPECT_EQ(ranges.PrefixEnd(), 0u);
  std::uint64_t begin = 0, end = 0;
  ASSERT_TRUE(ranges.FirstGap(0, 100, begin, end));
  EXPECT_EQ(begin, 0u);
  EXPECT_EQ(end, 10u);
  // The search starts inside 10-25, so the gap begins where that range ends, at 25, and stops at
  // the next range, 30, rather than at the limit of 100.
  ASSERT_TRUE(ranges.FirstGap(12, 100, begin, end));
  EXPECT_EQ(begin, 25u);
  EXPECT_EQ(end, 30u);
  EXPECT_FALSE(ranges.FirstGap(30, 50, begin, end));
  // Filling 0-10 joins it to 10-25, which moves the prefix end to 25 and not just to 10.
  ranges.Add(0, 10);
  EXPECT_EQ(ranges.PrefixEnd(), 25u);
  ranges.ClipTo(32);
  EXPECT_EQ(ranges.ranges(), (std::map<std::uint64_t, std::uint64_t>{{0, 25}, {30, 32}}));
}

// Take is given the largest piece to hand out and the smallest half a split may leave. Arrived
// moves a claimed piece forward, while Written marks bytes as done; the two are kept apart, so
// bytes that arrived but were not written can be handed out again.
TEST(PiecePlanTest, HandsOutMissingBytesInOrderThenSplitsTheSlowestPiece) {
  ByteRanges written;
  written.Add(kMiB, 2 * kMiB);
  PiecePlan plan;
  plan.Reset(4 * kMiB, written);
  int a = -1, b = -1, c = -1, d = -1;
  ASSERT_TRUE(plan.Take(kMiB, kMiB / 4, a));
  // The limit is 4 MiB, but the gap after the written range runs only from 2 to 4 MiB, so the
  // piece is 2 MiB long.
  ASSERT_TRUE(plan.Take(4 * kMiB, kMiB / 4, b));
  EXPECT_EQ(plan.piece(a).begin, 0u);
  EXPECT_EQ(plan.piece(a).end, kMiB);
  EXPECT_EQ(plan.piece(b).begin, 2 * kMiB);
  EXPECT_EQ(plan.piece(b).end, 4 * kMiB);
  // This leaves 512 KiB to come for a and 2 MiB for b, so the next Take splits b at its middle, 3
  // MiB, and shortens b to end there.
  plan.Arrived(a, kMiB / 2);
  // Every byte is claimed: the piece with most to come gives its back half.
  ASSERT_TRUE(plan.Take(kMiB, kMiB / 4, c));
  EXPECT_EQ(plan.piece(c).begin, 3 * kMiB);
  EXPECT_EQ(plan.piece(b).end, 3 * kMiB);
  // A piece whose halves would be too small is not split.
  plan.Arrived(a, kMiB / 2 - 1000);
  // Arrived counts add up: a had 512 KiB and then 512 KiB less 1000, so it has 1000 bytes to come.
  // With b and c in the same state, no half reaches the minimum of 256 KiB.
  plan.Arrived(b, kMiB - 1000);
  plan.Arrived(c, kMiB - 1000);
  EXPECT_FALSE(plan.Take(kMiB, kMiB / 4, d));
  // What a dropped connection did not write is handed out again.
  plan.Written(0, kMiB - 1000);
  // The claim on 0-1 MiB is given up after all but its last 1000 bytes were written, so exactly
  // those 1000 become free.
  plan.Drop(a);
  ASSERT_TRUE(plan.Take(kMiB, kMiB / 4, d));
  EXPECT_EQ(plan.piece(d).begin, kMiB - 1000);
  EXPECT_EQ(plan.piece(d).end, kMiB);
  // Most bytes of b and c have arrived, but none of them is written yet, so the plan is not
  // complete.
  EXPECT_FALSE(plan.Complete());
  plan.Written(kMiB - 1000, 4 * kMiB);
  EXPECT_TRUE(plan.Complete());
}

// Remove may cut a range short, split it in two or drop it whole, and a stretch that overlaps
// nothing leaves the set unchanged.
TEST(ByteRangesTest, RemovesWhateverItOverlaps) {
  ByteRanges ranges;
  ranges.Add(0, 10);
  ranges.Add(20, 30);
  ranges.Add(40, 50);
  ranges.Remove(5, 25);   // the end of one, the start of the next
  ranges.Remove(42, 45);  // the middle of one
  ranges.Remove(60, 70);  // nothing
  EXPECT_EQ(ranges.ranges(), (std::map<std::uint64_t, std::uint64_t>{{0, 5}, {25, 30}, {40, 42}, {45, 50}}));
  ByteRanges gone;
  gone.Add(0, 100);
  ranges.Remove(gone);
  EXPECT_TRUE(ranges.Empty());
}

// A reader of the file as it arrives asks for its bytes first, wherever they
// lie, and the rest comes in order no further than its horizon.
TEST(PiecePlanTest, HandsOutWhatIsAskedFirstThenStaysBeforeTheHorizon) {
  PiecePlan plan;
  plan.SetAlignment(kMiB);
  plan.Reset(16 * kMiB, ByteRanges());
  plan.SetFirst(15 * kMiB + 100, 16 * kMiB);  // the end, widened to whole pieces
  plan.SetHorizon(2 * kMiB + 1);              // widened to 3 MiB
  int tail = -1, a = -1, b = -1, c = -1;
  // The range asked for first lies far past the horizon of 3 MiB and is still handed out, before
  // byte 0.
  ASSERT_TRUE(plan.Take(4 * kMiB, kMiB / 4, tail));
  EXPECT_EQ(plan.piece(tail).begin, 15 * kMiB);
  EXPECT_EQ(plan.piece(tail).end, 16 * kMiB);
  ASSERT_TRUE(plan.Take(4 * kMiB, kMiB / 4, a));
  EXPECT_EQ(plan.piece(a).begin, 0u);
  EXPECT_EQ(plan.piece(a).end, 3 * kMiB);
  // Everything before the horizon is claimed: the slowest piece is split
  // rather than anything past it taken.
  ASSERT_TRUE(plan.Take(4 * kMiB, kMiB / 4, b));
  EXPECT_EQ(plan.piece(b).begin, 2 * kMiB);
  EXPECT_EQ(plan.piece(b).end, 3 * kMiB);
  // Now a has 2 MiB to come and the other pieces 1 MiB each, so a is split again, at 1 MiB.
  ASSERT_TRUE(plan.Take(4 * kMiB, kMiB / 4, c));
  EXPECT_EQ(plan.piece(c).begin, kMiB);
  // kUnknownTotal lifts the horizon, and handing out resumes at 3 MiB, the first byte that no
  // piece claims.
  plan.SetHorizon(kUnknownTotal);
  int d = -1;
  ASSERT_TRUE(plan.Take(4 * kMiB, kMiB / 4, d));
  EXPECT_EQ(plan.piece(d).begin, 3 * kMiB);
}

// The same read object is parsed into repeatedly, so a successful parse must also empty the fields
// its text does not mention. Otherwise the released ranges and hash state of the first record
// would show up in the second.
TEST(PieceRecordTest, ReadsBackWhatItWroteAndRefusesAnythingElse) {
  PieceRecord record;
  record.total = 5 * kMiB;
  // The quotes belong to the tag and have to survive the round trip, since the tag is compared in
  // its quoted form.
  record.etag = "\"v1-5242880\"";
  record.lastModified = "Fri, 15 Jan 2027 08:00:00 GMT";
  record.written.Add(0, kMiB);
  record.written.Add(3 * kMiB, 4 * kMiB);
  record.synced.Add(0, kMiB / 2);
  record.released.Add(0, kMiB / 4);
  record.released.Add(3 * kMiB, 3 * kMiB + 100);
  record.hashState = "262144:01abcdef";
  PieceRecord read;
  ASSERT_TRUE(ParsePieceRecord(FormatPieceRecord(record), read));
  EXPECT_EQ(read.total, record.total);
  EXPECT_EQ(read.etag, record.etag);
  EXPECT_EQ(read.lastModified, record.lastModified);
  EXPECT_EQ(read.written.ranges(), record.written.ranges());
  EXPECT_EQ(read.synced.ranges(), record.synced.ranges());
  EXPECT_EQ(read.released.ranges(), record.released.ranges());
  EXPECT_EQ(read.hashState, record.hashState);

  // A record of a run that released nothing, as earlier versions wrote them.
  ASSERT_TRUE(ParsePieceRecord("orvane partial file 1\ntotal 10\nwritten 0-4\nsynced 0-2\n", read));
  EXPECT_EQ(read.written.ranges(), (std::map<std::uint64_t, std::uint64_t>{{0, 4}}));
  EXPECT_TRUE(read.released.Empty());
  EXPECT_TRUE(read.hashState.empty());
  // Nothing past the end of the file is kept.
  ASSERT_TRUE(ParsePieceRecord("orvane partial file 1\ntotal 10\nwritten 0-20\nreleased 8-20\n", read));
  EXPECT_EQ(read.written.ranges(), (std::map<std::uint64_t, std::uint64_t>{{0, 10}}));
  EXPECT_EQ(read.released.ranges(), (std::map<std::uint64_t, std::uint64_t>{{8, 10}}));

  // In order: empty text, no leading format line, no total, a reversed range in written and in
  // released, a range without an end, a hash line without a value, and a total that is not a
  // number. A reversed range refuses the whole record, unlike one past the end, which is clipped.
  for (const std::string& text : {std::string(), std::string("total 5\n"),
                                  std::string("orvane partial file 1\nwritten 0-5\n"),
                                  std::string("orvane partial file 1\ntotal 5\nwritten 4-2\n"),
                                  std::string("orvane partial file 1\ntotal 5\nreleased 4-2\n"),
                                  std::string("orvane partial file 1\ntotal 5\nreleased 2\n"),
                                  std::string("orvane partial file 1\ntotal 5\nhash\n"),
                                  std::string("orvane partial file 1\ntotal x\n")}) {
    EXPECT_FALSE(ParsePieceRecord(text, read)) << text;
  }
}

// Which answers to which requests are file data.
struct AnswerCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* headers;  // header lines after the status line, CRLF each
  long status;
  AskedBytes asked;
  AnswerVerdict verdict;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class AnswerJudgement : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerJudgement, TakesOnlyTheAskedBytesOfTheKeptVersion) {
  const AnswerCase& c = GetParam();
  AnswerHeaders headers;
  const std::string statusLine = "HTTP/1.1 " + std::to_string(c.status) + " Text\r\n";
  headers.Take(statusLine.data(), statusLine.size());
  std::string lines = c.headers;
  // A line is passed with its CRLF, hence end + 2 - start. Text after the last CRLF would be
  // dropped, so a case's headers must end in one.
  for (std::size_t start = 0, end; (end = lines.find("\r\n", start)) != std::string::npos; start = end + 2) {
    headers.Take(lines.data() + start, end + 2 - start);
  }
  // The blank line ends the header block and is what sets complete.
  headers.Take("\r\n", 2);
  EXPECT_TRUE(headers.complete);
  EXPECT_EQ(JudgeAnswer(headers, c.asked, "\"v1\"", "Fri, 15 Jan 2027 08:00:00 GMT"), c.verdict);
}

// The end is exclusive here but inclusive in Content-Range, so 100 to 200 matches "bytes 100-199".
// The last field tells whether a range was asked for.
constexpr AskedBytes kMiddle{100, 200, 1000, true};
constexpr AskedBytes kWhole{0, 1000, 1000, false};

// A missing ETag or date does not count against an answer, but a different one means kChanged, as
// does a different total. A wrong start, end or length with the right total is kRetry. Status 200
// depends on the request: 1000 bytes are kData if the whole file was asked for and kWholeFile if a
// range was, while 900 bytes mean kChanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerJudgement,
    ::testing::Values(
        AnswerCase{"asked_range", "Content-Range: bytes 100-199/1000\r\nContent-Length: 100\r\nETag: \"v1\"\r\n", 206,
                   kMiddle, AnswerVerdict::kData},
        AnswerCase{"fewer_from_the_asked_start", "content-range: bytes 100-149/1000\r\n", 206, kMiddle,
                   AnswerVerdict::kData},
        AnswerCase{"other_start", "Content-Range: bytes 0-99/1000\r\n", 206, kMiddle, AnswerVerdict::kRetry},
        AnswerCase{"past_the_asked_end", "Content-Range: bytes 100-299/1000\r\n", 206, kMiddle,
                   AnswerVerdict::kRetry},
        AnswerCase{"length_not_the_range", "Content-Range: bytes 100-199/1000\r\nContent-Length: 101\r\n", 206,
                   kMiddle, AnswerVerdict::kRetry},
        AnswerCase{"no_content_range", "Content-Length: 100\r\n", 206, kMiddle, AnswerVerdict::kRetry},
        AnswerCase{"other_total", "Content-Range: bytes 100-199/2000\r\n", 206, kMiddle, AnswerVerdict::kChanged},
        AnswerCase{"other_etag", "Content-Range: bytes 100-199/1000\r\nETag: \"v2\"\r\n", 206, kMiddle,
                   AnswerVerdict::kChanged},
        AnswerCase{"other_date", "Content-Range: bytes 100-199/1000\r\nLast-Modified: Sat, 16 Jan 2027 08:00:00 GMT\r\n",
                   206, kMiddle, AnswerVerdict::kChanged},
        AnswerCase{"whole_file_to_a_range", "Content-Length: 1000\r\nETag: \"v1\"\r\n", 200, kMiddle,
                   AnswerVerdict::kWholeFile},
        AnswerCase{"whole_file_of_another_size", "Content-Length: 900\r\n", 200, kMiddle, AnswerVerdict::kChanged},
        AnswerCase{"whole_file_asked", "Content-Length: 1000\r\n", 200, kWhole, AnswerVerdict::kData},
        AnswerCase{"range_not_asked_for", "Content-Range: bytes 0-999/1000\r\n", 206, kWhole, AnswerVerdict::kRetry},
        AnswerCase{"past_the_end", "Content-Range: bytes */900\r\n", 416, kMiddle, AnswerVerdict::kChanged},
        AnswerCase{"too_many_requests", "", 429, kMiddle, AnswerVerdict::kBusy},
        AnswerCase{"unavailable", "", 503, kMiddle, AnswerVerdict::kBusy},
        AnswerCase{"server_error", "", 500, kMiddle, AnswerVerdict::kRetry},
        AnswerCase{"redirect", "Location: http://elsewhere/\r\nContent-Length: 1000\r\n", 302, kWhole,
                   AnswerVerdict::kRefused},
        AnswerCase{"not_found", "", 404, kMiddle, AnswerVerdict::kRefused}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IfRangeTest, NamesAStrongEtagElseTheDate) {
  EXPECT_EQ(IfRangeValue("\"v1\"", "date"), "\"v1\"");
  // If-Range needs a strong validator, so a weak tag, marked W/, gives way to the date.
  EXPECT_EQ(IfRangeValue("W/\"v1\"", "date"), "date");
  EXPECT_EQ(IfRangeValue("", ""), "");
}

}  // namespace
