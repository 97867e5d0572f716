#pragma once
// The desktop's platform: GTK's native file dialogs over the calling window, WebKit's print
// operation, and GIO's default handlers for files and addresses.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace velquorn::platform::gtk {

// A window as the platform needs it: its GTK window and its web view.
class NativeWindow : public Window {
 public:
  virtual GtkWindow* gtk_window() const = 0;
  virtual WebKitWebView* web_view() const = 0;
};

class GtkPlatform final : public Platform {
 public:
  // Opens a URI ("file:///…", "https://…") with its default program; the error is the desktop's
  // own text.
  using Launcher = std::function<Status(const std::string& uri)>;

  // Constructed on the thread that runs GTK's main loop. Without a launcher, GIO's default
  // handlers are used.
  explicit GtkPlatform(DataFolders folders, Launcher launcher = {});
  ~GtkPlatform() override;

  std::vector<std::string> run_dialog(const DialogRequest& request, Window* owner) override;
  Status print_page(Window* window) override;
  Status open_path(const std::filesystem::path& path) override;

  // On the main thread, when the window is going away: every open dialog is closed and answers
  // "cancelled", and later requests are answered at once without showing anything, so no worker
  // waits for a window that no longer exists.
  void shut_down();

  struct DialogJob;

 protected:
  Status launch_address(std::string_view address) override;

 private:
  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  // On the main thread: creates and shows the dialog; the job is answered when it closes.
  void show(const std::shared_ptr<DialogJob>& job);
  void forget(const DialogJob* job);

  std::thread::id main_thread_;
  Launcher launcher_;
  std::mutex mutex_;
  bool closing_ = false;
  std::vector<std::shared_ptr<DialogJob>> jobs_;  // dialogs requested and not yet answered
};

}  // namespace velquorn::platform::gtk
