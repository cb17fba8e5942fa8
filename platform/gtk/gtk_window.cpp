#include "platform/gtk/gtk_window.h"

#include <gdk/gdkkeysyms.h>

#include "platform/draw_context.h"
#include "platform/quit_request.h"
#include "platform/skin_resources.h"
#include "platform/translation.h"

namespace platform {
namespace gtk {
namespace {

// The folder picker's size: well within a screen 800 pixels high, panels and
// title bar included.
constexpr int kPickerWidth = 720;
constexpr int kPickerHeight = 520;

}  // namespace

struct GtkDialogWindow::TimerSource {
  GtkDialogWindow* window;
  int id;
};

GtkDialogWindow::GtkDialogWindow(Toolkit& toolkit, const DialogTemplate& dialog, WindowHandler& handler)
    : toolkit_(toolkit), handler_(handler), width_(dialog.rect.width), height_(dialog.rect.height) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_widget_set_app_paintable(window_, TRUE);
  gtk_widget_add_events(window_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(window_, "button-press-event", G_CALLBACK(&OnButtonPress), this);
  g_signal_connect(window_, "button-release-event", G_CALLBACK(&OnButtonRelease), this);
  g_signal_connect(window_, "motion-notify-event", G_CALLBACK(&OnMotion), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(&OnKeyPress), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&OnDelete), this);
  // Asking for the focus before the window is mapped does nothing where no
  // window manager gives it later, and an inactive window shows no hover looks.
  g_signal_connect(window_, "map-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
                     gtk_window_present(GTK_WINDOW(widget));
                     return FALSE;
                   }),
                   nullptr);

  fixed_ = gtk_fixed_new();
  gtk_widget_set_size_request(fixed_, width_, height_);
  // Connected before GTK's own handler, which then draws the controls on top.
  g_signal_connect(fixed_, "draw", G_CALLBACK(&OnPaint), this);
  gtk_container_add(GTK_CONTAINER(window_), fixed_);
  gtk_widget_show(fixed_);

  // Without a window manager GTK would centre the window; it keeps its
  // template origin.
  gtk_window_move(GTK_WINDOW(window_), dialog.rect.x, dialog.rect.y);
  gtk_window_resize(GTK_WINDOW(window_), width_, height_);

  // In template order: the first control is painted first, so the frames lie
  // under the field and button placed on them.
  for (const ControlTemplate& control : dialog.controls) {
    controls_.push_back(std::make_unique<GtkControl>(*this, control));
  }
}

GtkDialogWindow::~GtkDialogWindow() {
  for (const auto& timer : timers_) g_source_remove(timer.second);
  timers_.clear();
  controls_.clear();
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

Control* GtkDialogWindow::GetControl(int id) {
  for (auto& control : controls_) {
    if (control->id() == id) return control.get();
  }
  return nullptr;
}

void GtkDialogWindow::SetTitle(const std::string& title) {
  OnUiThread(toolkit_, [&] { gtk_window_set_title(GTK_WINDOW(window_), title.c_str()); });
}

std::string GtkDialogWindow::GetTitle() const {
  return OnUiThread(toolkit_, [&]() -> std::string {
    const char* title = gtk_window_get_title(GTK_WINDOW(window_));
    return title != nullptr ? title : "";
  });
}

void GtkDialogWindow::SetIcon(int resourceId) {
  const std::string path = SkinResourcePath(resourceId);
  GdkPixbuf* icon = gdk_pixbuf_new_from_resource(path.c_str(), nullptr);
  if (icon == nullptr) return;
  gtk_window_set_icon(GTK_WINDOW(window_), icon);
  g_object_unref(icon);
}

void GtkDialogWindow::Resize(int width, int height) {
  OnUiThread(toolkit_, [&] {
    width_ = width;
    height_ = height;
    gtk_widget_set_size_request(fixed_, width, height);
    gtk_window_resize(GTK_WINDOW(window_), width, height);
  });
}

Rect GtkDialogWindow::GetRect() const {
  return OnUiThread(toolkit_, [&] {
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    return Rect{x, y, width_, height_};
  });
}

void GtkDialogWindow::MoveTo(Point origin) {
  OnUiThread(toolkit_, [&] { gtk_window_move(GTK_WINDOW(window_), origin.x, origin.y); });
}

void GtkDialogWindow::Show() {
  OnUiThread(toolkit_, [&] {
    gtk_widget_show(window_);
    gtk_window_present(GTK_WINDOW(window_));
  });
}

void GtkDialogWindow::Minimize() {
  OnUiThread(toolkit_, [&] { gtk_window_iconify(GTK_WINDOW(window_)); });
}

void GtkDialogWindow::Invalidate(const Rect& area, bool /*erase*/) {
  OnUiThread(toolkit_, [&] { gtk_widget_queue_draw_area(fixed_, area.x, area.y, area.width, area.height); });
}

void GtkDialogWindow::Update() {
  // GTK paints what was invalidated at its next frame, within milliseconds;
  // there is no painting outside the frame clock.
}

void GtkDialogWindow::SetCapture() {
  // The press on the background already holds GTK's implicit grab: the window
  // gets every move until the release, wherever the cursor goes.
}

void GtkDialogWindow::ReleaseCapture() {}

int GtkDialogWindow::StartTimer(int id, int milliseconds) {
  return OnUiThread(toolkit_, [&] {
    KillTimer(id);
    timers_[id] = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(milliseconds), &OnTimerTick,
                                     new TimerSource{this, id},
                                     [](gpointer source) { delete static_cast<TimerSource*>(source); });
    return id;
  });
}

