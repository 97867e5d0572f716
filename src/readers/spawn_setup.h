#pragma once
// What a child started with posix_spawn gets: the descriptors it is given (and none of this
// program's others, close-on-exec or not), and every signal at its default with none blocked. The
// program blocks the stop signals in its threads and ignores some others; a child that kept that
// could be neither killed by them nor ended by a broken pipe.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

namespace velquorn::spawn_setup {

class SpawnSetup {
 public:
  SpawnSetup() {
    ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    ok_ = ::posix_spawnattr_init(&attributes_) == 0 && ok_;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ok_ = ok_ && ::posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
          ::posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
          ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // The child's descriptor `target` is this program's `fd`.
  SpawnSetup& give(int fd, int target) {
    ok_ = ok_ && ::posix_spawn_file_actions_adddup2(&actions_, fd, target) == 0;
    return *this;
  }
  // The child's descriptor `target` is `path` opened with `flags`.
  SpawnSetup& open(int target, const char* path, int flags) {
    ok_ = ok_ && ::posix_spawn_file_actions_addopen(&actions_, target, path, flags, 0) == 0;
    return *this;
  }
  // Nothing above standard error reaches the child. Call last.
  SpawnSetup& close_the_rest() {
    ok_ = ok_ && ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) == 0;
    return *this;
  }

  bool ok() const { return ok_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  bool ok_ = false;
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace velquorn::spawn_setup
