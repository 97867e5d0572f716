// SQLite's memory in the sanitizer build (db/sqlite_memory.h): what SQLite hands the program must
// stay as checked as the sanitizer's own blocks were, and what it keeps must stay whole.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/sqlite_memory.h"

namespace velquorn::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)

// A statement of one row holding a text of `length` characters.
sqlite3_stmt* text_row(sqlite3* conn, int length) {
  sqlite3_stmt* st = nullptr;
  const std::string sql = "SELECT printf('%.*c', " + std::to_string(length) + ", 'x')";
  if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &st, nullptr) != SQLITE_OK || sqlite3_step(st) != SQLITE_ROW)
    std::abort();
  return st;
}

struct Misuse {
  const char* what;
  std::function<void(sqlite3*)> act;
};

TEST(SqliteMemory, AUseOfABlockFreedOrPastItsEndIsReported) {
  const Misuse cases[] = {
      {"a text read after its statement was finalised",
       [](sqlite3* conn) {
         sqlite3_stmt* st = text_row(conn, 40);
         const volatile char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
         sqlite3_finalize(st);
         (void)text[3];
       }},
      {"the byte past a text's end",
       [](sqlite3* conn) {
         sqlite3_stmt* st = text_row(conn, 40);
         const volatile char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
         (void)text[sqlite3_column_bytes(st, 0) + 8];
       }},
      {"a block's old end after it shrank in place",
       [](sqlite3*) {
         auto* block = static_cast<volatile char*>(sqlite3_malloc(64));
         block = static_cast<volatile char*>(sqlite3_realloc(const_cast<char*>(block), 16));
         block[40] = 1;
       }},
      {"the byte past a block's end after it shrank and grew again in place",
       [](sqlite3*) {
         auto* block = static_cast<char*>(sqlite3_malloc(40));
         block = static_cast<char*>(sqlite3_realloc(block, 8));
         block = static_cast<char*>(sqlite3_realloc(block, 40));
         static_cast<volatile char*>(block)[40] = 1;
       }},
      {"a block's old address after it grew into another",
       [](sqlite3*) {
         auto* block = static_cast<char*>(sqlite3_malloc(64));
         auto* grown = static_cast<char*>(sqlite3_realloc(block, 9000));
         if (grown == block) std::abort();
         static_cast<volatile char*>(block)[8] = 1;
       }},
      {"a freed block read after a dozen more of its size were freed and as many handed out",
       [](sqlite3*) {
         auto* freed = static_cast<volatile char*>(sqlite3_malloc(96));
         sqlite3_free(const_cast<char*>(freed));
         void* others[12];
         for (void*& other : others) other = sqlite3_malloc(96);
         for (void* other : others) sqlite3_free(other);
         for (void*& other : others) other = sqlite3_malloc(96);
         (void)freed[0];
       }},
  };
  for (const Misuse& misuse : cases) {
    SCOPED_TRACE(misuse.what);
    EXPECT_DEATH(
        {
          sqlite3* conn = nullptr;
          sqlite3_open(":memory:", &conn);
          misuse.act(conn);
        },
        "AddressSanitizer: (use-after-poison|heap-buffer-overflow)");
  }
}

