// The month totals built in steps on a connection of their own, beside the company's use. A commit
// of another connection between a transaction's first read and its first write fails that write
// ("busy"), so every write of the build must wait for the company's transactions to end: a posting
// whose transaction has read before the build adds its sums still goes through, and the totals
// left are those of every line.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "db/database.h"
#include "db/month_balances.h"
#include "db/one_row.h"
#include "db/totals_build_steps.h"
#include "ledger/ledger_fixture.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::test {
namespace {

// Stops a build in steps at `at` until released.
class BuildStop {
 public:
  explicit BuildStop(db::BuildHold at) {
    db::set_month_totals_build_in_steps_from(1);
    db::set_month_totals_build_hold(
        [this] {
          std::unique_lock g(mutex_);
          held_ = true;
          changed_.notify_all();
          changed_.wait(g, [&] { return released_; });
        },
        at);
  }
  ~BuildStop() {
    release();
    db::set_month_totals_build_hold({});
    db::set_month_totals_build_in_steps_from(50'000);
  }
  bool wait_held() {
    std::unique_lock g(mutex_);
    return changed_.wait_for(g, std::chrono::seconds(20), [&] { return held_; });
  }
  void release() {
    std::lock_guard g(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

using TotalsBuildBeside = LedgerTest;

TEST_F(TotalsBuildBeside, APostingWhoseTransactionReadBeforeTheBuildWroteGoesThrough) {
  struct Case {
    const char* what;
    db::BuildHold at;
  };
  // Released before the sums by account are added, and before the rest are.
  const Case cases[] = {{"sums by account", db::BuildHold::summed}, {"the rest", db::BuildHold::accounts_added}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int k = 0; k < 3; ++k)
      post(entry(fmt::format("TB-{}-{}", n, k), "2024-03-1" + std::to_string(k),
                 {{"6200", 10.0 + k, 0}, {"1000", 0, 10.0 + k}}));
    // Totals missing: the next opening builds them in steps.
    exec("DROP TABLE perf_account_months");
    BuildStop stop(c.at);
    const auto path = db->path();
    db.reset();
    db = db::Database::open(path).value();
    ASSERT_TRUE(stop.wait_held());
    {
      auto conn = db->lock();
      auto tx = db::Transaction::begin(conn, "BEGIN");
      ASSERT_TRUE(tx.has_value());
      // The transaction's snapshot is taken by this read.
      ASSERT_TRUE(db::query_int64(conn, "SELECT COUNT(*) FROM journal_entries").has_value());
      stop.release();
      // Time for the build to reach its write, which must wait for this transaction.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      auto posted = ledger_service::post(*db, entry(fmt::format("TB-{}-late", n), "2024-03-20",
                                                    {{"6200", 7.25, 0}, {"1000", 0, 7.25}}));
      ASSERT_TRUE(posted.has_value()) << posted.error().to_string();
      auto committed = tx->commit();
      ASSERT_TRUE(committed.has_value()) << committed.error().to_string();
    }
    ASSERT_TRUE(db::wait_for_month_totals(*db).has_value());
    {
      auto conn = db->lock();
      EXPECT_TRUE(db::month_totals_ready(conn));
    }
    EXPECT_TRUE(books_invariants(*db));
    ++n;
  }
}

}  // namespace
}  // namespace velquorn::test
