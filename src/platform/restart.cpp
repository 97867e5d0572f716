#include "platform/restart.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "common/file_io.h"

namespace velquorn::platform {

namespace {

struct RestartState {
  std::mutex mutex;
  std::function<void()> stopper;
  RestartHook hook;
  std::optional<int> port;
  std::string token;
};

// Never destroyed: the exit handler below reads it after static objects may already be gone.
RestartState& shared() {
  static auto* state = new RestartState;
  return *state;
}

std::atomic<bool> requested = false;
std::atomic<bool> cancelled = false;

std::string errno_message(int err) { return std::error_code(err, std::system_category()).message(); }

void exec_at_exit() {
  if (cancelled.load()) return;
  const AppError failed = exec_restart();
  std::fprintf(stderr, "Velquorn could not restart: %s\n", failed.message.c_str());
}

// The command line this process was started with, read back from the kernel.
std::optional<std::vector<std::string>> own_arguments() {
  auto cmdline = file_io::read_whole_file("/proc/self/cmdline");
  if (!cmdline) return std::nullopt;
  const std::string& raw = *cmdline;
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < raw.size()) {
    const std::size_t end = raw.find('\0', start);
    args.push_back(raw.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (args.empty()) return std::nullopt;
  return args;
}

bool is_token(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

void restart_program() {
  RestartHook hook;
  std::function<void()> stopper;
  {
    std::lock_guard g(shared().mutex);
    hook = shared().hook;
    stopper = shared().stopper;
  }
  if (hook) {
    hook();
    return;
  }
  // One restart per run: a second request must not send a second signal that could outlive the
  // front door's handling and end the restarted program. After a stop was asked for there is
  // nothing to restart into.
  if (cancelled.load() || requested.exchange(true)) return;
  std::atexit(exec_at_exit);
  if (stopper) stopper();
  else ::kill(::getpid(), SIGTERM);
}

bool restart_requested() { return requested.load() && !cancelled.load(); }

void cancel_restart() { cancelled.store(true); }

void set_run_stopper(std::function<void()> stop) {
  std::lock_guard g(shared().mutex);
  shared().stopper = std::move(stop);
}

void remember_serving_endpoint(int port, std::string token) {
  std::lock_guard g(shared().mutex);
  shared().port = port;
  shared().token = std::move(token);
}

std::optional<std::string> take_inherited_serve_token() {
  const char* value = std::getenv(kServeTokenVariable);
  if (!value) return std::nullopt;
  std::string token(value);
  ::unsetenv(kServeTokenVariable);
  if (!is_token(token)) return std::nullopt;
  return token;
}

std::vector<std::string> restart_arguments(const std::vector<std::string>& original,
                                           std::optional<int> port) {
  if (!port) return original;
  std::vector<std::string> args;
  for (std::size_t i = 0; i < original.size(); ++i) {
    const std::string& a = original[i];
    if (i > 0 && a == "--port") {
      ++i;  // and its value
      continue;
    }
    if (i > 0 && a.starts_with("--port=")) continue;
    args.push_back(a);
  }
  args.push_back("--port");
  args.push_back(std::to_string(*port));
  return args;
}

namespace {

// Runs `program` in place of this process with `args`, as a fresh start would find things: default
// signal handling, nothing blocked (a termination request still pending then ends this process
// instead of the new one), and no descriptor of this run left open in it. Returns only when that
// failed, with the errno.
int exec_fresh(const char* program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  std::fflush(nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execv(program, argv.data());
  return errno;
}

}  // namespace

AppError exec_restart() {
  auto original = own_arguments();
  if (!original) return AppError::other("the program's command line cannot be read");
  std::optional<int> port;
  std::string token;
  {
    std::lock_guard g(shared().mutex);
    port = shared().port;
    token = shared().token;
  }
  const std::vector<std::string> args = restart_arguments(*original, port);
  if (!token.empty() && ::setenv(kServeTokenVariable, token.c_str(), 1) != 0)
    return AppError::other(errno_message(errno));

  const int err = exec_fresh("/proc/self/exe", args);
  if (!token.empty()) ::unsetenv(kServeTokenVariable);
  return AppError::other(errno_message(err));
}

std::optional<std::filesystem::path> program_beside(std::string_view name) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  auto program = self.parent_path() / std::string(name);
  if (::access(program.c_str(), X_OK) != 0) return std::nullopt;
  return program;
}

AppError exec_beside(std::string_view name) {
  const auto program = program_beside(name);
  if (!program) return AppError::other(fmt::format("{} is not beside this program", name));
  auto args = own_arguments();
  if (!args) return AppError::other("the program's command line cannot be read");
  (*args)[0] = program->string();
  return AppError::other(errno_message(exec_fresh(program->c_str(), *args)));
}

RestartHook replace_restart_hook(RestartHook hook) {
  std::lock_guard g(shared().mutex);
  std::swap(shared().hook, hook);
  return hook;
}

}  // namespace velquorn::platform