void GtkDialogWindow::KillTimer(int id) {
  OnUiThread(toolkit_, [&] {
    const auto found = timers_.find(id);
    if (found == timers_.end()) return;
    g_source_remove(found->second);
    timers_.erase(found);
  });
}

bool GtkDialogWindow::PickFolder(const std::string& title, std::string& path) {
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      title.c_str(), GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, Translated("取消"),
      GTK_RESPONSE_CANCEL, Translated("确定"), GTK_RESPONSE_ACCEPT, nullptr);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  // At the folder typed, not the empty "Recent" view; a folder still to be
  // made opens at its parent, with the rest typed in for the player.
  if (!path.empty() && g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), path.c_str());
  } else if (!path.empty()) {
    gchar* parent = g_path_get_dirname(path.c_str());
    if (g_file_test(parent, G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), parent);
    }
    g_free(parent);
  }
  // Its own size (822 pixels high, or what it saved last) is taller than an
  // 800-pixel screen, and it sets it again as it maps: a bound holds.
  GdkGeometry bounds{};
  bounds.max_width = kPickerWidth;
  bounds.max_height = kPickerHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(chooser), nullptr, &bounds, GDK_HINT_MAX_SIZE);
  gtk_window_set_default_size(GTK_WINDOW(chooser), kPickerWidth, kPickerHeight);
  bool picked = false;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    // Only folders of the file system: a remote location has no path.
    if (char* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
      path = folder;
      g_free(folder);
      picked = true;
    }
  }
  gtk_widget_destroy(chooser);
  return picked;
}

int GtkDialogWindow::RunModal() {
  Show();
  int exitCode = 0;
  while (!TakeQuitRequest(exitCode)) g_main_context_iteration(nullptr, TRUE);
  gtk_widget_hide(window_);
  return exitCode;
}

gboolean GtkDialogWindow::OnPaint(GtkWidget* /*widget*/, cairo_t* cairo, gpointer data) {
  DrawContext context(cairo);
  static_cast<GtkDialogWindow*>(data)->handler_.OnPaint(context);
  return FALSE;
}

namespace {

// Mouse input is the dialog's only where it lands on its own surface: the
// background and the static controls, which take none of their own.
bool IsDialogSurface(GtkWidget* window, GdkEventAny* event) {
  return event->window == gtk_widget_get_window(window);
}

Point EventPoint(double x, double y) { return Point{static_cast<int>(x), static_cast<int>(y)}; }

}  // namespace

gboolean GtkDialogWindow::OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<GtkDialogWindow*>(data);
  if (!IsDialogSurface(widget, reinterpret_cast<GdkEventAny*>(event))) return FALSE;
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  self->handler_.OnLButtonDown(MouseFlags(event->state) | kMouseLeft, EventPoint(event->x, event->y));
  return TRUE;
}

gboolean GtkDialogWindow::OnButtonRelease(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<GtkDialogWindow*>(data);
  if (!IsDialogSurface(widget, reinterpret_cast<GdkEventAny*>(event))) return FALSE;
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  self->handler_.OnLButtonUp(MouseFlags(event->state) & ~kMouseLeft, EventPoint(event->x, event->y));
  return TRUE;
}

gboolean GtkDialogWindow::OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  auto* self = static_cast<GtkDialogWindow*>(data);
  if (!IsDialogSurface(widget, reinterpret_cast<GdkEventAny*>(event))) return FALSE;
  self->handler_.OnMouseMove(MouseFlags(event->state), EventPoint(event->x, event->y));
  return TRUE;
}

gboolean GtkDialogWindow::OnKeyPress(GtkWidget* /*widget*/, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<GtkDialogWindow*>(data);
  Key key = Key::kOther;
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter || event->keyval == GDK_KEY_ISO_Enter) {
    key = Key::kReturn;
  } else if (event->keyval == GDK_KEY_Escape) {
    key = Key::kEscape;
  }
  // Runs before the focused control (the page included) sees the key.
  return DispatchDialogKey(self->handler_, key) ? TRUE : FALSE;
}

gboolean GtkDialogWindow::OnDelete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer data) {
  // The window manager's close is the dialog's cancel command; it never
  // destroys the window.
  static_cast<GtkDialogWindow*>(data)->handler_.OnCommand(kCancelCommand);
  return TRUE;
}

gboolean GtkDialogWindow::OnTimerTick(gpointer data) {
  auto* source = static_cast<TimerSource*>(data);
  source->window->handler_.OnTimer(source->id);
  return G_SOURCE_CONTINUE;
}

}  // namespace gtk
}  // namespace platform
