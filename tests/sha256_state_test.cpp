// A SHA-256 saved part way and restored in another object, as a later run of
// the download restores it from the partial file's record, goes on to the
// digest of the whole; a damaged state is refused.
#include "download/sha256_state.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "download/prefix_hash.h"
#include "download/sha256.h"
#include "platform/digest.h"
#include "tests/support/sandbox.h"

namespace {

using testing_support::RandomBytes;

constexpr std::size_t kMiB = 1024 * 1024;

// The digest by the system's general interface, not the one under test.
std::string ReferenceHex(const std::string& bytes) {
  platform::Digest digest(platform::DigestKind::kSha256);
  digest.Update(bytes.data(), bytes.size());
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest.Bytes()) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

struct SplitCase {
  const char* name;
  std::size_t before;  // bytes hashed before the state is saved
  std::size_t after;   // and after it is restored
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class Sha256Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Sha256Split, GoesOnFromTheSavedStateToTheDigestOfTheWhole) {
  const SplitCase& c = GetParam();
  const std::string bytes = RandomBytes(c.before + c.after, 7);
  Sha256 first;
  first.Update(bytes.data(), c.before);
  const std::string state = first.SaveState();
  ASSERT_FALSE(state.empty());
  EXPECT_EQ(state.find_first_not_of("0123456789abcdef"), std::string::npos) << state;

  // Into an object that had hashed other bytes: they are gone.
  Sha256 second;
  second.Update("other bytes", 11);
  ASSERT_TRUE(second.RestoreState(state));
  EXPECT_EQ(second.SaveState(), state);
  second.Update(bytes.data() + c.before, c.after);
  const std::string whole = ReferenceHex(bytes);
  EXPECT_EQ(second.Hex(), whole);
  // Saving took nothing from the first.
  first.Update(bytes.data() + c.before, c.after);
  EXPECT_EQ(first.Hex(), whole);

  PrefixHash prefix;
  prefix.Wrote(0, bytes.data(), c.before);
  PrefixHash resumed;
  ASSERT_TRUE(resumed.RestoreState(prefix.SaveState()));
  EXPECT_EQ(resumed.hashedTo(), c.before);
  resumed.Wrote(c.before, bytes.data() + c.before, c.after);
  EXPECT_EQ(resumed.hashedTo(), bytes.size());
  EXPECT_EQ(resumed.Hex(), whole);
}

INSTANTIATE_TEST_SUITE_P(
    Splits, Sha256Split,
    ::testing::Values(SplitCase{"Nothing", 0, 100}, SplitCase{"NothingAtAll", 0, 0},
                      SplitCase{"OneByte", 1, 100}, SplitCase{"LastThatPadsInTheBlock", 55, 9},
                      SplitCase{"FirstThatPadsPastIt", 56, 9}, SplitCase{"ShortOfABlock", 63, 1},
                      SplitCase{"ABlock", 64, 0}, SplitCase{"PastABlock", 65, 63},
                      SplitCase{"MegabytePlusSeven", kMiB + 7, kMiB + 57}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// Every way a stored state can be wrong, each refused with the hash as after
// Reset.
TEST(Sha256State, RefusesWhatItDidNotWrite) {
  Sha256 hash;
  const std::string bytes = RandomBytes(100, 3);
  hash.Update(bytes.data(), bytes.size());
  const std::string state = hash.SaveState();
  ASSERT_EQ(state.size(), 2u * (1 + 32 + 8 + 36 + 4));
  auto flipped = [&](std::size_t at) {
    std::string damaged = state;
    damaged[at] = damaged[at] == '0' ? '1' : '0';
    return damaged;
  };
  std::string upper = state;
  for (char& digit : upper) digit = static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
  // A state whose check is right but whose pending bytes do not fit its count.
  platform::Sha256State unfit;
  unfit.size = 100;
  unfit.pending = std::string(35, 'x');
  const std::vector<std::string> damaged = {
      "",
      "00",
      flipped(0),                 // version
      flipped(10),                // a chaining word
      flipped(2 * 34),            // the byte count
      flipped(2 * 45),            // a pending byte
      flipped(state.size() - 1),  // the check
      state.substr(0, state.size() - 2),
      state + "00",
      state.substr(0, state.size() - 1),
      upper,
      " " + state.substr(1),
      state.substr(0, 20) + "g" + state.substr(21),
      FormatSha256State(unfit),
      std::string(2 * (1 + 32 + 8 + 64 + 4), '0'),
  };
  for (const std::string& text : damaged) {
    Sha256 restored;
    restored.Update("x", 1);
    EXPECT_FALSE(restored.RestoreState(text)) << text;
    EXPECT_EQ(restored.Hex(), ReferenceHex("")) << text;
  }

  PrefixHash prefix;
  prefix.Wrote(0, bytes.data(), bytes.size());
  const std::string prefixState = prefix.SaveState();
  EXPECT_EQ(prefixState, "100:" + state);
  for (const std::string& text : std::vector<std::string>{state, "99:" + state, ":" + state,
                                                          "100:", "100:" + flipped(10), "x100:" + state}) {
    PrefixHash restored;
    restored.Wrote(0, "x", 1);
    EXPECT_FALSE(restored.RestoreState(text)) << text;
    EXPECT_EQ(restored.hashedTo(), 0u) << text;
    EXPECT_EQ(restored.Hex(), ReferenceHex("")) << text;
  }
}

}  // namespace
