// The real window under an X server (started by CTest with xvfb-run): where it
// appears, what it shows, and how it answers the mouse, driven by xdotool and
// checked on the screen's pixels and in what a screen reader is told.
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "app/settings.h"
#include "download/download_task.h"
#include "platform/bitmap.h"
#include "platform/draw_context.h"
#include "platform/gtk/gtk_toolkit.h"
#include "platform/gtk/gtk_window.h"
#include "platform/quit_request.h"
#include "platform/toolkit.h"
#include "platform/unavailable_page.h"
#include "tests/support/sandbox.h"
#include "tests/support/task_fixture.h"
#include "tools/demo_server/demo_server.h"
#include "ui/main_dialog.h"
#include "ui/resource_ids.h"

namespace {

namespace fs = std::filesystem;

platform::Toolkit* g_toolkit = nullptr;

struct Rgb {
  int red, green, blue;
  bool Near(const Rgb& other) const {
    return std::abs(red - other.red) <= 3 && std::abs(green - other.green) <= 3 &&
           std::abs(blue - other.blue) <= 3;
  }
};

std::ostream& operator<<(std::ostream& out, const Rgb& rgb) {
  return out << "rgb(" << rgb.red << "," << rgb.green << "," << rgb.blue << ")";
}

// What the screen shows at (x, y).
Rgb ScreenPixel(int x, int y) {
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  if (shot == nullptr) return Rgb{-1, -1, -1};
  const guchar* pixel = gdk_pixbuf_get_pixels(shot);
  Rgb rgb{pixel[0], pixel[1], pixel[2]};
  g_object_unref(shot);
  return rgb;
}

// An opaque pixel of the artwork.
Rgb ArtPixel(int resourceId, int x, int y) {
  platform::Bitmap bitmap;
  EXPECT_TRUE(bitmap.Load(resourceId));
  platform::Canvas canvas(bitmap.width(), bitmap.height());
  canvas.context().Blit(bitmap, {0, 0, bitmap.width(), bitmap.height()});
  const std::uint32_t argb = canvas.Pixel(x, y);
  return Rgb{static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
             static_cast<int>(argb & 0xFF)};
}

// Runs the GTK loop until `condition` holds; false after a generous minute.
bool PumpUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // A blocking loop, woken often, as the window's own loop runs: GTK hands
  // pointer moves over at its frame clock's pace.
  const guint ticker = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool met = false;
  while (!met && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    met = condition();
  }
  g_source_remove(ticker);
  return met;
}

void Pump(int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  PumpUntil([until] { return std::chrono::steady_clock::now() >= until; });
}

void Xdotool(const std::string& arguments) {
  ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
  Pump(100);
}

int VisibleToplevels() {
  int count = 0;
  GList* windows = gtk_window_list_toplevels();
  for (GList* each = windows; each != nullptr; each = each->next) {
    if (gtk_widget_get_mapped(GTK_WIDGET(each->data))) ++count;
  }
  g_list_free(windows);
  return count;
}

class GtkWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDirectory_ = fs::current_path();
    fs::current_path(sandbox_.path());
    platform::InstallToolkit(g_toolkit);
    testing_support::ResetTask();
  }

  void TearDown() override {
    dialog_.reset();
    Pump(100);
    platform::InstallToolkit(nullptr);
    int ignored = 0;
    platform::TakeQuitRequest(ignored);
    fs::current_path(previousDirectory_);
  }

  // Shows the window against `activityUrl` (the demo server when empty) and
  // waits until it is on the screen with its background painted.
  void ShowWindow(const std::string& activityUrl = std::string()) {
    demo::Options options;
    options.virtualSize = 1000;
    ASSERT_TRUE(server_.Start(options));
    Settings settings = BuildDefaultSettings();
    settings.manifestUrl = server_.BaseUrl() + "/JWDownload.txt";
    settings.activityUrl = activityUrl.empty() ? server_.BaseUrl() : activityUrl;
    settings.registryDir = sandbox_ / "registry";
    settings.openCommand = sandbox_ / "open.sh";
    DownloadTask::Instance().settings = TaskSettings(settings);
    dialog_ = std::make_unique<DEZIvuravoruzOvi>(settings);
    ASSERT_TRUE(dialog_->Create());
    dialog_->window()->Show();
    const Rgb moon = ArtPixel(IDB_BACKGROUND, 120, 150);
    ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(120, 150).Near(moon); })) << ScreenPixel(120, 150);
  }

  GtkWidget* Toplevel() {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* each = windows; each != nullptr; each = each->next) {
      const char* title = gtk_window_get_title(GTK_WINDOW(each->data));
      if (title != nullptr && std::string(title) == "Orvane下载器") found = GTK_WIDGET(each->data);
    }
    g_list_free(windows);
    return found;
  }

  platform::Rect ScreenRect() {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gtk_widget_get_window(Toplevel()), &frame);
    return platform::Rect{frame.x, frame.y, frame.width, frame.height};
  }

  testing_support::Sandbox sandbox_;
  fs::path previousDirectory_;
  demo::Server server_;
  std::unique_ptr<DEZIvuravoruzOvi> dialog_;
};

