#pragma once
// A private X server (Xvfb) for the window's tests, on a display number it picks itself, stopped
// when the object goes. Also the small process helpers those tests share.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace velquorn::test {

// The program `name` found on $PATH, or none.
std::optional<std::filesystem::path> find_program(const char* name);

// Waits for the child to end, up to `limit`, and kills it when it does not. Its exit status
// (128 + signal when killed by one), or -1 when it had to be killed here.
int wait_for_child(pid_t pid, std::chrono::seconds limit);

class XServer {
 public:
  // Starts Xvfb with one 1920 × 1080 screen; display() is empty when it did not start.
  explicit XServer(const std::filesystem::path& xvfb);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace velquorn::test
