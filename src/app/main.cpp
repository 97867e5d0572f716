// Velquorn's entry point.
//
//   velquorn                       the desktop window; without a display (or in a build without
//                                  GTK) the page is served on loopback instead
//   velquorn --serve [--port N]    the page and its commands over HTTP on 127.0.0.1 only
//   velquorn --version
//
// The window is a program of its own, `velquorn-window` beside this one, which this one becomes
// (by exec) when a display is named. GTK and WebKitGTK bring about two hundred shared libraries,
// some of which start threads of their own; this program loads none of them, so the server and
// `--version` start quickly, and no thread of theirs can take a stop signal meant for the server.
#include <fmt/format.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/app_config.h"
#include "app/commands.h"
#include "app/dispatcher.h"
#include "app/embedded_page.h"
#include "app/serve.h"
#include "app/setup.h"
#include "app/startup.h"
#include "commands/hosting/hosting_commands.h"
#include "platform/browser_files.h"
#include "platform/headless_platform.h"
#include "platform/restart.h"
#include "services/banking/register_rules.h"

namespace {

using namespace velquorn;

constexpr const char* kUsage =
    "usage: velquorn [--serve] [--port N] | --version | --help\n"
    "  (no option)   open Velquorn\n"
    "  --serve       serve Velquorn to a browser on this machine (http://127.0.0.1 only)\n"
    "  --port N      the port to serve on; 0, the default, picks a free one\n";

struct Options {
  bool serve = false;
  int port = 0;
};

int usage_error(const std::string& message) {
  std::fprintf(stderr, "velquorn: %s\n%s", message.c_str(), kUsage);
  return 2;
}

std::optional<int> parse_port(std::string_view text) {
  int port = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
    return std::nullopt;
  return port;
}

// How long requests in flight and running commands get to finish once a stop is asked for. A
// command that blocks (a read that never ends) must not keep the program running: past this, the
// process ends without waiting for it. That loses nothing that was acknowledged: every commit is
// durable when it is answered, and the database rolls back an unfinished transaction when it is
// next opened.
constexpr std::chrono::seconds kStopGrace{3};

// The one thread that receives the stop signals. The first stops the server and starts the
// grace period; a second signal, or the end of the grace period, ends the process at once.
class StopWatch {
 public:
  explicit StopWatch(const sigset_t& signals) : signals_(signals), thread_([this] { watch(); }) {}
  ~StopWatch() {
    finished_ = true;
    if (!signalled_) pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
  }
  // The server to stop on a signal, or none (it is about to be destroyed).
  void serve(app::LoopbackServer* server) {
    std::lock_guard g(mutex_);
    server_ = server;
    if (server_ && signalled_) server_->stop();
  }
  bool signalled() const { return signalled_; }

 private:
  void watch() {
    siginfo_t info{};
    if (sigwaitinfo(&signals_, &info) < 0 || finished_) return;
    if (from_outside(info)) platform::cancel_restart();
    signalled_ = true;
    {
      std::lock_guard g(mutex_);
      if (server_) server_->stop();
    }
    const auto until = std::chrono::steady_clock::now() + kStopGrace;
    while (!finished_) {
      const timespec slice{0, 50'000'000};
      if (sigtimedwait(&signals_, &info, &slice) > 0) {
        if (finished_) return;
        if (from_outside(info)) platform::cancel_restart();
        force_exit("a second stop signal");
      }
      if (std::chrono::steady_clock::now() >= until && !finished_)
        force_exit(fmt::format("a call still running after {} s", kStopGrace.count()));
    }
  }

  // A restart (switching company) ends its run by signalling this process; any other signal is
  // someone asking the program to stop, which outweighs a restart still winding down.
  static bool from_outside(const siginfo_t& info) {
    const bool sent_by_a_process = info.si_code == SI_USER || info.si_code == SI_TKILL;
    return !sent_by_a_process || info.si_pid != ::getpid();
  }

  [[noreturn]] static void force_exit(const std::string& why) {
    std::fprintf(stderr, "Velquorn stops at once (%s): committed work is kept.\n", why.c_str());
    std::fflush(stderr);
    // A restart (switching company) asked for is still made: its exit handler re-executes the
    // program before anything else of this one is torn down.
    if (platform::restart_requested()) std::exit(0);
    std::_Exit(0);
  }

  sigset_t signals_;
  std::mutex mutex_;
  app::LoopbackServer* server_ = nullptr;
  std::atomic<bool> signalled_ = false;
  std::atomic<bool> finished_ = false;
  std::thread thread_;
};

sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  return signals;
}

