#include "app/memory_return.h"

#include <malloc.h>

namespace velquorn::app {

namespace {
// Two arenas keep the workers from waiting on one lock for every allocation while bounding what
// stays reserved; the commands themselves take turns on the one database connection.
constexpr int kArenas = 2;
// Blocks this large still get their own mapping (the allocator's largest setting for it), so a
// long reply's text is unmapped as soon as it is freed; everything smaller comes from the arenas.
constexpr int kOwnMappingFrom = 32 << 20;
// The allocator would otherwise unmap the top of an arena whenever that much lay free there:
// only far past any one call's working set.
constexpr int kAllocatorTrimsPast = 512 << 20;
// Long enough for the thread that sends a reply to have written and freed it.
constexpr std::chrono::milliseconds kSettle{100};
}  // namespace

void set_allocator_policy() {
  mallopt(M_ARENA_MAX, kArenas);
  mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
  mallopt(M_TRIM_THRESHOLD, kAllocatorTrimsPast);
}

MemoryReturn::MemoryReturn() {
  set_allocator_policy();
  thread_ = std::thread([this] { loop(); });
}

MemoryReturn::~MemoryReturn() {
  {
    std::lock_guard g(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void MemoryReturn::after_call(std::chrono::steady_clock::duration worked, std::size_t reply_bytes) {
  if (!large(worked, reply_bytes)) return;
  {
    std::lock_guard g(mutex_);
    wanted_ = true;
  }
  wake_.notify_one();
}

std::size_t MemoryReturn::returns() const {
  std::lock_guard g(mutex_);
  return returns_;
}

void MemoryReturn::loop() {
  std::unique_lock g(mutex_);
  for (;;) {
    wake_.wait(g, [this] { return wanted_ || stopping_; });
    if (stopping_) return;
    // Calls that end close together are returned for once.
    wake_.wait_for(g, kSettle, [this] { return stopping_; });
    if (stopping_) return;
    wanted_ = false;
    g.unlock();
    malloc_trim(0);
    g.lock();
    ++returns_;
  }
}

}  // namespace velquorn::app
