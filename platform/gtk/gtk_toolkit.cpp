/*
 * Implements the toolkit on GTK: the thread that constructs it is the UI thread, and work from
 * other threads is handed to GLib's default main context. The caller blocks until its call has
 * run, so it must hold no lock that the UI thread may be waiting for. Message boxes take the same
 * path.
 */
#include "platform/gtk/gtk_toolkit.h"

#include <gtk/gtk.h>

#include <future>
#include <thread>

#include "platform/gtk/gtk_window.h"
#include "platform/message_box.h"

namespace platform {
namespace gtk {
namespace {

// The modal box: warning icon, the program's name as title, one OK button.
void ShowMessageDialog(const std::string& text) {
  // The text goes through "%s" so that a percent sign in it is shown as it is.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
                                             "%s", text.c_str());
  const char* name = g_get_prgname();
  gtk_window_set_title(GTK_WINDOW(dialog), name != nullptr ? name : "orvane-downloader");
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

class GtkToolkit : public Toolkit {
 public:
  GtkToolkit() : uiThread_(std::this_thread::get_id()) {
    previousHandler_ = SetMessageHandler([this](const std::string& text) {
      RunOnUiThread([&] { ShowMessageDialog(text); });
    });
  }
  // The installed handler captures this object, so it must be replaced before the object goes.
  ~GtkToolkit() override { SetMessageHandler(previousHandler_); }

  std::unique_ptr<Window> CreateDialogWindow(const DialogTemplate& dialog, WindowHandler& handler) override {
    return std::make_unique<GtkDialogWindow>(*this, dialog, handler);
  }

  void RunOnUiThread(const std::function<void()>& call) override {
    // Run directly, since waiting here for a queued call would block the very thread that has to
    // run it.
    if (OnUiThread()) {
      call();
      return;
    }
    std::packaged_task<void()> task(call);
    std::future<void> done = task.get_future();
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          (*static_cast<std::packaged_task<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        &task);
    // The task lives on this stack until the UI thread has run it.
    done.wait();
  }

  bool OnUiThread() const override { return std::this_thread::get_id() == uiThread_; }

  void Wake() override { g_main_context_wakeup(nullptr); }

 private:
  std::thread::id uiThread_;
  MessageHandler previousHandler_;
};

}  // namespace

std::unique_ptr<Toolkit> CreateGtkToolkit(int* argc, char*** argv) {
  // Unlike gtk_init, this returns false without a display instead of ending the process.
  if (!gtk_init_check(argc, argv)) return nullptr;
  return std::make_unique<GtkToolkit>();
}

}  // namespace gtk
}  // namespace platform