Result<std::shared_ptr<platform::BrowserFiles>> browser_files() {
  const auto base = platform::browser_files_base();
  if (!base)
    return fail(AppError::other(
        "neither XDG_RUNTIME_DIR nor XDG_CACHE_HOME nor HOME names a folder of this user"));
  return platform::BrowserFiles::open(*base);
}

// Serves until SIGINT, SIGTERM or SIGHUP, then shuts down in order: requests in flight and
// commands already running finish (within the grace period above), and the company database is
// closed cleanly. The stop signals are blocked already (main).
int serve(const Options& options) {
  const sigset_t signals = stop_signals();
  // A browser that closes a connection while an answer is being written must not end the program.
  signal(SIGPIPE, SIG_IGN);

  // Watches from the start: a stop during start-up (a long migration) ends the process too.
  StopWatch watch(signals);
  Status ran;
  {
    const app::StartupChoice choice = app::prepare_startup();
    // Files for the browser live in a folder of this run, removed when the run ends: made before
    // everything that writes there and dropped after it.
    const auto files = browser_files();
    if (!files)
      std::fprintf(stderr, "Velquorn: files cannot be handed to the browser: %s\n",
                   files.error().message.c_str());
    app::StateRegistry states;
    app::setup_app(states, choice.company_dir, choice.data_root);
    // No desktop here: files reach the person through the browser, as downloads or in a tab.
    states.manage<platform::Platform>(std::make_shared<platform::HeadlessPlatform>(
        platform::DataFolders{choice.data_root, choice.company_dir}, files));
    const app::CommandTable table = app::build_command_table();
    app::Dispatcher dispatcher(table, states);
    app::LoopbackServer server(dispatcher, app::embedded_page(), {},
                               files ? *files : nullptr);

    // After a restart (switching company) the same port and token: the page's cookie stays
    // valid, so an open page simply carries on with the new process.
    if (auto bound = server.bind(options.port, platform::take_inherited_serve_token()); !bound) {
      std::fprintf(stderr, "Velquorn cannot serve: %s\n", bound.error().to_string().c_str());
      return 1;
    }
    platform::remember_serving_endpoint(server.port(), server.token());
    std::printf("%s\n", app::serving_line(server.port(), server.token()).c_str());
    std::fflush(stdout);

    watch.serve(&server);
    ran = server.run();
    watch.serve(nullptr);
    // The host's threads end before the company database closes with the states.
    if (auto host = states.find<app::HostState>()) hosting_commands::end_hosting(*host);
  }
  if (!ran) {
    std::fprintf(stderr, "Velquorn stopped serving: %s\n", ran.error().to_string().c_str());
    return 1;
  }
  return 0;
}

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Hands the run over to the window's program when there is a display to show it on; returns only
// when the page is to be served instead, having said why.
void open_window_or_say_why_not() {
  if (!platform::program_beside(app::kWindowExecutableName)) {
    std::fprintf(stderr,
                 "Velquorn: this build has no desktop window; serving to a browser on this "
                 "machine instead. Open the address below.\n");
    return;
  }
  // The window's program sets the variable when it found no usable display and handed back.
  if ((is_set("DISPLAY") || is_set("WAYLAND_DISPLAY")) && !is_set(platform::kNoWindowVariable)) {
    const AppError failed = platform::exec_beside(app::kWindowExecutableName);
    std::fprintf(stderr, "Velquorn: the window could not be started (%s).\n",
                 failed.message.c_str());
  }
  std::fprintf(stderr,
               "Velquorn: no display is available for the window; serving to a browser on "
               "this machine instead. Open the address below.\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything can start a thread, so that every thread inherits the mask and a stop signal
  // reaches only the server's watcher. The exec into the window's program clears the mask again:
  // the window takes the signals through GLib.
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Before any company is opened: the rows kept beside a register are made by its rules.
  bank_register_service::use_register_rules();

  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--version") {
      std::printf("%s %s\n", std::string(app::kProductName).c_str(),
                  std::string(app::kVersion).c_str());
      return 0;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--serve") {
      options.serve = true;
    } else if (a == "--port" || a.starts_with("--port=")) {
      std::string_view value;
      if (a == "--port") {
        if (i + 1 >= argc) return usage_error("--port needs a number");
        value = argv[++i];
      } else {
        value = a.substr(7);
      }
      const auto port = parse_port(value);
      if (!port) return usage_error(fmt::format("{} is not a port (0 to 65535)", value));
      options.port = *port;
    } else {
      return usage_error(fmt::format("unknown option {}", a));
    }
  }
  if (!options.serve) open_window_or_say_why_not();
  return serve(options);
}
