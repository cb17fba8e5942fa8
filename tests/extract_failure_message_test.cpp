// What the user reads when unpacking failed.
#include <cerrno>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "install/utf8_text.h"
#include "ui/extract_failure_message.h"

namespace {

using Kind = ExtractFailure::Kind;

// One failure and the exact text expected for it; the rows below fill the members by position, so
// their order matters.
struct MessageCase {
  // Becomes the test's name suffix, so it must be unique and use only letters, digits and
  // underscores.
  const char* name;
  ExtractFailure failure;
  std::string message;
};

// Found by GoogleTest through argument-dependent lookup; a failing case then shows its name, not
// raw bytes.
void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class ExtractFailureMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ExtractFailureMessageTest, SaysWhatFailed) {
  // Compares the whole string, so the system's English errno wording counts too.
  EXPECT_EQ(ExtractFailureMessage(GetParam().failure), GetParam().message);
}

// In hostile_name, ESC and the two-byte C2 9B each become one "?", and errno 0 adds no bracketed
// reason. The literal is split because \x9b would otherwise absorb the following 1.
INSTANTIATE_TEST_SUITE_P(
    Failures, ExtractFailureMessageTest,
    ::testing::Values(
        MessageCase{"no_space", {Kind::kNoSpace, "/g/a.bin", ENOSPC, ""}, "磁盘容量不足"},
        MessageCase{"entry_with_reason", {Kind::kEntryNotWritten, "/g/data/a.bin", EACCES, ""},
                    "解压失败，无法写入文件：/g/data/a.bin（Permission denied）"},
        MessageCase{"undecodable_name", {Kind::kEntryNotWritten, "", EILSEQ, ""},
                    "解压失败，无法写入文件（Invalid or incomplete multibyte or wide character）"},
        // A name from the archive must not reach a terminal with its escapes.
        MessageCase{"hostile_name", {Kind::kEntryNotWritten, "/g/\x1b[2Jx\xc2\x9b" "1m.bin", 0, ""},
                    "解压失败，无法写入文件：/g/?[2Jx?1m.bin"},
        MessageCase{"refused_method",
                    {Kind::kEntryNotWritten, "/g/a.pak", 0, "unsupported compression method 14 (LZMA)"},
                    "解压失败，无法解压文件：/g/a.pak（unsupported compression method 14 (LZMA)）"},
        MessageCase{"damaged", {Kind::kDamaged, "", 0, ""}, "安装包已损坏，请重新开始下载"},
        MessageCase{"unknown", {Kind::kNone, "", 0, ""}, "解压失败，请检查磁盘空间后重试"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
