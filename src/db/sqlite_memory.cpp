#include "db/sqlite_memory.h"

#include <sqlite3.h>

// GCC says it builds with the sanitizer through a macro; clang 16 only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VELQUORN_SQLITE_MEMORY_OWN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELQUORN_SQLITE_MEMORY_OWN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define VELQUORN_SQLITE_THREADS_WATCHED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELQUORN_SQLITE_THREADS_WATCHED 1
#endif
#endif

#if defined(VELQUORN_SQLITE_MEMORY_OWN)

#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

// The test build compiles without optimisation, which made these few lines, called for every
// block SQLite takes, cost more than the sanitizer's own allocator had. A loop that clears a
// block is kept a loop: as a call to memset the sanitizer would check the whole block first.
#if !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("O2", "no-tree-loop-distribute-patterns")
#endif

// Nothing here is watched by the sanitizers: it reads and writes blocks while they are poisoned,
// and the shadow itself. Clang knows the sanitizer attribute only in its GNU spelling, and keeps
// a clearing loop a loop (not a call to memset, which the sanitizer checks) only when told to;
// in the fuzzer's build the pool's own paths are no coverage of the input's.
#if defined(__clang__)
#define UNWATCHED __attribute__((no_sanitize("address", "undefined", "coverage"), no_builtin))
#else
#define UNWATCHED __attribute__((no_sanitize("address", "undefined")))
#endif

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

// Before every block, touched by nothing but this file. Never poisoned: the depot's lists run
// through it.
struct Header {
  std::uint32_t size_class;  // kNotPooled for a block of the sanitizer's own malloc
  std::uint32_t size;        // what SQLite may use: its request rounded up to 8, as it expects
  Header* next;              // while in the depot: the next free block of its class
};
static_assert(sizeof(Header) == 16, "keeps every block 16-byte aligned");

[[gnu::always_inline]] UNWATCHED constexpr std::size_t class_bytes(std::size_t c) { return (c + 1) * kClassStep; }
[[gnu::always_inline]] UNWATCHED constexpr std::size_t round8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

[[gnu::always_inline]] UNWATCHED inline void* payload(Header* h) { return h + 1; }
[[gnu::always_inline]] UNWATCHED inline Header* header_of(void* p) { return static_cast<Header*>(p) - 1; }

// Poisoning is written straight into the sanitizer's shadow memory, with the byte its own
// poisoning writes, learnt from it as the program starts: through its interface each call paid
// for checks and bookkeeping of its own several times over the few shadow bytes a block has. A
// block and its size are multiples of the shadow's granule, so every shadow byte is wholly poisoned
// or wholly not, just as the interface would leave it. Until the mapping is known, or if it is not
// the one expected, the interface does it.
struct Shadow {
  std::uintptr_t offset = 0;
  std::uint8_t poisoned = 0;
  bool direct = false;
};
Shadow shadow;
constexpr std::size_t kGranule = 8;
static_assert(kClassStep % kGranule == 0 && sizeof(Header) % kGranule == 0);

UNWATCHED void learn_shadow() {
  std::size_t scale = 0, offset = 0;
  __asan_get_shadow_mapping(&scale, &offset);
  if (scale != 3) return;
  auto* probe = static_cast<unsigned char*>(std::malloc(2 * kGranule));
  if (!probe) return;
  ASAN_POISON_MEMORY_REGION(probe, 2 * kGranule);
  const auto* byte = reinterpret_cast<const volatile std::uint8_t*>((reinterpret_cast<std::uintptr_t>(probe) >> scale) + offset);
  const std::uint8_t poisoned = byte[0];
  const bool agrees = poisoned != 0 && byte[1] == poisoned && __asan_address_is_poisoned(probe + kGranule);
  ASAN_UNPOISON_MEMORY_REGION(probe, 2 * kGranule);
  const bool clears = byte[0] == 0 && byte[1] == 0;
  std::free(probe);
  if (!agrees || !clears) return;
  shadow.offset = offset;
  shadow.poisoned = poisoned;
  shadow.direct = true;
}

