// The terminal mode's status line as a terminal and as a file see it, and the
// headless toolkit handing its status texts on.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/status_line.h"
#include "platform/headless/headless_toolkit.h"
#include "platform/headless/headless_window.h"

namespace {

struct FileCloser {
  // A unique_ptr skips its deleter when it holds null, so a failed tmpfile() never reaches fclose.
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A scratch file standing in for standard output.
class Output {
 public:
  Output() : file_(std::tmpfile()) {}
  std::FILE* file() const { return file_.get(); }
  std::string Written() const {
    // C requires a reposition between writing and reading one stream; rewind also flushes what is
    // still buffered.
    std::rewind(file_.get());
    std::string text;
    // An int keeps EOF apart from a 0xFF byte.
    for (int c = std::fgetc(file_.get()); c != EOF; c = std::fgetc(file_.get())) text.push_back(char(c));
    return text;
  }

 private:
  std::unique_ptr<std::FILE, FileCloser> file_;
};

TEST(StatusLine, RewritesOneLineOnATerminal) {
  Output out;
  ASSERT_NE(out.file(), nullptr);
  StatusLine line(out.file(), true);
  line.Show("10%");
  line.Show("");
  line.Show("20%");
  line.End();
  line.End();
  // The empty text and the second End() add nothing; \033[K clears what a longer earlier text
  // would leave behind.
  EXPECT_EQ(out.Written(), "\r10%\033[K\r20%\033[K\n");
}

TEST(StatusLine, WritesALinePerTextOtherwise) {
  Output out;
  ASSERT_NE(out.file(), nullptr);
  StatusLine line(out.file(), false);
  line.Show("10%");
  line.Show("");
  line.End();
  line.Show("20%");
  line.End();
  // Each text already carries its newline here, so neither End() adds one.
  EXPECT_EQ(out.Written(), "10%\n20%\n");
}

// The label shows paths from the archive: their escapes must not reach the terminal.
TEST(StatusLine, PrintsNoControlCharacters) {
  Output out;
  ASSERT_NE(out.file(), nullptr);
  StatusLine line(out.file(), true);
  // The literal is split because \x07a would be read as one hex escape, swallowing the "a".
  line.Show("/游戏/\x1b]0;owned\x07" "a.bin");
  line.End();
  // ESC and BEL each become "?", while the UTF-8 bytes above 0x7F pass unchanged.
  EXPECT_EQ(out.Written(), "\r/游戏/?]0;owned?a.bin\033[K\n");
}

TEST(HeadlessStatus, LabelTextsGoToTheListenerWhileItIsInstalled) {
  platform::headless::HeadlessToolkit toolkit;
  platform::WindowHandler handler;
  platform::headless::HeadlessWindow window(
      toolkit,
      platform::DialogTemplate{{0, 0, 100, 100},
                               {{1, platform::ControlKind::kLabel, {0, 0, 50, 10}, 0, ""},
                                {2, platform::ControlKind::kEdit, {0, 20, 50, 10}, 0, ""}}},
      handler);
  std::vector<std::string> texts;
  window.GetControl(1)->SetText("unheard");
  toolkit.SetStatusListener([&texts](const std::string& text) { texts.push_back(text); });
  window.GetControl(1)->SetText("50%");
  window.GetControl(2)->SetText("/tmp");
  toolkit.SetStatusListener(nullptr);
  window.GetControl(1)->SetText("after");
  // Of four SetText calls one counts: "unheard" precedes the listener, "/tmp" goes to an edit
  // control, and "after" follows its removal.
  EXPECT_EQ(texts, std::vector<std::string>{"50%"});
}

}  // namespace