TEST(SqliteMemory, AProgramEndingWithATextOfSqlitesNotFreedFails) {
  EXPECT_EXIT(
      {
        char* text = sqlite3_mprintf("never freed %d", 1);
        std::fprintf(stderr, "%s\n", text);
        text = nullptr;
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "LeakSanitizer: detected memory leaks");
  // A block handed out from the blocks kept keeps no trace of its earlier use or of where it was
  // kept that would pass for a pointer to it or from it.
  struct Leak {
    const char* what;
    std::function<void()> act;
  };
  static void* kept[64];
  const Leak leaks[] = {
      {"a block taken from those freed earlier",
       [] {
         for (void*& block : kept) block = sqlite3_malloc(200);
         for (void*& block : kept) sqlite3_free(std::exchange(block, nullptr));
         std::fprintf(stderr, "%p\n", sqlite3_malloc(200));
       }},
      {"a block whose only pointer lies in a freed block",
       [] {
         auto** holder = static_cast<void**>(sqlite3_malloc(200));
         holder[3] = sqlite3_mprintf("held %d", 1);
         sqlite3_free(holder);
       }},
      {"a block whose only pointer lies in a freed block handed out again",
       [] {
         auto** holder = static_cast<void**>(sqlite3_malloc(200));
         holder[3] = sqlite3_mprintf("held %d", 1);
         sqlite3_free(holder);
         // Every block of the size freed since is freed once more, so the holder is handed out again.
         for (void*& block : kept) block = sqlite3_malloc(200);
         for (void*& block : kept) sqlite3_free(block);
         for (void*& block : kept) block = sqlite3_malloc(200);
         if (std::find(std::begin(kept), std::end(kept), holder) == std::end(kept)) std::abort();
       }},
  };
  for (const Leak& leak : leaks) {
    SCOPED_TRACE(leak.what);
    EXPECT_EXIT(
        {
          leak.act();
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), "LeakSanitizer: detected memory leaks");
  }
  // Everything given back: the program ends as it would.
  EXPECT_EXIT(
      {
        sqlite3_free(sqlite3_mprintf("freed %d", 1));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

#endif

// Blocks of every size, grown and shrunk through every size class and past the largest, keep
// what they held up to the smaller size.
TEST(SqliteMemory, BlocksKeepTheirBytesWhenResized) {
  for (int from = 1; from <= 5000; from += 37) {
    for (const int to : {from / 3 + 1, from + 1, from + 15, from * 2, 4100, 9000}) {
      auto* block = static_cast<unsigned char*>(sqlite3_malloc(from));
      ASSERT_NE(block, nullptr);
      ASSERT_GE(sqlite3_msize(block), static_cast<sqlite3_uint64>(from));
      for (int i = 0; i < from; ++i) block[i] = static_cast<unsigned char>(i * 7 + from);
      block = static_cast<unsigned char*>(sqlite3_realloc(block, to));
      ASSERT_NE(block, nullptr);
      ASSERT_GE(sqlite3_msize(block), static_cast<sqlite3_uint64>(to));
      const int kept = std::min(from, to);
      int differing = 0;
      for (int i = 0; i < kept; ++i) differing += block[i] != static_cast<unsigned char>(i * 7 + from);
      EXPECT_EQ(differing, 0) << from << " -> " << to;
      std::memset(block, 0xab, static_cast<std::size_t>(to));
      // And back: what it held at the other size is still there, and all of it may be written.
      block = static_cast<unsigned char*>(sqlite3_realloc(block, from));
      ASSERT_NE(block, nullptr);
      differing = 0;
      for (int i = 0; i < kept; ++i) differing += block[i] != 0xab;
      EXPECT_EQ(differing, 0) << from << " -> " << to << " -> " << from;
      std::memset(block, 0xcd, static_cast<std::size_t>(from));
      sqlite3_free(block);
    }
  }
}

// The blocks the plain build hands SQLite, called as SQLite calls them (this build runs SQLite on
// the sanitizer's own): a block keeps what it held through every resize, across its class, into
// another and past the largest kept, and may be written whole at every size it is given.
TEST(SqliteMemory, KeptBlocksKeepTheirBytesWhenResized) {
  const sqlite3_mem_methods& m = db::kept_block_methods();
  for (int from = 1; from <= 9000; from += 61) {
    for (const int to : {from / 3 + 1, from + 1, from + 70, from * 2, 8192, 8193, 20000}) {
      auto* block = static_cast<unsigned char*>(m.xMalloc(from));
      ASSERT_NE(block, nullptr);
      ASSERT_GE(m.xSize(block), from);
      ASSERT_GE(m.xRoundup(from), from);
      std::memset(block, 0x5a, static_cast<std::size_t>(m.xSize(block)));
      for (int i = 0; i < from; ++i) block[i] = static_cast<unsigned char>(i * 7 + from);
      block = static_cast<unsigned char*>(m.xRealloc(block, to));
      ASSERT_NE(block, nullptr);
      ASSERT_GE(m.xSize(block), to);
      const int kept = std::min(from, to);
      int differing = 0;
      for (int i = 0; i < kept; ++i) differing += block[i] != static_cast<unsigned char>(i * 7 + from);
      EXPECT_EQ(differing, 0) << from << " -> " << to;
      std::memset(block, 0xab, static_cast<std::size_t>(m.xSize(block)));
      block = static_cast<unsigned char*>(m.xRealloc(block, from));
      ASSERT_NE(block, nullptr);
      differing = 0;
      for (int i = 0; i < kept; ++i) differing += block[i] != 0xab;
      EXPECT_EQ(differing, 0) << from << " -> " << to << " -> " << from;
      std::memset(block, 0xcd, static_cast<std::size_t>(m.xSize(block)));
      m.xFree(block);
    }
  }
  m.xFree(nullptr);
  EXPECT_EQ(m.xSize(nullptr), 0);
}

// Blocks taken on one thread and given back on another, by threads that then end, while each
// keeps what it was given: none is lost (the leak check of this build reports a block a thread's
// end left behind), none is handed out twice (two holders would write over each other's bytes),
// and a block given back after its thread's keeping ended goes back whole.
TEST(SqliteMemory, KeptBlocksPassBetweenThreadsThatEnd) {
  const sqlite3_mem_methods& m = db::kept_block_methods();
  constexpr int kThreads = 6;
  constexpr int kBlocks = 3000;
  std::vector<std::vector<void*>> taken(kThreads);
  const auto size_of_block = [](int t, int i) { return 1 + (i * 131 + t * 17) % 9000; };
  {
    std::vector<std::thread> takers;
    for (int t = 0; t < kThreads; ++t)
      takers.emplace_back([&, t] {
        for (int i = 0; i < kBlocks; ++i) {
          const int n = size_of_block(t, i);
          auto* b = static_cast<unsigned char*>(m.xMalloc(n));
          if (!b) std::abort();
          std::memset(b, t * 31 + i % 200, static_cast<std::size_t>(n));
          taken[t].push_back(b);
          // Some given back at once, to be taken again by this thread's next requests.
          if (i % 3 == 0) {
            m.xFree(taken[t].back());
            taken[t].pop_back();
          }
        }
      });
    for (auto& th : takers) th.join();
  }
  // Each thread's blocks checked and given back by another thread.
  std::vector<int> differing(kThreads, 0);
  {
    std::vector<std::thread> givers;
    for (int t = 0; t < kThreads; ++t)
      givers.emplace_back([&, t] {
        const int from = (t + 1) % kThreads;
        int at = 0;
        for (int i = 0; i < kBlocks; ++i) {
          if (i % 3 == 0) continue;
          auto* b = static_cast<unsigned char*>(taken[from][static_cast<std::size_t>(at++)]);
          const int n = size_of_block(from, i);
          for (int j = 0; j < n; ++j) differing[t] += b[j] != static_cast<unsigned char>(from * 31 + i % 200);
          m.xFree(b);
        }
      });
    for (auto& th : givers) th.join();
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(differing[t], 0) << "the blocks of thread " << (t + 1) % kThreads;
}

}  // namespace
}  // namespace velquorn::test