[[gnu::always_inline]] UNWATCHED inline void mark(void* p, std::size_t bytes, bool poisoned) {
  if (!shadow.direct) {
    if (poisoned) ASAN_POISON_MEMORY_REGION(p, bytes);
    else ASAN_UNPOISON_MEMORY_REGION(p, bytes);
    return;
  }
  auto* s = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(p) >> 3) + shadow.offset);
  const std::uint8_t value = poisoned ? shadow.poisoned : 0;
  const std::uint64_t eight = value * 0x0101010101010101u;
  std::size_t n = bytes / kGranule, i = 0;
  for (; i + 8 <= n; i += 8) __builtin_memcpy(s + i, &eight, 8);
  for (; i < n; ++i) s[i] = value;
}
[[gnu::always_inline]] UNWATCHED inline void poison(void* p, std::size_t bytes) { mark(p, bytes, true); }
[[gnu::always_inline]] UNWATCHED inline void unpoison(void* p, std::size_t bytes) { mark(p, bytes, false); }

// Cleared as a block is handed out, so that a pointer left in it by an earlier use hides no leak
// from the leak check, which reads the blocks in use. A free block needs no clearing: the leak
// check follows no pointer it finds in poisoned memory.
[[gnu::always_inline]] UNWATCHED inline void clear(void* p, std::size_t bytes) {
  auto* word = static_cast<std::uint64_t*>(p);
  for (std::size_t i = 0; i < bytes / 8; ++i) word[i] = 0;
}

// A thread's free blocks of one class, last freed on top. An array of their addresses rather than
// a list through the blocks, so that neither freeing nor taking a block touches a block's memory
// for the list: the block that came off the top of a list was cold by then, and its next
// pointer was waited for at every take. The array comes from the sanitizer's malloc; the leak
// check finds the free blocks through it.
struct FreeBlocks {
  Header** top;
  std::uint32_t count;
  std::uint32_t capacity;
};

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
  FreeBlocks free[kClassCount];
  Header* held[kClassCount][kHeldBack];
  std::uint8_t next_held[kClassCount];
  bool gone;  // the thread is ending: blocks freed now go to the depot
};
thread_local ThreadBlocks own_blocks{};

UNWATCHED void push(Header*& list, Header* h) {
  h->next = list;
  list = h;
}

// False when there was no memory for a longer array; the block is then the caller's still.
UNWATCHED bool push(FreeBlocks& f, Header* h) {
  if (f.count == f.capacity) {
    const std::uint32_t capacity = f.capacity ? 2 * f.capacity : 64;
    auto* grown = static_cast<Header**>(std::realloc(f.top, capacity * sizeof(Header*)));
    if (!grown) return false;
    f.top = grown;
    f.capacity = capacity;
  }
  f.top[f.count++] = h;
  return true;
}

UNWATCHED void give_to_depot(std::size_t c, Header* h) {
  Depot& d = depot();
  std::lock_guard g(d.mutex);
  push(d.free[c], h);
}

// Hands the ending thread's blocks to the depot.
UNWATCHED void give_all_to_depot(ThreadBlocks& t) {
  Depot& d = depot();
  std::lock_guard g(d.mutex);
  for (std::size_t c = 0; c < kClassCount; ++c) {
    FreeBlocks& f = t.free[c];
    for (std::uint32_t i = 0; i < f.count; ++i) push(d.free[c], f.top[i]);
    std::free(f.top);
    f = {};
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

UNWATCHED Header* refill(std::size_t c) {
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
        if (!push(t.free[c], next)) break;
        d.free[c] = next->next;
        // Its header is not poisoned: a next pointer left in it could pass for SQLite's pointer
        // to a block of the depot taken since.
        next->next = nullptr;
      }
      return h;
    }
  }
  // A block of the sanitizer's own, kept from now on: the leak check sees each one as it sees
  // any other, found through SQLite's own pointers while in use and through the free lists while
  // not.
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + class_bytes(c)));
  if (h) poison(payload(h), class_bytes(c));
  return h;
}

UNWATCHED void* take(int n) {
  const std::size_t size = round8(n > 0 ? static_cast<std::size_t>(n) : 1);
  Header* h;
  if (size > kLargestPooled) {
    h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!h) return nullptr;
    h->size_class = kNotPooled;
    h->size = static_cast<std::uint32_t>(size);
    return payload(h);
  }
  const std::size_t c = (size - 1) / kClassStep;
  ThreadBlocks& t = own_blocks;
  if (!t.gone) {
    static thread_local ThreadEnd at_thread_end;
    (void)at_thread_end;
  }
  if (FreeBlocks& f = t.free[c]; f.count) {
    h = f.top[--f.count];
    f.top[f.count] = nullptr;
    // The next block of the class is as cold as this one was: it is on its way by the next take.
    if (f.count) {
      Header* next = f.top[f.count - 1];
      __builtin_prefetch(next, 1);
      if (shadow.direct) __builtin_prefetch(reinterpret_cast<void*>((reinterpret_cast<std::uintptr_t>(next + 1) >> 3) + shadow.offset), 1);
    }
  } else if (!(h = refill(c))) {
    return nullptr;
  }
  // No address of a block in use is left where the leak check would read it: were SQLite's last
  // pointer to it lost, one of these would hide the leak.
  h->size_class = static_cast<std::uint32_t>(c);
  h->size = static_cast<std::uint32_t>(size);
  h->next = nullptr;
  clear(payload(h), size);
  unpoison(payload(h), size);
  return payload(h);
}

