#pragma once
// The window's self-check (VELQUORN_SMOKE=1, see desktop.h): once the page has loaded it reports
// the window's geometry, calls commands through the page's own bridge, tries to leave the page,
// optionally writes a snapshot, and then ends the run.
#include <functional>
#include <string>

#include "platform/gtk/app_window.h"

namespace velquorn::platform::gtk {

class SmokeCheck {
 public:
  // `finish` ends the run with the given exit status.
  SmokeCheck(AppWindow& window, std::function<void(int status)> finish);
  ~SmokeCheck();
  SmokeCheck(const SmokeCheck&) = delete;
  SmokeCheck& operator=(const SmokeCheck&) = delete;

  void page_loaded();

 private:
  void report_ready();
  void run_script();
  void script_done(GAsyncResult* result);
  void take_snapshot();
  void snapshot_done(GAsyncResult* result);
  void end(int status);

  AppWindow& window_;
  std::function<void(int)> finish_;
  std::string snapshot_path_;
  GCancellable* cancellable_ = nullptr;
  guint watchdog_ = 0;
  bool started_ = false;
  bool ended_ = false;
};

}  // namespace velquorn::platform::gtk
