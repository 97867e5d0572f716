#include "platform/gtk/desktop.h"

#include <glib-unix.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "common/product.h"
#include "platform/gtk/app_window.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/smoke.h"
#include "platform/restart.h"

namespace velquorn::platform::gtk {

namespace {

// The window while the main loop runs; touched on the main thread only.
AppWindow* g_window = nullptr;

gboolean close_window(gpointer) {
  if (g_window) g_window->close();
  return G_SOURCE_REMOVE;
}

// Signal watches stay in place until the run ends; a second signal finds the window closing.
gboolean close_window_on_signal(gpointer) {
  if (g_window) g_window->close();
  return G_SOURCE_CONTINUE;
}

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

bool open_display(int& argc, char**& argv) {
  if (!is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY")) return false;
  const std::string program(kExecutableName), product(kProductName);
  g_set_prgname(program.c_str());
  g_set_application_name(product.c_str());
  return gtk_init_check(&argc, &argv);
}

int run_desktop(const PageHostMaker& make_host, DataFolders folders) {
  const bool smoke = is_set("VELQUORN_SMOKE");
  GtkPlatform::Launcher launcher;
  if (smoke) {
    // The self-check reports what it would open instead of starting programs.
    launcher = [](const std::string& uri) -> Status {
      std::fprintf(stderr, "Velquorn smoke: would open %s\n", uri.c_str());
      std::fflush(stderr);
      return {};
    };
  }
  auto platform = std::make_shared<GtkPlatform>(folders, std::move(launcher));
  // A page that goes away while an answer is being written must not end the program.
  signal(SIGPIPE, SIG_IGN);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  int status = 0;
  {
    const std::unique_ptr<PageHost> host = make_host(platform);
    AppWindow window(
        *host, *platform, folders,
        {.closing = [&] { platform->shut_down(); }, .destroyed = [&] { g_main_loop_quit(loop); }});
    g_window = &window;
    // A restart, or a request to stop, closes the window the way the person would, so its state
    // is kept and every call in flight is answered.
    set_run_stopper([] { g_idle_add(close_window, nullptr); });
    const guint signal_sources[] = {g_unix_signal_add(SIGTERM, close_window_on_signal, nullptr),
                                    g_unix_signal_add(SIGINT, close_window_on_signal, nullptr),
                                    g_unix_signal_add(SIGHUP, close_window_on_signal, nullptr)};

    std::optional<SmokeCheck> check;
    if (smoke) {
      check.emplace(window, [&](int s) {
        status = s;
        window.close();
      });
      window.on_page_loaded([&] { check->page_loaded(); });
    }

    window.show();
    g_main_loop_run(loop);

    // The run is ending anyway; a restart asked for from here on happens when it has ended.
    set_run_stopper([] {});
    for (guint id : signal_sources) g_source_remove(id);
    g_window = nullptr;
    platform->shut_down();
    check.reset();
  }
  // The page's host is gone, so every worker has finished; answers they queued for a page that
  // has closed are released here.
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  g_main_loop_unref(loop);
  return status;
}

}  // namespace velquorn::platform::gtk