TEST_F(GtkWindowTest, AppearsAtTheOriginWithTheSkinThePageAndStart) {
  ShowWindow();
  ASSERT_NE(Toplevel(), nullptr);
  EXPECT_EQ(ScreenRect(), (platform::Rect{0, 0, 904, 584}));

  // Start's own look, not Pause's, in the shared place of the large buttons.
  const Rgb start = ArtPixel(IDB_START_NORMAL, 20, 25);
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(692 + 20, 523 + 25).Near(start); }))
      << ScreenPixel(712, 548) << " " << start;
  EXPECT_FALSE(ScreenPixel(712, 548).Near(ArtPixel(IDB_PAUSE_NORMAL, 20, 25)));

  // The activity page is asked for and drawn inside the panel.
  EXPECT_TRUE(PumpUntil([&] { return !server_.PageVisits().empty(); }));
  const Rgb panel = ArtPixel(IDB_BACKGROUND, 300, 440);
  EXPECT_TRUE(PumpUntil([&] {
    const Rgb shown = ScreenPixel(300, 440);
    return !shown.Near(panel) && !shown.Near(Rgb{255, 255, 255});
  })) << ScreenPixel(300, 440);
}

TEST_F(GtkWindowTest, StartShowsItsHoverAndPressedLooks) {
  ShowWindow();
  const int x = 692 + 20;
  const int y = 523 + 25;
  ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(x, y).Near(ArtPixel(IDB_START_NORMAL, 20, 25)); }));
  // Entering from outside: a window that maps under the cursor may paint the
  // first hover only with the next input.
  Xdotool("mousemove 1100 900");
  Xdotool("mousemove 760 548");
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(x, y).Near(ArtPixel(IDB_START_HOVER, 20, 25)); }))
      << ScreenPixel(x, y);
  Xdotool("mousedown 1");
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(x, y).Near(ArtPixel(IDB_START_PRESSED, 20, 25)); }))
      << ScreenPixel(x, y);
  Xdotool("mouseup 1");
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(x, y).Near(ArtPixel(IDB_START_HOVER, 20, 25)); }));
  Xdotool("mousemove 100 100");
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(x, y).Near(ArtPixel(IDB_START_NORMAL, 20, 25)); }));
}

TEST_F(GtkWindowTest, ALinkToANewWindowOpensInsideTheView) {
  // A page that is one big link asking for a new window.
  httplib::Server pages;
  std::atomic<int> newsRequests{0};
  pages.Get("/vantix/download/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        "<html><body style='margin:0'><a href='/news' target='_blank' "
        "style='display:block;width:100vw;height:100vh;background:#336'>news</a></body></html>",
        "text/html");
  });
  pages.Get("/news", [&](const httplib::Request&, httplib::Response& response) {
    ++newsRequests;
    response.set_content("<html><body style='background:#0f0'>news</body></html>", "text/html");
  });
  const int port = pages.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { pages.listen_after_bind(); });

  ShowWindow("http://127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(550, 250).Near(Rgb{0x33, 0x33, 0x66}); }))
      << ScreenPixel(550, 250);
  Xdotool("mousemove 550 250 click 1");
  EXPECT_TRUE(PumpUntil([&] { return newsRequests.load() > 0 && ScreenPixel(550, 250).Near(Rgb{0, 255, 0}); }))
      << ScreenPixel(550, 250);
  Pump(500);
  EXPECT_EQ(VisibleToplevels(), 1);

  pages.stop();
  serving.join();
}

