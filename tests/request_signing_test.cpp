/*
 * Pins down the exact text of two signed requests, the activity page address and the rate report,
 * and the MD5 digest their signatures are written in. The digest is tested first by itself, so a
 * failure there explains failures in the signatures. The expected strings are complete, which
 * fixes field order, letter case and separators as well as the sign value. The key goes into the
 * digest but must not appear in what is sent.
 */
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "report/request_signing.h"

namespace {

// Expected digests below were computed with md5sum, not with the code under test.
constexpr char kKey[] = "TESTKEY0123456789ABCDEFGHIJKLMNO";
// Mixed letter case on purpose: the identifier must appear in the requests unchanged.
constexpr char kUid[] = "0A1B2C3D-4E5F-6a7b-8C9D-0E1F2A3B4C5D";
constexpr char kService[] = "http://activity.test:8080";

struct Md5Case {
  const char* name;
  std::string input;
  const char* digest;
};

void PrintTo(const Md5Case& c, std::ostream* out) { *out << c.name; }

class Md5HexTest : public ::testing::TestWithParam<Md5Case> {};

// RFC 1321's test suite; "a" and "" show that leading zeros of a byte stay.
TEST_P(Md5HexTest, GivesRfc1321DigestInUppercase) {
  const Md5Case& c = GetParam();
  // Data and length are passed separately, so the empty input is a length of 0.
  EXPECT_EQ(Md5Hex(c.input.data(), c.input.size()), c.digest);
}

// The lengths matter as well as the text. MD5 works in 64-byte blocks and adds at least 9 bytes of
// padding, so the 62-byte alphanumeric input spills into a second block through padding alone,
// while the eighty digits fill more than one block with data.
INSTANTIATE_TEST_SUITE_P(
    Rfc1321, Md5HexTest,
    ::testing::Values(
        Md5Case{"empty", "", "D41D8CD98F00B204E9800998ECF8427E"},
        Md5Case{"a", "a", "0CC175B9C0F1B6A831C399E269772661"},
        Md5Case{"abc", "abc", "900150983CD24FB0D6963F7D28E17F72"},
        Md5Case{"message_digest", "message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        Md5Case{"alphabet", "abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        Md5Case{"alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                "D174AB98D277D9F5A5611C2C9F419D9F"},
        Md5Case{"eighty_digits",
                "1234567890123456789012345678901234567890123456789012345678901234567890123456789"
                "0",
                "57EDF4A22BE3C955AC49DA2E2107B67A"}),
    [](const ::testing::TestParamInfo<Md5Case>& info) { return std::string(info.param.name); });

TEST(SignedRequest, PageAddressSignsTheIdentifier) {
  EXPECT_EQ(BuildActivityPageUrl(kService, kKey, kUid),
            std::string(kService) + "/vantix/download/?1=1&uid=" + kUid +
                "&sign=80641D4AB546294976F9FCB94010D021");
  // An empty identifier signs the key alone.
  EXPECT_EQ(BuildActivityPageUrl(kService, kKey, ""), std::string(kService) +
                                          "/vantix/download/?1=1&uid=&sign="
                                          "E87E3FE3C89D36BCECAA1F132C7267C7");
  // The sign parameter is the only trace of the key that the address may carry.
  EXPECT_EQ(BuildActivityPageUrl(kService, kKey, kUid).find(kKey), std::string::npos);
}

struct ReportCase {
  const char* name;
  std::string uid;
  int rate;
  std::string body;
  const char* identifierFirstDigest;  // the other order, which must never be sent
};

void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }

class RateReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(RateReportTest, BodySignsRateTextThenIdentifier) {
  const ReportCase& c = GetParam();
  const std::string body = BuildRateReport(kKey, c.uid, c.rate);
  EXPECT_EQ(body, c.body);
  // Key, rate, identifier and key, identifier, rate give different digests, so a swapped order is
  // caught by name here.
  EXPECT_EQ(body.find(c.identifierFirstDigest), std::string::npos);
  EXPECT_EQ(body.find(kKey), std::string::npos);
}

// The rate is signed and sent as decimal text, and -1 goes out as it is, not clamped to 0. With an
// empty identifier both orders join to the same text, so there is no second digest to forbid; that
// row holds "none", which does not occur in the body.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RateReportTest,
    ::testing::Values(
        ReportCase{"rate0", kUid, 0,
                   std::string("uid=") + kUid + "&rate=0&sign=40815CCD8D2D4234C038F1F6C6EA89F2",
                   "19CC7BFF0FA520E561D1EB3A52502F7C"},
        ReportCase{"rate5", kUid, 5,
                   std::string("uid=") + kUid + "&rate=5&sign=86DB69C482D2734ADEE8A03F0F91F35C",
                   "47974004BBB7510F08E9F3CE22169009"},
        ReportCase{"rate100", kUid, 100,
                   std::string("uid=") + kUid + "&rate=100&sign=07056DB4876AAA4A26A2BEB86CABE9A8",
                   "493982C6AB80D89FC88769FF7F873C09"},
        ReportCase{"negative", kUid, -1,
                   std::string("uid=") + kUid + "&rate=-1&sign=FC89E38BDD4264A7B6E7BA592305CB06",
                   "53223AB4F1D8EE98D397AEE7851D1A65"},
        ReportCase{"emptyIdentifier", "", 5, "uid=&rate=5&sign=6FE6B734F7B20EC23D00A37B818E7AD0",
                   "none"}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

}  // namespace
