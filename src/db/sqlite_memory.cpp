#include "db/sqlite_memory.h"

#include <sqlite3.h>

#if defined(__SANITIZE_ADDRESS__)

#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

// The test build compiles without optimisation, which made these few lines, called for every
// block SQLite takes, cost more than the sanitizer's own allocator had. A loop that clears a
// block is kept a loop: as a call to memset the sanitizer would check the whole block first.
#pragma GCC push_options
#pragma GCC optimize("O2", "no-tree-loop-distribute-patterns")

namespace velquorn::db {

namespace {

// Blocks of up to kLargestPooled bytes, in size classes kClassStep bytes apart, are kept when
// SQLite frees them and handed out again from then on; larger ones (page buffers, whole caches)
// come and go through the sanitizer's malloc with every check it gives. Every block is one of
// the sanitizer's own, so the leak check finds one SQLite handed out and nobody gave back as it
// finds any other (its stack is that of the block's first use). A block freed here is poisoned
// at once, so any touch of it before it is handed out again is reported as the sanitizer reports
// any other; the bytes past a block's size stay poisoned while it is in use, so reading or
// writing past its end is reported too. The last kHeldBack blocks a thread freed in each class
// wait before they are handed out again (a use shortly after a free keeps being caught), and so
// few that they are still in the cache when they are.
constexpr std::size_t kClassStep = 16;
constexpr std::size_t kLargestPooled = 4096;
constexpr std::size_t kClassCount = kLargestPooled / kClassStep;
constexpr std::size_t kTakenFromDepot = 64;
constexpr std::size_t kHeldBack = 16;
constexpr std::uint32_t kNotPooled = 0xffffffffu;

// Before every block, touched by nothing but this file. Never poisoned: the free lists run through
// it, and the leak check follows no pointer it finds in poisoned memory.
struct Header {
  std::uint32_t size_class;  // kNotPooled for a block of the sanitizer's own malloc
  std::uint32_t size;        // what SQLite may use: its request rounded up to 8, as it expects
  Header* next;              // while free: the next free block of its class
};
static_assert(sizeof(Header) == 16, "keeps every block 16-byte aligned");

[[gnu::no_sanitize("address", "undefined")]] constexpr std::size_t class_bytes(std::size_t c) { return (c + 1) * kClassStep; }
[[gnu::no_sanitize("address", "undefined")]] constexpr std::size_t round8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

[[gnu::no_sanitize("address", "undefined")]] void* payload(Header* h) { return h + 1; }
[[gnu::no_sanitize("address", "undefined")]] Header* header_of(void* p) { return static_cast<Header*>(p) - 1; }

// What threads leave behind when they end, and where a thread without blocks of a class looks
// before it asks for a new one.
struct Depot {
  std::mutex mutex;
  Header* free[kClassCount] = {};
};
Depot& depot() {
  static Depot* d = new Depot();  // outlives every thread and static destructor that frees
  return *d;
}

struct ThreadBlocks {
  Header* free[kClassCount];
  Header* held[kClassCount][kHeldBack];
  std::uint8_t next_held[kClassCount];
  bool gone;  // the thread is ending: blocks freed now go to the depot
};
thread_local ThreadBlocks own_blocks{};

[[gnu::no_sanitize("address", "undefined")]] void push(Header*& list, Header* h) {
  h->next = list;
  list = h;
}

// Hands the ending thread's blocks to the depot.
[[gnu::no_sanitize("address", "undefined")]] void give_all_to_depot(ThreadBlocks& t) {
  Depot& d = depot();
  std::lock_guard g(d.mutex);
  for (std::size_t c = 0; c < kClassCount; ++c) {
    while (Header* h = t.free[c]) {
      t.free[c] = h->next;
      push(d.free[c], h);
    }
    for (Header*& h : t.held[c]) {
      if (h) push(d.free[c], h);
      h = nullptr;
    }
  }
  t.gone = true;
}

struct ThreadEnd {
  ~ThreadEnd() { give_all_to_depot(own_blocks); }
};

[[gnu::no_sanitize("address", "undefined")]] Header* refill(std::size_t c) {
  Depot& d = depot();
  {
    std::lock_guard g(d.mutex);
    ThreadBlocks& t = own_blocks;
    if (Header* h = d.free[c]) {
      // A few at a time, so that a thread that starts and ends often (a request's) does not come
      // back for every block, nor take every block there is.
      d.free[c] = h->next;
      for (std::size_t moved = 1; !t.gone && moved < kTakenFromDepot && d.free[c]; ++moved) {
        Header* next = d.free[c];
        d.free[c] = next->next;
        push(t.free[c], next);
      }
      return h;
    }
  }
  // A block of the sanitizer's own, kept from now on: the leak check sees each one as it sees
  // any other, found through SQLite's own pointers while in use and through the free lists while
  // not.
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + class_bytes(c)));
  if (h) ASAN_POISON_MEMORY_REGION(payload(h), class_bytes(c));
  return h;
}