// Files in the folders a saved download would go to, by name.
std::set<std::string> NamesIn(const std::vector<std::string>& folders) {
  std::set<std::string> names;
  for (const std::string& folder : folders) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().string());
  }
  return names;
}

// Whatever the page offers as a file is neither saved nor asked about: an
// attachment the view could show, one it could not, and a link that asks to
// be downloaded. The page stays.
TEST_F(GtkWindowTest, ThePageCannotWriteToDisk) {
  httplib::Server pages;
  // The link's download may be cancelled before its request is sent; the
  // other two are answered, and refused, for certain.
  std::atomic<int> attachments{0};
  std::atomic<int> binaries{0};
  pages.Get("/vantix/download/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        "<html><body style='margin:0;background:#336'>"
        "<iframe src='/attachment' style='display:none'></iframe>"
        "<a id='link' href='/linked' download='orvane-offered-link.txt'>file</a>"
        "<script>document.getElementById('link').click();"
        "setTimeout(function() { location.href = '/binary'; }, 300);</script></body></html>",
        "text/html");
  });
  pages.Get("/attachment", [&](const httplib::Request&, httplib::Response& response) {
    ++attachments;
    response.set_header("Content-Disposition", "attachment; filename=\".orvane-offered-login\"");
    response.set_content("echo offered\n", "text/plain");
  });
  pages.Get("/linked", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content("offered by a link\n", "text/plain");
  });
  pages.Get("/binary", [&](const httplib::Request&, httplib::Response& response) {
    ++binaries;
    response.set_content(std::string(4096, '\x7f'), "application/octet-stream");
  });
  const int port = pages.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { pages.listen_after_bind(); });
  // Stopped and joined however the test ends.
  struct Stop {
    httplib::Server& server;
    std::thread& thread;
    ~Stop() {
      server.stop();
      thread.join();
    }
  } stop{pages, serving};

  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // Where WebKit saves, and the folder the program runs in (where the window
  // keeps its identifier file, which is no download).
  const std::vector<std::string> folders{g_get_home_dir(), downloads != nullptr ? downloads : g_get_home_dir()};
  const std::set<std::string> before = NamesIn(folders);
  ShowWindow("http://127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(PumpUntil([&] { return attachments.load() > 0 && binaries.load() > 0; }))
      << attachments.load() << " " << binaries.load();
  Pump(1500);
  EXPECT_EQ(NamesIn(folders), before);
  for (const std::string& name : NamesIn({sandbox_.path().string()})) {
    EXPECT_EQ(name.find("offered"), std::string::npos) << name;
  }
  EXPECT_EQ(VisibleToplevels(), 1);
  EXPECT_TRUE(ScreenPixel(550, 250).Near(Rgb{0x33, 0x33, 0x66})) << ScreenPixel(550, 250);
}

// An activity page that cannot be had, because the service answers with an
// error or is not there at all, is replaced by the local page in the
// window's colours, not the server's raw error page or the view's own.
Rgb UnavailablePageColour() {
  return Rgb{static_cast<int>(platform::kUnavailablePageBackground >> 16),
             static_cast<int>((platform::kUnavailablePageBackground >> 8) & 0xFF),
             static_cast<int>(platform::kUnavailablePageBackground & 0xFF)};
}

TEST_F(GtkWindowTest, AnActivityPageAnsweredWithAnErrorShowsTheLocalPage) {
  httplib::Server pages;
  pages.Get("/vantix/download/", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("<html><body style='background:#fff'>Error response</body></html>", "text/html");
  });
  const int port = pages.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { pages.listen_after_bind(); });
  ShowWindow("http://127.0.0.1:" + std::to_string(port));
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(300, 440).Near(UnavailablePageColour()); }))
      << ScreenPixel(300, 440);
  pages.stop();
  serving.join();
}

