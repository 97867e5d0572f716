// The company's write-ahead log under steady posting: it must start over within a few megabytes,
// whether one user posts or several at once, and a reader in the middle of a read keeps the books
// as they stood when it began while posting goes on beside it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"
#include "services/ledger/journal_entry_service.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {
namespace {

// What the log file shows: the frames it has room for (it is written from its start again when
// the log starts over, so its size is the most the log has held) and how many times it has
// started over, the checkpoint sequence number of its header.
struct LogFile {
  std::int64_t frames = 0;
  std::uint32_t restarts = 0;
};

LogFile read_log(const std::filesystem::path& log, std::int64_t page_size) {
  constexpr std::int64_t kHeader = 32;
  constexpr std::int64_t kFrameHeader = 24;
  LogFile seen;
  std::error_code ec;
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(log, ec));
  if (ec || size < kHeader) return seen;
  seen.frames = (size - kHeader) / (page_size + kFrameHeader);
  std::ifstream in(log, std::ios::binary);
  std::array<unsigned char, kHeader> header{};
  in.read(reinterpret_cast<char*>(header.data()), kHeader);
  if (!in) return seen;
  seen.restarts = (std::uint32_t{header[12]} << 24) | (std::uint32_t{header[13]} << 16) |
                  (std::uint32_t{header[14]} << 8) | std::uint32_t{header[15]};
  return seen;
}

// Before, steady posting let the log grow to 16,000 pages (64 MiB) before a commit copied it
// all; it must start over long before: within 2,500 pages (about 10 MiB).
constexpr std::int64_t kMostFrames = 2500;
// More pages than any one entry posted here writes (about 35).
constexpr std::int64_t kOneEntry = 100;

struct Posting {
  const char* what;
  int threads;
  int entries_each;
};

// Posts `threads` × `entries` two-line entries through the ledger, each thread its own numbers.
void post(db::Database& db, std::int64_t debit_account, std::int64_t credit_account, const char* prefix,
          int threads, int entries) {
  std::vector<std::thread> posting;
  std::vector<std::string> failures(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    posting.emplace_back([&, t] {
      for (int i = 0; i < entries; ++i) {
        models::JournalEntry e;
        e.entry_number = fmt::format("{}-{}-{}", prefix, t, i);
        e.entry_date = fmt::format("2024-{:02}-{:02}", 1 + i % 12, 1 + t % 28);
        e.is_posted = true;
        const double amount = 10 + i + t * 0.25;
        models::JournalEntryLine debit;
        debit.account_id = debit_account;
        debit.debit_amount = amount;
        debit.line_order = 1;
        models::JournalEntryLine credit;
        credit.account_id = credit_account;
        credit.credit_amount = amount;
        credit.line_order = 2;
        e.lines = {debit, credit};
        if (auto posted = journal_entry_service::create_journal_entry(db, e); !posted) {
          failures[static_cast<std::size_t>(t)] = posted.error().to_string();
          return;
        }
      }
    });
  }
  for (auto& p : posting) p.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
}

TEST(WriteLog, StartsOverUnderSteadyPostingAndAReaderKeepsItsView) {
  const Posting cases[] = {
      {"one user posting", 1, 240},
      {"four users posting at once", 4, 60},
  };
  TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = fmt::format("log-{}.db", n++);
    auto db = fresh_company(dir.path(), name.c_str());
    ASSERT_TRUE(db);
    const auto log = dir / (name + "-wal");
    const auto page_size = query_int(*db, "PRAGMA page_size");
    const auto bank = account_id(*db, "1010");
    const auto other = query_int(*db, "SELECT MIN(id) FROM accounts WHERE id != ?1", bank);
    const auto entries = [&](db::Database& d) { return query_int(d, "SELECT COUNT(*) FROM journal_entries"); };
    const auto debits = [&](db::Database& d) {
      return query_int(d, "SELECT COALESCE(SUM(CAST(ROUND(debit_amount * 100) AS INTEGER)), 0) "
                          "FROM journal_entry_lines");
    };
    const auto posted_before = entries(*db);
    const LogFile at_start = read_log(log, page_size);

    // Far more pages than the bound go through the log.
    post(*db, bank, other, "A", c.threads, c.entries_each);
    const LogFile steady = read_log(log, page_size);
    EXPECT_EQ(entries(*db), posted_before + c.threads * c.entries_each);
    EXPECT_LE(steady.frames, kMostFrames);
    EXPECT_GT(steady.restarts, at_start.restarts) << "the log never started over";

    // A reader in a read transaction holds the pages it reads in the log: nothing it sees may
    // change, and the log may grow past the bound meanwhile.
    auto reader = db->readers().take();
    ASSERT_TRUE(reader) << reader.error().message;
    std::int64_t seen_entries = 0;
    {
      // The transaction lasts as long as this hold of the reader.
      auto rc = (*reader)->lock();
      ASSERT_TRUE(rc.exec("BEGIN"));
      seen_entries = entries(**reader);
      const auto seen_debits = debits(**reader);
      post(*db, bank, other, "B", c.threads, c.entries_each / 2);
      EXPECT_EQ(entries(**reader), seen_entries);
      EXPECT_EQ(debits(**reader), seen_debits);
      EXPECT_EQ(entries(*db), seen_entries + c.threads * (c.entries_each / 2));
      ASSERT_TRUE(rc.exec("COMMIT"));
    }
    EXPECT_EQ(entries(**reader), entries(*db)) << "the reader, done, sees every entry";
    reader->reset();

    // Done with it, the log starts over again: it grows by no more than the commit that copies
    // what the reader held.
    const LogFile after_reader = read_log(log, page_size);
    post(*db, bank, other, "C", c.threads, c.entries_each);
    const LogFile again = read_log(log, page_size);
    EXPECT_GT(again.restarts, after_reader.restarts) << "the log never started over after the reader";
    EXPECT_LE(again.frames, std::max(after_reader.frames + kOneEntry, kMostFrames));
    EXPECT_EQ(entries(*db), seen_entries + c.threads * (c.entries_each / 2 + c.entries_each));
  }
}

}  // namespace
}  // namespace velquorn::test