UNWATCHED void give_back(void* p) {
  if (!p) return;
  Header* h = header_of(p);
  if (h->size_class == kNotPooled) {
    std::free(h);
    return;
  }
  const std::size_t c = h->size_class;
  // The bytes past its size are poisoned already.
  poison(p, h->size);
  ThreadBlocks& t = own_blocks;
  if (t.gone) {
    give_to_depot(c, h);
    return;
  }
  Header*& slot = t.held[c][t.next_held[c]];
  if (slot && !push(t.free[c], slot)) give_to_depot(c, slot);
  slot = h;
  t.next_held[c] = static_cast<std::uint8_t>((t.next_held[c] + 1) % kHeldBack);
}

UNWATCHED int size_of(void* p) { return p ? static_cast<int>(header_of(p)->size) : 0; }

UNWATCHED void* resize(void* p, int n) {
  if (!p) return take(n);
  Header* h = header_of(p);
  const std::size_t size = round8(n > 0 ? static_cast<std::size_t>(n) : 1);
  if (h->size_class != kNotPooled && size <= class_bytes(h->size_class)) {
    auto* bytes = static_cast<unsigned char*>(p);
    if (size < h->size) {
      poison(bytes + size, h->size - size);
    } else if (size > h->size) {
      clear(bytes + h->size, size - h->size);
      unpoison(bytes + h->size, size - h->size);
    }
    h->size = static_cast<std::uint32_t>(size);
    return p;
  }
  void* moved = take(n);
  if (!moved) return nullptr;
  std::memcpy(moved, p, h->size < size ? h->size : size);
  give_back(p);
  return moved;
}

UNWATCHED int round_up(int n) { return static_cast<int>(round8(n > 0 ? static_cast<std::size_t>(n) : 1)); }
int start(void*) { return SQLITE_OK; }
void stop(void*) {}

}  // namespace

int use_program_sqlite_memory() {
  static const sqlite3_mem_methods methods{take, give_back, resize, size_of, round_up, start, stop, nullptr};
  learn_shadow();
  // SQLite counts the memory it holds, under a lock of its own and asking each block's size at
  // every free, for a heap limit and figures the program never sets or reads.
  if (const int rc = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); rc != SQLITE_OK) return rc;
  return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
}

}  // namespace velquorn::db

#undef UNWATCHED
#if !defined(__clang__)
#pragma GCC pop_options
#endif

#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace velquorn::db {

