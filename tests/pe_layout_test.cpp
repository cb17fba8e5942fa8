// The PE layout rules both back ends share: the headers, the section table
// and every section's raw data lie before the certificate table, which
// starts on an 8-byte boundary and ends the file.
#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/code_signature.h"
#include "platform/image_reader.h"
#include "platform/pe_layout.h"
#include "tests/support/sandbox.h"
#include "tests/support/signing_fixture.h"

namespace {

using testing_support::Certs;
using testing_support::ReadFile;
using testing_support::Sandbox;
using testing_support::WriteFile;

constexpr std::size_t kCoff = 0x44;
constexpr std::size_t kOptional = 0x58;
constexpr std::size_t kSection = kOptional + 0xe0;

void Put32(std::string& image, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
}
void Put16(std::string& image, std::size_t at, std::uint16_t value) {
  for (int i = 0; i < 2; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
}

struct LayoutCase {
  const char* name;
  void (*edit)(std::string& image);  // made before signing, so the signature covers it
  bool valid;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class PeLayoutRules : public ::testing::TestWithParam<LayoutCase> {};

// The image (1 KiB, one section at 0x200) is edited, then signed by
// osslsigncode, which puts the certificate table at 0x400.
TEST_P(PeLayoutRules, NothingMappedLiesInTheCertificateTable) {
  Sandbox box;
  std::string image = testing_support::MinimalPe();
  GetParam().edit(image);
  WriteFile(box / "plain.exe", image);
  ASSERT_TRUE(testing_support::SignFile(box / "plain.exe", box / "signed.exe", Certs().signer));
  const std::string signed_ = ReadFile(box / "signed.exe");
  platform::PeLayout layout;
  const platform::MemoryImage memory(signed_.data(), signed_.size());
  EXPECT_EQ(platform::ReadPeLayout(memory, layout),
            GetParam().valid ? platform::PeParse::kSigned : platform::PeParse::kMalformed);
  EXPECT_EQ(platform::HasValidCodeSignature(box / "signed.exe", platform::TrustedCerts::File(Certs().caCert)),
            GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PeLayoutRules,
    ::testing::Values(
        LayoutCase{"as_built", [](std::string&) {}, true},
        // Its raw data runs on past the file's end, where the table goes: bytes
        // the loader maps would lie outside the digest.
        LayoutCase{"section_reaches_into_the_table", [](std::string& i) { Put32(i, kSection + 16, 0x400); },
                   false},
        LayoutCase{"section_starts_in_the_table",
                   [](std::string& i) {
                     Put32(i, kSection + 16, 0x200);
                     Put32(i, kSection + 20, 0x400);
                   },
                   false},
        LayoutCase{"headers_reach_into_the_table", [](std::string& i) { Put32(i, kOptional + 60, 0x600); },
                   false},
        LayoutCase{"section_table_reaches_into_the_table", [](std::string& i) { Put16(i, kCoff + 2, 30); },
                   false},
        // Uninitialised data occupies nothing in the file, wherever it points.
        LayoutCase{"section_without_raw_data_points_past_the_end",
                   [](std::string& i) {
                     Put16(i, kCoff + 2, 2);
                     Put32(i, kSection + 40 + 20, 0x10000);
                   },
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PeLayout, TheTableStartsOnAnEightByteBoundary) {
  Sandbox box;
  WriteFile(box / "plain.exe", testing_support::MinimalPe());
  ASSERT_TRUE(testing_support::SignFile(box / "plain.exe", box / "signed.exe", Certs().signer));
  const std::string signed_ = ReadFile(box / "signed.exe");
  const std::string table = testing_support::CertificateTable(signed_);
  for (const std::size_t extra : {std::size_t{0}, std::size_t{4}, std::size_t{8}}) {
    const std::string image =
        testing_support::WithCertificateTable(testing_support::MinimalPe() + std::string(extra, '\0'), table);
    platform::PeLayout layout;
    const platform::MemoryImage memory(image.data(), image.size());
    EXPECT_EQ(platform::ReadPeLayout(memory, layout),
              extra % 8 == 0 ? platform::PeParse::kSigned : platform::PeParse::kMalformed)
        << extra;
  }
}

}  // namespace
