// The window as a screen reader meets it: the program runs as a process of its
// own on an X server and a session bus of their own (CTest starts the test with
// xvfb-run and dbus-run-session), and the test reads the accessibility tree
// over AT-SPI, as Orca would, not the toolkit's objects in-process.
#include <atspi/atspi.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"
#include "tools/demo_server/demo_server.h"

namespace {

constexpr char kWindowTitle[] = "Orvane下载器";

// What the reader is told of one control.
struct Seen {
  AtspiRole role = ATSPI_ROLE_INVALID;
  std::string roleName;
  std::string name;
  bool showing = false;
  bool focusable = false;
  bool editable = false;
  std::string text;  // what a text field holds
};

std::string Take(gchar* text) {
  std::string taken = text != nullptr ? text : "";
  g_free(text);
  return taken;
}

// Releases an AT-SPI object reference.
struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Accessible = std::unique_ptr<AtspiAccessible, Unref>;

Accessible ChildAt(AtspiAccessible* parent, int index) {
  return Accessible(atspi_accessible_get_child_at_index(parent, index, nullptr));
}

Seen Describe(AtspiAccessible* accessible) {
  Seen seen;
  seen.role = atspi_accessible_get_role(accessible, nullptr);
  seen.roleName = Take(atspi_accessible_get_role_name(accessible, nullptr));
  seen.name = Take(atspi_accessible_get_name(accessible, nullptr));
  AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
  seen.showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
  seen.focusable = atspi_state_set_contains(states, ATSPI_STATE_FOCUSABLE);
  seen.editable = atspi_state_set_contains(states, ATSPI_STATE_EDITABLE);
  g_object_unref(states);
  if (AtspiText* text = atspi_accessible_get_text_iface(accessible)) {
    seen.text = Take(atspi_text_get_text(text, 0, -1, nullptr));
    g_object_unref(text);
  }
  return seen;
}

// The controls of the program's window (the children of the panel that places
// them), as the bus has them now; empty while the window is not there yet.
std::vector<Seen> WindowControls() {
  std::vector<Seen> controls;
  Accessible desktop(atspi_get_desktop(0));
  const int applications = atspi_accessible_get_child_count(desktop.get(), nullptr);
  for (int a = 0; a < applications; ++a) {
    Accessible application = ChildAt(desktop.get(), a);
    if (!application) continue;
    const int windows = atspi_accessible_get_child_count(application.get(), nullptr);
    for (int w = 0; w < windows; ++w) {
      Accessible window = ChildAt(application.get(), w);
      if (!window || Take(atspi_accessible_get_name(window.get(), nullptr)) != kWindowTitle) continue;
      Accessible panel = ChildAt(window.get(), 0);
      if (!panel) continue;
      const int count = atspi_accessible_get_child_count(panel.get(), nullptr);
      for (int c = 0; c < count; ++c) {
        Accessible control = ChildAt(panel.get(), c);
        if (control) controls.push_back(Describe(control.get()));
      }
    }
  }
  return controls;
}

class AccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 1: already connected by an earlier test.
    ASSERT_LE(atspi_init(), 1) << "no accessibility bus: run under dbus-run-session";
    demo::Options options;
    options.virtualSize = 1000;
    ASSERT_TRUE(server_.Start(options));
    // A Start of an earlier run chose this folder, as the store keeps it.
    const std::string key = sandbox_ / "registry/HKEY_CURRENT_USER/Software/Quillmark/orv2_cn";
    std::filesystem::create_directories(key);
    std::filesystem::create_directories(remembered_);
    testing_support::WriteFile(key + "/ChosenDir", remembered_ + std::string(1, '\0'));
    program_ = std::make_unique<testing_support::ChildProcess>(
        std::vector<std::string>{ORVANE_DOWNLOADER},
        std::map<std::string, std::string>{{"ORVANE_MANIFEST_URL", server_.BaseUrl() + "/JWDownload.txt"},
                                           {"ORVANE_ACTIVITY_URL", server_.BaseUrl()},
                                           {"ORVANE_REGISTRY_DIR", sandbox_ / "registry"}},
        sandbox_.path().string(), sandbox_ / "out.log", sandbox_ / "err.log");
    ASSERT_TRUE(program_->started());
  }

  void TearDown() override {
    if (program_) program_->Kill();
  }

  // The window's controls once all twelve are on the bus; a generous minute.
  std::vector<Seen> AwaitControls() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<Seen> controls;
    while (std::chrono::steady_clock::now() < deadline) {
      controls = WindowControls();
      if (controls.size() >= 12) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return controls;
  }

  testing_support::Sandbox sandbox_;
  const std::string remembered_ = sandbox_ / "我的 游戏";
  demo::Server server_;
  std::unique_ptr<testing_support::ChildProcess> program_;
};