TEST_F(GtkWindowTest, AnActivityServiceThatIsNotThereShowsTheLocalPage) {
  // A port that was just free: nothing listens there.
  httplib::Server gone;
  const int port = gone.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { gone.listen_after_bind(); });
  while (!gone.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  gone.stop();
  serving.join();
  ShowWindow("http://127.0.0.1:" + std::to_string(port));
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(300, 440).Near(UnavailablePageColour()); }))
      << ScreenPixel(300, 440);
}

// The folder chooser opens at the folder typed in the field, not on an empty
// "Recent" view, and fits a screen 800 pixels high.
struct ChooserSeen {
  std::string folder;
  int width = 0;
  int height = 0;
  bool seen = false;
  int looks = 0;
};

gboolean LookAtChooser(gpointer data) {
  auto* seen = static_cast<ChooserSeen*>(data);
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* chooser = nullptr;
  for (GList* each = windows; each != nullptr; each = each->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(each->data) && gtk_widget_get_mapped(GTK_WIDGET(each->data))) {
      chooser = GTK_WIDGET(each->data);
    }
  }
  g_list_free(windows);
  if (chooser == nullptr) return G_SOURCE_CONTINUE;
  // The folder is settled a moment after the chooser maps; a chooser that
  // never settles on one is answered after a few seconds all the same.
  char* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
  if (folder == nullptr && ++seen->looks < 100) return G_SOURCE_CONTINUE;
  if (folder != nullptr) {
    seen->folder = folder;
    g_free(folder);
  }
  gtk_window_get_size(GTK_WINDOW(chooser), &seen->width, &seen->height);
  seen->seen = true;
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  return G_SOURCE_REMOVE;
}

TEST_F(GtkWindowTest, TheFolderChooserOpensAtTheTypedFolderAndFitsTheScreen) {
  ShowWindow();
  const std::string games = sandbox_ / "my games";
  fs::create_directories(games);
  dialog_->GetDlgItem(IDC_DIR)->SetText(games + "/");
  ChooserSeen seen;
  const guint looking = g_timeout_add(50, &LookAtChooser, &seen);
  // Returns once the chooser was answered.
  dialog_->OnBnClickedBrowser();
  if (!seen.seen) g_source_remove(looking);
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.folder, games);
  EXPECT_LE(seen.height, 800 - 80) << "with its title bar and a panel it must fit 800 pixels";
  EXPECT_LE(seen.width, 1280);
  // Cancelled: the field keeps what was typed.
  EXPECT_EQ(dialog_->GetDlgItem(IDC_DIR)->GetText(), games + "/");
}

// The window fits a long output path by keeping its end; the label, too
// narrow for it, must not hide that end again.
TEST_F(GtkWindowTest, ALongPathInTheStatusLabelShowsItsEnd) {
  ShowWindow();
  const std::string name = "level.bin";
  const std::string path = "/games/" + std::string(200, 'd') + "/地图/" + name;
  dialog_->SetStatusText(path, true);
  auto* status = static_cast<platform::gtk::GtkControl*>(dialog_->GetDlgItem(IDC_STATIC));
  GtkLabel* label = GTK_LABEL(status->widget());
  ASSERT_TRUE(PumpUntil([&] { return pango_layout_is_ellipsized(gtk_label_get_layout(label)); }));

  // The name is drawn whole, as wide as on its own, at the right end of the
  // text; an ellipsis there would leave its letters a sliver of its width.
  PangoLayout* layout = gtk_label_get_layout(label);
  PangoRectangle text{};
  pango_layout_get_extents(layout, nullptr, &text);
  int* ranges = nullptr;
  int count = 0;
  pango_layout_line_get_x_ranges(pango_layout_get_line_readonly(layout, 0),
                                 static_cast<int>(path.size() - name.size()), static_cast<int>(path.size()),
                                 &ranges, &count);
  int drawn = 0;
  int right = 0;
  for (int i = 0; i < count; ++i) {
    drawn += ranges[2 * i + 1] - ranges[2 * i];
    right = std::max(right, ranges[2 * i + 1]);
  }
  g_free(ranges);
  PangoLayout* alone = pango_layout_copy(layout);
  pango_layout_set_width(alone, -1);
  pango_layout_set_ellipsize(alone, PANGO_ELLIPSIZE_NONE);
  pango_layout_set_text(alone, name.c_str(), -1);
  int aloneWidth = 0;
  pango_layout_get_size(alone, &aloneWidth, nullptr);
  g_object_unref(alone);
  EXPECT_NEAR(drawn, aloneWidth, PANGO_SCALE);
  EXPECT_NEAR(right, text.x + text.width, PANGO_SCALE);
}