namespace {
namespace kept_blocks {

// Blocks of up to kLargest bytes, in classes kStep bytes apart, are kept by the thread that gives
// them back, up to kKeptBytes a thread, and handed out again to the next request of their class;
// larger ones, and those past what a thread keeps, go back to malloc. SQLite has no memory of its
// own for its many small blocks here (its lookaside is left out of the system's library): every
// statement run, and every trigger program it sets off, takes and frees its cursors, its frames
// and its records' buffers, most of them past the sizes malloc keeps quick lists of, where each
// was split off and merged back. A thread's blocks go back to malloc as it ends; a block may be
// given back on any thread, each being malloc's own.
constexpr std::size_t kStep = 64;
constexpr std::size_t kLargest = 8192;
constexpr std::size_t kClasses = kLargest / kStep;
constexpr std::size_t kKeptBytes = 1024 * 1024;
constexpr std::uint32_t kUnkept = 0xffffffffu;

// Before every block: 16 bytes, so that every block is 16-byte aligned as malloc's are.
struct Head {
  std::uint32_t size_class;  // kUnkept for a block malloc takes back at once
  std::uint32_t size;        // what SQLite may use: its class's whole size, or its request
  Head* next;                // while kept: the next kept block of its class
};
static_assert(sizeof(Head) == 16);

constexpr std::size_t class_bytes(std::size_t c) { return (c + 1) * kStep; }
constexpr std::size_t round8(int n) { return (static_cast<std::size_t>(n > 0 ? n : 1) + 7) & ~std::size_t{7}; }
constexpr std::size_t class_of(std::size_t size) { return (size - 1) / kStep; }
Head* head_of(void* p) { return static_cast<Head*>(p) - 1; }

// Constant-initialised and trivially destroyed, so that a thread reaches it without a guard.
struct Kept {
  Head* free[kClasses];
  std::size_t bytes;
  bool ending;  // the thread is ending: blocks given back now go to malloc
};
thread_local Kept kept{};

struct Ending {
  ~Ending() {
    Kept& k = kept;
    k.ending = true;
    for (Head*& list : k.free)
      while (Head* h = list) {
        list = h->next;
        std::free(h);
      }
    k.bytes = 0;
  }
};

void* take(int n) {
  const std::size_t size = round8(n);
  if (size > kLargest) {
    auto* h = static_cast<Head*>(std::malloc(sizeof(Head) + size));
    if (!h) return nullptr;
    h->size_class = kUnkept;
    h->size = static_cast<std::uint32_t>(size);
    return h + 1;
  }
  const std::size_t c = class_of(size);
  Kept& k = kept;
  if (Head* h = k.free[c]) {
    k.free[c] = h->next;
    k.bytes -= class_bytes(c);
    return h + 1;
  }
  auto* h = static_cast<Head*>(std::malloc(sizeof(Head) + class_bytes(c)));
  if (!h) return nullptr;
  h->size_class = static_cast<std::uint32_t>(c);
  h->size = static_cast<std::uint32_t>(class_bytes(c));
  return h + 1;
}

void give_back(void* p) {
  if (!p) return;
  Head* h = head_of(p);
  if (h->size_class == kUnkept) {
    std::free(h);
    return;
  }
  Kept& k = kept;
  const std::size_t bytes = class_bytes(h->size_class);
  if (k.ending || k.bytes + bytes > kKeptBytes) {
    std::free(h);
    return;
  }
  // The thread's blocks given back to malloc as it ends, from the first it keeps (a thread may
  // keep blocks others took, having taken none).
  if (k.bytes == 0) {
    static thread_local Ending ending;
    (void)ending;
  }
  h->next = k.free[h->size_class];
  k.free[h->size_class] = h;
  k.bytes += bytes;
}

int size_of(void* p) { return p ? static_cast<int>(head_of(p)->size) : 0; }

void* resize(void* p, int n) {
  if (!p) return take(n);
  Head* h = head_of(p);
  const std::size_t size = round8(n);
  if (h->size_class == kUnkept && size > kLargest) {
    auto* moved = static_cast<Head*>(std::realloc(h, sizeof(Head) + size));
    if (!moved) return nullptr;
    moved->size = static_cast<std::uint32_t>(size);
    return moved + 1;
  }
  // Within its class it stays; to another it moves, so that a block shrunk keeps no more than
  // its new class's room.
  if (h->size_class != kUnkept && size <= kLargest && class_of(size) == h->size_class) return p;
  void* moved = take(n);
  if (!moved) return nullptr;
  std::memcpy(moved, p, h->size < size ? h->size : size);
  give_back(p);
  return moved;
}

int round_up(int n) {
  const std::size_t size = round8(n);
  return static_cast<int>(size > kLargest ? size : class_bytes(class_of(size)));
}
int start(void*) { return SQLITE_OK; }
void stop(void*) {}

}  // namespace kept_blocks
}  // namespace

const sqlite3_mem_methods& kept_block_methods() {
  static const sqlite3_mem_methods methods{kept_blocks::take,     kept_blocks::give_back, kept_blocks::resize,
                                           kept_blocks::size_of,  kept_blocks::round_up,  kept_blocks::start,
                                           kept_blocks::stop,     nullptr};
  return methods;
}

#if !defined(VELQUORN_SQLITE_MEMORY_OWN)
int use_program_sqlite_memory() {
#if defined(VELQUORN_SQLITE_THREADS_WATCHED)
  // The thread sanitizer sees each block's hand-over between threads through malloc's own.
  return SQLITE_OK;
#else
  return sqlite3_config(SQLITE_CONFIG_MALLOC, &kept_block_methods());
#endif
}
#endif

}  // namespace velquorn::db