struct Expected {
  const char* name;
  AtspiRole role;
  bool showing;  // as the window opens: Run, Pause and the bar come later
  bool focusable;
};

TEST_F(AccessibilityTest, EveryControlHasItsRoleAndName) {
  const std::vector<Seen> controls = AwaitControls();
  ASSERT_EQ(controls.size(), 12u) << testing_support::ReadFile(sandbox_ / "err.log");

  // Each control, whatever it shows, is named for what it is.
  for (const Seen& control : controls) {
    EXPECT_NE(control.role, ATSPI_ROLE_INVALID);
    EXPECT_NE(control.role, ATSPI_ROLE_UNKNOWN);
    EXPECT_FALSE(control.name.empty()) << control.roleName;
  }

  const Expected table[] = {
      {"Browser", ATSPI_ROLE_PUSH_BUTTON, true, true},
      {"Run", ATSPI_ROLE_PUSH_BUTTON, false, true},
      {"Start", ATSPI_ROLE_PUSH_BUTTON, true, true},
      {"Pause", ATSPI_ROLE_PUSH_BUTTON, false, true},
      {"Close", ATSPI_ROLE_PUSH_BUTTON, true, true},
      {"Min", ATSPI_ROLE_PUSH_BUTTON, true, true},
      {"Install directory", ATSPI_ROLE_TEXT, true, true},
      {"Status", ATSPI_ROLE_LABEL, true, false},
      {"Progress", ATSPI_ROLE_PROGRESS_BAR, false, false},
      {"Activity page", ATSPI_ROLE_FILLER, false, false},
  };
  for (const Expected& expected : table) {
    SCOPED_TRACE(expected.name);
    int found = 0;
    for (const Seen& control : controls) {
      if (control.name != expected.name) continue;
      ++found;
      EXPECT_EQ(control.role, expected.role) << control.roleName;
      EXPECT_EQ(control.focusable, expected.focusable);
      // The page's own view reports itself as not showing; its document does.
      if (expected.role != ATSPI_ROLE_FILLER) {
        EXPECT_EQ(control.showing, expected.showing);
      }
    }
    EXPECT_EQ(found, 1);
  }
  // The two pictures of the frames are the only others.
  int pictures = 0;
  for (const Seen& control : controls) pictures += control.role == ATSPI_ROLE_IMAGE ? 1 : 0;
  EXPECT_EQ(pictures, 2);
}

TEST_F(AccessibilityTest, TheFolderFieldIsNamedNotByWhatItHolds) {
  // The field holds the folder of the last Start; a reader must still say
  // what the field is for, and that it can be typed into.
  const std::vector<Seen> controls = AwaitControls();
  int fields = 0;
  for (const Seen& control : controls) {
    if (control.role != ATSPI_ROLE_TEXT) continue;
    ++fields;
    EXPECT_EQ(control.name, "Install directory");
    EXPECT_EQ(control.name.find(sandbox_.path().string()), std::string::npos);
    EXPECT_TRUE(control.editable);
    // Where the player left off, not the folder the program was started in.
    EXPECT_EQ(control.text, remembered_);
  }
  EXPECT_EQ(fields, 1);
}

}  // namespace
