#include "common/error_log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace velquorn::error_log {

namespace {

struct Log {
  std::mutex mutex;
  Sink sink;  // empty: standard error
};

Log& the_log() {
  static Log log;
  return log;
}

}  // namespace

void write(std::string_view line) {
  Log& log = the_log();
  // Failures happen on several threads at once; each line is written whole.
  std::lock_guard lock(log.mutex);
  if (log.sink) {
    log.sink(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

Sink replace_sink(Sink sink) {
  Log& log = the_log();
  std::lock_guard lock(log.mutex);
  return std::exchange(log.sink, std::move(sink));
}

}  // namespace velquorn::error_log
