#pragma once
// Giving memory back to the system after large work. Each thread that allocates gets an allocator
// arena of its own, and a freed block stays in its arena for the next allocation: after a big
// report or a whole list, the server would keep the high-water mark of every worker for good.
// The arenas are limited to a few, and after a call that was large (much work of its own, or a
// long reply) the free pages of every arena are handed back, a moment later, once the reply has been written
// and freed by the thread that sent it.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace velquorn::app {

// The allocator's rules for this program, set once before the workers start (and by the
// benchmarks that time work the way the program does it): a few arenas, and no return of memory
// by the allocator itself in the middle of a call. Freed memory stays mapped while a call runs, so
// a large piece of work does not fault the same pages in again and again; what a large call leaves
// free is handed back after it, below.
void set_allocator_policy();

class MemoryReturn {
 public:
  // A call that worked this long or answered this many bytes is large.
  static constexpr std::chrono::milliseconds kLargeCall{50};
  static constexpr std::size_t kLargeReply = 1u << 20;

  // Whether a call with this much work of its own and this long a reply is large.
  static bool large(std::chrono::steady_clock::duration worked, std::size_t reply_bytes) {
    return worked >= kLargeCall || reply_bytes >= kLargeReply;
  }

  // Sets the allocator's rules (before the workers start) and starts the thread that returns memory.
  MemoryReturn();
  ~MemoryReturn();
  MemoryReturn(const MemoryReturn&) = delete;
  MemoryReturn& operator=(const MemoryReturn&) = delete;

  // After each call: asks for a return when the call was large. `worked` is the call's own work
  // (clock::thread_work_time() across it), not the time it spent waiting.
  void after_call(std::chrono::steady_clock::duration worked, std::size_t reply_bytes);
  // How many times free memory has been handed back (for tests).
  std::size_t returns() const;

 private:
  void loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool wanted_ = false;
  bool stopping_ = false;
  std::size_t returns_ = 0;
  std::thread thread_;
};

}  // namespace velquorn::app
