/*
 * Turns one entry of a dialog template into a GTK widget at a fixed pixel position and carries
 * events back from it. GTK's signals arrive at static functions that recover the control from
 * their data pointer; commands and edits then go to the window's handler, painting and mouse
 * events to the control's own handler, which may be null. Calls wrapped in OnUiThread may come
 * from other threads. SetBitmap, SetFont, SetTextLimit and IsPointOver touch GTK directly, so they
 * belong on the UI thread.
 */
#include <cstdio>

#include <gdk/gdkkeysyms.h>

#include "platform/draw_context.h"
#include "platform/gtk/gtk_web_view.h"
#include "platform/gtk/gtk_window.h"

namespace platform {
namespace gtk {
namespace {

// Ends with a semicolon so that ApplyStyle can append further declarations: red 255, green 128,
// blue 0 gives "color: rgb(255,128,0);". Three ints of full length still fit the buffer.
std::string CssColor(const ControlColors& colors) {
  char text[64];
  std::snprintf(text, sizeof(text), "color: rgb(%d,%d,%d);", colors.red, colors.green, colors.blue);
  return text;
}

// What a screen reader says of a control GTK knows only as a drawing area.
void DescribeForAssistiveTools(GtkWidget* widget, AtkRole role, const char* name) {
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  atk_object_set_role(accessible, role);
  atk_object_set_name(accessible, name);
}

// Controls GTK already describes (field, label, page) keep their role; they
// get the template's name, as their text is the content, not what they are.
void NameForAssistiveTools(GtkWidget* widget, const char* name) {
  // Without a name in the template, the accessible object stays as GTK made it.
  if (name != nullptr) atk_object_set_name(gtk_widget_get_accessible(widget), name);
}

}  // namespace

unsigned MouseFlags(guint state) {
  unsigned flags = 0;
  if (state & GDK_BUTTON1_MASK) flags |= kMouseLeft;
  // GDK counts the buttons from left to right, so button 3 is the right one and button 2 the
  // middle one.
  if (state & GDK_BUTTON3_MASK) flags |= kMouseRight;
  if (state & GDK_BUTTON2_MASK) flags |= kMouseMiddle;
  if (state & GDK_SHIFT_MASK) flags |= kMouseShift;
  if (state & GDK_CONTROL_MASK) flags |= kMouseControl;
  return flags;
}

// The window's fixed container and its handler must be ready before a control is built: the widget
// is put into the one, and for labels and edits ApplyStyle asks the other for colors before the
// constructor returns.
GtkControl::GtkControl(GtkDialogWindow& window, const ControlTemplate& from)
    : window_(window), id_(from.id), kind_(from.kind), rect_(from.rect) {
  switch (kind_) {
    case ControlKind::kButton:
      widget_ = gtk_drawing_area_new();
      // A drawing area selects no mouse input by itself; without these masks the signals connected
      // below would not arrive.
      gtk_widget_add_events(widget_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                         GDK_BUTTON_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK);
      g_signal_connect(widget_, "button-press-event", G_CALLBACK(&OnButtonPress), this);
      g_signal_connect(widget_, "button-release-event", G_CALLBACK(&OnButtonRelease), this);
      g_signal_connect(widget_, "motion-notify-event", G_CALLBACK(&OnMotion), this);
      g_signal_connect(widget_, "leave-notify-event", G_CALLBACK(&OnLeave), this);
      g_signal_connect(widget_, "draw", G_CALLBACK(&OnDraw), this);
      // A drawing area has no text, so the widget's name holds the button's; GetText reads it back
      // from there.
      gtk_widget_set_name(widget_, from.text);
      // Reachable without the mouse: Tab brings the focus, Space presses it.
      gtk_widget_set_can_focus(widget_, TRUE);
      gtk_widget_add_events(widget_, GDK_KEY_PRESS_MASK | GDK_FOCUS_CHANGE_MASK);
      g_signal_connect(widget_, "key-press-event", G_CALLBACK(&OnKeyPress), this);
      DescribeForAssistiveTools(widget_, ATK_ROLE_PUSH_BUTTON, from.text);
      break;
    case ControlKind::kPicture:
    case ControlKind::kBitmapStatic:
      // No input of their own: the dialog gets the mouse over them.
      widget_ = gtk_drawing_area_new();
      g_signal_connect(widget_, "draw", G_CALLBACK(&OnDraw), this);
      // The owner-drawn picture is the progress bar; a bitmap is artwork only.
      if (kind_ == ControlKind::kPicture) {
        DescribeForAssistiveTools(widget_, ATK_ROLE_PROGRESS_BAR,
                                  from.accessibleName != nullptr ? from.accessibleName : "progress");
      } else {
        DescribeForAssistiveTools(widget_, ATK_ROLE_IMAGE, "picture");
      }
      break;
    case ControlKind::kLabel:
      widget_ = gtk_label_new(from.text);
      gtk_label_set_xalign(GTK_LABEL(widget_), 0.0f);
      // What does not fit gives way at the start: the window fits a long
      // output path by keeping its end, where the file's name is.
      gtk_label_set_ellipsize(GTK_LABEL(widget_), PANGO_ELLIPSIZE_START);
      // The changing text stays readable as the label's text.
      NameForAssistiveTools(widget_, from.accessibleName);
      break;
    case ControlKind::kEdit:
      widget_ = gtk_entry_new();
      // An entry otherwise asks for room for many characters, which would override a narrower
      // width from the template.
      gtk_entry_set_width_chars(GTK_ENTRY(widget_), 1);
      gtk_entry_set_has_frame(GTK_ENTRY(widget_), FALSE);
      g_signal_connect(widget_, "changed", G_CALLBACK(&OnChanged), this);
      NameForAssistiveTools(widget_, from.accessibleName);
      break;
    case ControlKind::kWebView: {
      // The callback keeps the window and asks it for its handler only when a page wants a new
      // window.
      GtkDialogWindow* owner = &window_;
      widget_ = CreateWebView([owner](const std::string& address) { owner->handler().OnNewWindow(address); });
      NameForAssistiveTools(widget_, from.accessibleName);
      break;
    }
  }
  // A new widget has a floating reference. Sinking it makes this control an owner, so widget_
  // stays valid after the container lets go, until the destructor gives the reference up.
  g_object_ref_sink(widget_);
  gtk_fixed_put(GTK_FIXED(window_.fixed()), widget_, rect_.x, rect_.y);
  gtk_widget_set_size_request(widget_, rect_.width, rect_.height);
  // Comes after the template's size is requested, because the bitmap's own size replaces it.
  if (kind_ == ControlKind::kBitmapStatic && from.bitmapId != 0) SetBitmap(from.bitmapId);
  ApplyStyle();
  gtk_widget_show(widget_);
}

GtkControl::~GtkControl() {
  // Null for kinds that ApplyStyle turns away, as they never get a provider.
  if (css_ != nullptr) g_object_unref(css_);
  g_object_unref(widget_);
}

// Builds the whole style anew on each call, from the handler's colors and the font last set. A
// transparent label with red text and no font gets "label {background: transparent;
// background-image: none;color: rgb(255,0,0);}".
void GtkControl::ApplyStyle() {
  if (kind_ != ControlKind::kLabel && kind_ != ControlKind::kEdit) return;
  const ControlColors colors = window_.handler().OnCtlColor(*this);
  std::string css = kind_ == ControlKind::kLabel ? "label {" : "entry {";
  if (kind_ == ControlKind::kEdit) {
    // Exactly as high as placed: no theme padding, border or minimum height.
    css += "min-height: 0; padding: 0 4px; border-style: none; box-shadow: none; outline: none;";
  }
  if (colors.transparent) css += "background: transparent; background-image: none;";
  if (colors.hasTextColor) css += CssColor(colors);
  if (!fontFace_.empty()) {
    char font[256];
    std::snprintf(font, sizeof(font),
                  "font-family: \"%s\", \"SimSun\", \"WenQuanYi Micro Hei\", sans-serif; font-size: %.1fpt;",
                  fontFace_.c_str(), fontSize_ / 10.0);
    css += font;
  }
  css += "}";
  // One provider serves the control for life and is attached to this widget's style context alone,
  // so siblings keep their look. Loading into it again replaces the earlier style instead of
  // adding to it.
  if (css_ == nullptr) {
    css_ = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget_), GTK_STYLE_PROVIDER(css_),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_css_provider_load_from_data(css_, css.c_str(), -1, nullptr);
}

void GtkControl::SetHandler(ControlHandler* handler) { handler_ = handler; }

// Kinds without text ignore the call. On an edit, a changed text emits "changed", so the window's
// OnEditChange runs for text set by the program as well as for typing.
void GtkControl::SetText(const std::string& text) {
  OnUiThread(window_.toolkit(), [&] {
    if (kind_ == ControlKind::kLabel) gtk_label_set_text(GTK_LABEL(widget_), text.c_str());
    if (kind_ == ControlKind::kEdit) gtk_entry_set_text(GTK_ENTRY(widget_), text.c_str());
    if (kind_ == ControlKind::kButton) {
      gtk_widget_set_name(widget_, text.c_str());
      atk_object_set_name(gtk_widget_get_accessible(widget_), text.c_str());
    }
  });
}

std::string GtkControl::GetText() const {
  // The string is copied while still on the UI thread: GTK's pointer belongs to the widget and may
  // not outlive its next text change.
  return OnUiThread(window_.toolkit(), [&]() -> std::string {
    if (kind_ == ControlKind::kLabel) return gtk_label_get_text(GTK_LABEL(widget_));
    if (kind_ == ControlKind::kEdit) return gtk_entry_get_text(GTK_ENTRY(widget_));
    if (kind_ == ControlKind::kButton) return gtk_widget_get_name(widget_);
    return std::string();
  });
}

void GtkControl::Show(bool visible) {
  OnUiThread(window_.toolkit(), [&] { gtk_widget_set_visible(widget_, visible); });
}

bool GtkControl::IsVisible() const {
  // The widget's own flag: it can be true while the window around it is hidden.
  return OnUiThread(window_.toolkit(), [&]() -> bool { return gtk_widget_get_visible(widget_); });
}

void GtkControl::Enable(bool enabled) {
  OnUiThread(window_.toolkit(), [&] { gtk_widget_set_sensitive(widget_, enabled); });
}

bool GtkControl::IsEnabled() const {
  // Likewise the widget's own flag, whereas OnKeyPress asks for the effective state, which counts
  // the parents too.
  return OnUiThread(window_.toolkit(), [&]() -> bool { return gtk_widget_get_sensitive(widget_); });
}

void GtkControl::Invalidate(bool /*erase*/) {
  // GTK always repaints the parent's background first.
  OnUiThread(window_.toolkit(), [&] { gtk_widget_queue_draw(widget_); });
}

void GtkControl::SetRect(const Rect& rect) {
  // rect_ is written here on the UI thread, where GetRect also reads it, so it needs no lock.
  OnUiThread(window_.toolkit(), [&] {
    rect_ = rect;
    gtk_fixed_move(GTK_FIXED(window_.fixed()), widget_, rect.x, rect.y);
    gtk_widget_set_size_request(widget_, rect.width, rect.height);
  });
}

void GtkControl::MoveTo(Point origin) {
  OnUiThread(window_.toolkit(), [&] {
    rect_.x = origin.x;
    rect_.y = origin.y;
    gtk_fixed_move(GTK_FIXED(window_.fixed()), widget_, origin.x, origin.y);
  });
}

Rect GtkControl::GetRect() const {
  return OnUiThread(window_.toolkit(), [&] { return rect_; });
}

// The control takes the bitmap's size and keeps its position: a 100 by 20 control given a 120 by
// 30 bitmap becomes 120 by 30. OnDraw paints this bitmap only for kBitmapStatic.
void GtkControl::SetBitmap(int resourceId) {
  bitmap_.Load(resourceId);
  rect_.width = bitmap_.width();
  rect_.height = bitmap_.height();
  gtk_widget_set_size_request(widget_, rect_.width, rect_.height);
  gtk_widget_queue_draw(widget_);
}

// Remembered for any kind but enforced only by an edit. GTK counts characters, not bytes, takes 0
// as no limit, and cuts text that is already longer.
void GtkControl::SetTextLimit(int characters) {
  textLimit_ = characters;
  if (kind_ == ControlKind::kEdit) gtk_entry_set_max_length(GTK_ENTRY(widget_), characters);
}

int GtkControl::TextLimit() const { return textLimit_; }

// The size is in tenths of a point, so 105 means 10.5 points. For kinds other than label and edit
// the values are stored without effect.
void GtkControl::SetFont(const std::string& face, int tenthsOfPoint) {
  fontFace_ = face;
  fontSize_ = tenthsOfPoint;
  ApplyStyle();
}

void GtkControl::Navigate(const std::string& address) {
  OnUiThread(window_.toolkit(), [&] {
    if (kind_ == ControlKind::kWebView) LoadAddress(widget_, address);
  });
}

// `point` is relative to the control's top left corner, hence the rectangle at 0, 0 and not at the
// allocation's own position, which is relative to the parent. An unmapped widget is under no
// point.
bool GtkControl::IsPointOver(Point point) const {
  if (!gtk_widget_get_mapped(widget_)) return false;
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget_, &allocation);
  return Rect{0, 0, allocation.width, allocation.height}.Contains(point);
}

bool GtkControl::IsOwnerActive() const { return gtk_window_is_active(GTK_WINDOW(window_.window())); }

// Good for one leave: OnLeave clears the request, so a handler that wants the next one must ask
// again.
void GtkControl::TrackMouseLeave() { leaveRequested_ = true; }

gboolean GtkControl::OnDraw(GtkWidget* widget, cairo_t* cairo, gpointer data) {
  auto* self = static_cast<GtkControl*>(data);
  // The cairo context has its origin at the widget's corner, so the item starts at 0, 0 whatever
  // the position in the window.
  const Rect item{0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
  DrawContext context(cairo);
  if (self->kind_ == ControlKind::kBitmapStatic) {
    context.Blit(self->bitmap_, item);
  } else if (self->handler_ != nullptr) {
    self->handler_->OnDraw(context, item);
  }
  // The artwork has no focused look of its own: the theme's ring marks it.
  if (gtk_widget_has_visible_focus(widget)) {
    gtk_render_focus(gtk_widget_get_style_context(widget), cairo, 0, 0, item.width, item.height);
  }
  return FALSE;
}

gboolean GtkControl::OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<GtkControl*>(data);
  // Enter is the dialog's (it ignores it) and never reaches a control.
  if (event->keyval != GDK_KEY_space && event->keyval != GDK_KEY_KP_Space) return FALSE;
  if (!gtk_widget_is_sensitive(widget)) return TRUE;
  // May end the window's life as a click does; the control stays until then.
  self->window_.handler().OnCommand(self->id_);
  return TRUE;
}

gboolean GtkControl::OnButtonPress(GtkWidget* /*widget*/, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<GtkControl*>(data);
  // GDK reports a double click as an extra event after the second plain press; dropping it gives
  // the handler one OnLButtonDown for each press. TRUE keeps the event from reaching the dialog.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return TRUE;
  // The button's own handling: it keeps the mouse (GTK's implicit grab) and
  // remembers the press for its click.
  self->pressed_ = true;
  const Point point{static_cast<int>(event->x), static_cast<int>(event->y)};
  // GDK's state is that from just before the event, so the button now going down has to be added.
  if (self->handler_ != nullptr) self->handler_->OnLButtonDown(MouseFlags(event->state) | kMouseLeft, point);
  return TRUE;
}

gboolean GtkControl::OnButtonRelease(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<GtkControl*>(data);
  if (event->button != GDK_BUTTON_PRIMARY) return TRUE;
  const Point point{static_cast<int>(event->x), static_cast<int>(event->y)};
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  // A click needs both press and release on the button, so dragging off before letting go cancels
  // it. On a button 80 wide, a release at x 79 counts and one at 80 does not.
  const bool clicked = self->pressed_ && Rect{0, 0, allocation.width, allocation.height}.Contains(point);
  self->pressed_ = false;
  // The click may end the window's life (it only posts the quit request), so
  // the control is still there for its own handler afterwards.
  if (clicked) self->window_.handler().OnCommand(self->id_);
  // The state from before the release still shows the left button as down, so it is taken out.
  if (self->handler_ != nullptr) self->handler_->OnLButtonUp(MouseFlags(event->state) & ~kMouseLeft, point);
  return TRUE;
}

gboolean GtkControl::OnMotion(GtkWidget* /*widget*/, GdkEventMotion* event, gpointer data) {
  auto* self = static_cast<GtkControl*>(data);
  const Point point{static_cast<int>(event->x), static_cast<int>(event->y)};
  if (self->handler_ != nullptr) self->handler_->OnMouseMove(MouseFlags(event->state), point);
  return TRUE;
}

gboolean GtkControl::OnLeave(GtkWidget* /*widget*/, GdkEventCrossing* /*event*/, gpointer data) {
  auto* self = static_cast<GtkControl*>(data);
  if (!self->leaveRequested_) return TRUE;
  // Cleared before the call, so that a request made inside OnMouseLeave is kept.
  self->leaveRequested_ = false;
  if (self->handler_ != nullptr) self->handler_->OnMouseLeave();
  return TRUE;
}

void GtkControl::OnChanged(GtkEditable* /*editable*/, gpointer data) {
  auto* self = static_cast<GtkControl*>(data);
  self->window_.handler().OnEditChange(self->id_);
}

}  // namespace gtk
}  // namespace platform
