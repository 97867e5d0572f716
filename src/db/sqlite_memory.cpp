#include "db/sqlite_memory.h"

#include <sqlite3.h>

#if defined(__SANITIZE_ADDRESS__)

#include <sanitizer/asan_interface.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

// The test build compiles without optimisation, which made these few lines, called for every
// block SQLite takes, cost more than the sanitizer's own allocator had. A loop that clears a
// block is kept a loop: as a call to memset the sanitizer would check the whole block first.
#pragma GCC push_options
#pragma GCC optimize("O2", "no-tree-loop-distribute-patterns")

namespace velquorn::db {

namespace {

// Blocks of up to kLargestPooled bytes come from slabs cut into blocks of one size class each,
// kClassStep bytes apart; larger ones (page buffers, whole caches) come from the sanitizer's
// malloc with every check it gives. A block freed here is poisoned at once, so any touch of it
// before it is handed out again is reported as the sanitizer reports any other; the bytes past a
// block's size stay poisoned while it is in use, and the header of the next block lies between,
// so reading or writing past a block's end is reported too. The last kHeldBack blocks a thread
// freed in each class wait before they are handed out again (a use shortly after a free keeps
// being caught), and so few that they are still in the cache when they are.
constexpr std::size_t kClassStep = 16;
constexpr std::size_t kLargestPooled = 4096;
constexpr std::size_t kClassCount = kLargestPooled / kClassStep;
constexpr std::size_t kSlabBytes = 64 * 1024;
constexpr std::size_t kHeldBack = 16;
constexpr std::uint32_t kNotPooled = 0xffffffffu;

// Before every block, and never touched by anything but this file: it stays poisoned.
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
// before it cuts a new slab. The slabs are listed so that the leak check finds them reachable.
struct Depot {
  std::mutex mutex;
  Header* free[kClassCount] = {};
  std::vector<void*> slabs;
  std::int64_t live = 0;  // blocks taken less blocks given back, of the threads that ended
};
Depot& depot() {
  static Depot* d = new Depot();  // outlives every thread and static destructor that frees
  return *d;
}

struct ThreadBlocks {
  Header* free[kClassCount];
  Header* held[kClassCount][kHeldBack];
  std::uint8_t next_held[kClassCount];
  std::int64_t live;  // blocks this thread took less those it gave back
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
  d.live += t.live;
  t.live = 0;
  t.gone = true;
}

struct ThreadEnd {
  ~ThreadEnd() { give_all_to_depot(own_blocks); }
};

[[gnu::no_sanitize("address", "undefined")]] void counted(int step) {
  ThreadBlocks& t = own_blocks;
  if (!t.gone) {
    static thread_local ThreadEnd at_thread_end;
    (void)at_thread_end;
    t.live += step;
    return;
  }
  Depot& d = depot();
  std::lock_guard g(d.mutex);
  d.live += step;
}

[[gnu::no_sanitize("address", "undefined")]] Header* refill(std::size_t c) {
  Depot& d = depot();
  std::lock_guard g(d.mutex);
  ThreadBlocks& t = own_blocks;
  Header*& list = t.gone ? d.free[c] : t.free[c];
  if (Header* h = d.free[c]) {
    // A slab's worth at most, so that a thread that starts and ends often (a request's) does not
    // come back for every block, nor take every block there is.
    d.free[c] = h->next;
    if (!t.gone) {
      for (std::size_t moved = 1; moved < kSlabBytes / (sizeof(Header) + class_bytes(c)) && d.free[c]; ++moved) {
        Header* next = d.free[c];
        d.free[c] = next->next;
        push(list, next);
      }
    }
    return h;
  }
  // A new slab, all its blocks but the first kept by this thread.
  const std::size_t stride = sizeof(Header) + class_bytes(c);
  const std::size_t count = kSlabBytes / stride;
  auto* slab = static_cast<unsigned char*>(std::malloc(count * stride));
  if (!slab) return nullptr;
  d.slabs.push_back(slab);
  ASAN_POISON_MEMORY_REGION(slab, count * stride);
  for (std::size_t i = count; i-- > 1;) push(list, reinterpret_cast<Header*>(slab + i * stride));
  return reinterpret_cast<Header*>(slab);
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
    if ((h = t.free[c])) {
      t.free[c] = h->next;
    } else if (!(h = refill(c))) {
      return nullptr;
    }
    h->size_class = static_cast<std::uint32_t>(c);
  }
  h->size = static_cast<std::uint32_t>(size);
  ASAN_UNPOISON_MEMORY_REGION(payload(h), size);
  counted(+1);
  return payload(h);
}

[[gnu::no_sanitize("address", "undefined")]] void give_back(void* p) {
  if (!p) return;
  Header* h = header_of(p);
  counted(-1);
  if (h->size_class == kNotPooled) {
    std::free(h);
    return;
  }
  const std::size_t c = h->size_class;
  // Cleared so that a pointer left in a freed block hides no leak from the leak check, which
  // reads the slabs.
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

// Whether the leak check is on: the sanitizer's default, unless its options turn it off.
bool leaks_checked() {
  bool on = true;
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* options = std::getenv(name);
    for (const char* at = options; at && (at = std::strstr(at, "detect_leaks=")); at += 13)
      on = at[13] != '0' && at[13] != 'f';
  }
  return on;
}

// The leak check cannot see inside the slabs, so a block SQLite handed out and never had back (a
// statement never finalised, a connection never closed, a text of SQLite's never freed) is
// counted here instead. This runs once the program has ended, after its static objects went and
// after the leak check, and ends it as the leak check ends one that leaks.
[[gnu::destructor]] void check_nothing_kept() {
  if (!leaks_checked()) return;
  Depot& d = depot();
  const std::int64_t live = d.live + own_blocks.live;
  if (live == 0) return;
  std::fprintf(stderr,
               "==%d==ERROR: %lld blocks of memory SQLite handed to this program were never given back: a "
               "statement not finalised, a connection not closed or a text of SQLite's not freed\n",
               static_cast<int>(getpid()), static_cast<long long>(live));
  _exit(23);
}

}  // namespace

int use_sanitizer_friendly_sqlite_memory() {
  static const sqlite3_mem_methods methods{take, give_back, resize, size_of, round_up, start, stop, nullptr};
  return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
}

}  // namespace velquorn::db

#pragma GCC pop_options

#else

namespace velquorn::db {

int use_sanitizer_friendly_sqlite_memory() { return SQLITE_OK; }

}  // namespace velquorn::db

#endif