TEST_F(GtkWindowTest, DraggingTheBackgroundMovesTheWindowByTheOffset) {
  ShowWindow();
  Xdotool("mousemove 100 400");
  Xdotool("mousedown 1");
  Xdotool("mousemove 160 440");
  Xdotool("mouseup 1");
  EXPECT_TRUE(PumpUntil([&] { return ScreenRect() == (platform::Rect{60, 40, 904, 584}); }))
      << ScreenRect().x << "," << ScreenRect().y;
}

// The accessible name and role of the widget that has the keyboard focus in
// `toplevel`; empty when none has it.
std::string FocusedName(GtkWidget* toplevel) {
  GtkWidget* focused = gtk_window_get_focus(GTK_WINDOW(toplevel));
  if (focused == nullptr) return std::string();
  const char* name = atk_object_get_name(gtk_widget_get_accessible(focused));
  return name == nullptr ? std::string() : name;
}

TEST_F(GtkWindowTest, ButtonsAreNamedForScreenReadersAndReachedWithTab) {
  ShowWindow();
  GtkWidget* toplevel = Toplevel();
  ASSERT_NE(toplevel, nullptr);
  // Every skinned control as a screen reader sees it.
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(toplevel))));
  std::vector<std::string> buttons;
  int pictures = 0;
  for (GList* each = children; each != nullptr; each = each->next) {
    GtkWidget* widget = GTK_WIDGET(each->data);
    if (!GTK_IS_DRAWING_AREA(widget)) continue;
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    const char* name = atk_object_get_name(accessible);
    EXPECT_TRUE(name != nullptr && *name != '\0');
    if (atk_object_get_role(accessible) == ATK_ROLE_PUSH_BUTTON) {
      EXPECT_TRUE(gtk_widget_get_can_focus(widget)) << name;
      buttons.push_back(name);
    } else {
      EXPECT_TRUE(atk_object_get_role(accessible) == ATK_ROLE_PROGRESS_BAR ||
                  atk_object_get_role(accessible) == ATK_ROLE_IMAGE)
          << name;
      ++pictures;
    }
  }
  g_list_free(children);
  std::sort(buttons.begin(), buttons.end());
  EXPECT_EQ(buttons, (std::vector<std::string>{"Browser", "Close", "Min", "Pause", "Run", "Start"}));
  EXPECT_GE(pictures, 1);

  // Tab walks the shown controls; the hidden Run and Pause are skipped.
  // No window manager gives the window the keyboard: it takes it itself.
  gdk_window_focus(gtk_widget_get_window(toplevel), GDK_CURRENT_TIME);
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(toplevel)) != FALSE; }));
  std::vector<std::string> reached;
  for (int i = 0; i < 12 && FocusedName(toplevel) != "Close"; ++i) {
    Xdotool("key Tab");
    reached.push_back(FocusedName(toplevel));
  }
  ASSERT_EQ(FocusedName(toplevel), "Close") << ::testing::PrintToString(reached);
  EXPECT_EQ(std::find(reached.begin(), reached.end(), "Run"), reached.end());

  // Enter does nothing, Space presses the focused button.
  Xdotool("key Return");
  Pump(200);
  EXPECT_FALSE(platform::QuitRequested());
  Xdotool("key space");
  int code = 0;
  EXPECT_TRUE(PumpUntil([&] { return platform::QuitRequested(); }));
  EXPECT_TRUE(platform::TakeQuitRequest(code));
  EXPECT_EQ(code, 1);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<platform::Toolkit> toolkit = platform::gtk::CreateGtkToolkit(&argc, &argv);
  if (!toolkit) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  g_toolkit = toolkit.get();
  return RUN_ALL_TESTS();
}