[[gnu::no_sanitize("address", "undefined")]] void* take(int n) {
  const std::size_t size = round8(n > 0 ? static_cast<std::size_t>(n) : 1);
  Header* h;
  if (size > kLargestPooled) {
    h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!h) return nullptr;
    h->size_class = kNotPooled;
  } else {
    const std::size_t c = (size - 1) / kClassStep;
    ThreadBlocks& t = own_blocks;
    if (!t.gone) {
      static thread_local ThreadEnd at_thread_end;
      (void)at_thread_end;
    }
    if ((h = t.free[c])) {
      t.free[c] = h->next;
    } else if (!(h = refill(c))) {
      return nullptr;
    }
    h->size_class = static_cast<std::uint32_t>(c);
  }
  h->size = static_cast<std::uint32_t>(size);
  ASAN_UNPOISON_MEMORY_REGION(payload(h), size);
  return payload(h);
}

[[gnu::no_sanitize("address", "undefined")]] void give_back(void* p) {
  if (!p) return;
  Header* h = header_of(p);
  if (h->size_class == kNotPooled) {
    std::free(h);
    return;
  }
  const std::size_t c = h->size_class;
  // Cleared so that a pointer left in a freed block hides no leak from the leak check, which
  // reads the blocks kept.
  auto* word = static_cast<std::uint64_t*>(p);
  for (std::size_t i = 0; i < h->size / 8; ++i) word[i] = 0;
  ASAN_POISON_MEMORY_REGION(p, class_bytes(c));
  ThreadBlocks& t = own_blocks;
  if (t.gone) {
    Depot& d = depot();
    std::lock_guard g(d.mutex);
    push(d.free[c], h);
    return;
  }
  Header*& slot = t.held[c][t.next_held[c]];
  if (slot) push(t.free[c], slot);
  slot = h;
  t.next_held[c] = static_cast<std::uint8_t>((t.next_held[c] + 1) % kHeldBack);
}

[[gnu::no_sanitize("address", "undefined")]] int size_of(void* p) { return p ? static_cast<int>(header_of(p)->size) : 0; }

[[gnu::no_sanitize("address", "undefined")]] void* resize(void* p, int n) {
  if (!p) return take(n);
  Header* h = header_of(p);
  const std::size_t size = round8(n > 0 ? static_cast<std::size_t>(n) : 1);
  if (h->size_class != kNotPooled && size <= class_bytes(h->size_class)) {
    ASAN_POISON_MEMORY_REGION(p, class_bytes(h->size_class));
    ASAN_UNPOISON_MEMORY_REGION(p, size);
    h->size = static_cast<std::uint32_t>(size);
    return p;
  }
  void* moved = take(n);
  if (!moved) return nullptr;
  std::memcpy(moved, p, h->size < size ? h->size : size);
  give_back(p);
  return moved;
}

[[gnu::no_sanitize("address", "undefined")]] int round_up(int n) { return static_cast<int>(round8(n > 0 ? static_cast<std::size_t>(n) : 1)); }
int start(void*) { return SQLITE_OK; }
void stop(void*) {}

}  // namespace

int use_sanitizer_friendly_sqlite_memory() {
  static const sqlite3_mem_methods methods{take, give_back, resize, size_of, round_up, start, stop, nullptr};
  // SQLite counts the memory it holds, under a lock of its own and asking each block's size at
  // every free, for a heap limit and figures the program never sets or reads.
  if (const int rc = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); rc != SQLITE_OK) return rc;
  return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
}

}  // namespace velquorn::db

#pragma GCC pop_options

#else

namespace velquorn::db {

int use_sanitizer_friendly_sqlite_memory() { return SQLITE_OK; }

}  // namespace velquorn::db

#endif
