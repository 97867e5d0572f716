// Every windowed read asked for stretches at the far edges of a 64-bit offset, through the
// command table as the page calls it and through a signed-in host session: an offset at or past
// the rows answers an empty window beside the whole answer's count, the last row answers alone,
// and no offset near the largest count ends the process; the refusals of a negative offset and a
// limit outside 1 to 1000 stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "db/row_window.h"
#include "support/all_commands_fixture.h"

namespace velquorn::test {
namespace {

// The top of the signed 64-bit range: adding even 1 to it as a plain int64 would overflow, so the
// far offsets below are built by subtracting from it.
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

// One windowed read: its arguments around a window, and where its answer keeps the count of the
// whole answer and the stretch's rows.
struct WindowedRead {
  std::string_view command;
  // Builds the arguments for one call. The hosted flag picks the spelling of the keys, since the
  // two callers name the same argument differently.
  std::function<json(json window, bool hosted)> args;
  // Keys to follow from the answer's root, outermost first; count_of walks them, so a nested count
  // such as totals then employees needs two entries.
  std::vector<std::string> count_at;  // the path to the count of the whole answer's rows
  std::string rows_at;                // the key of the stretch's rows
};

// Seeds a company with more than one row behind each read. With a single row or none, the
// first-row, last-row and past-the-end offsets would run together and prove little.
class WindowEdges : public AllCommandsTest {
 protected:
  void SetUp() override {
    AllCommandsTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so this check keeps the
    // seeding from running on a half-built fixture.
    if (HasFatalFailure()) return;

    const json bank = ok("create_bank_account", {{"account",
                                                   {{"name", "Operating"},
                                                    {"account_type", "checking"},
                                                    {"ledger_account_id", account("1010")},
                                                    {"current_balance", 0}}}});
    ASSERT_TRUE(bank.is_object() && bank.contains("id") && bank["id"].is_number_integer()) << bank.dump();
    bank_id = bank["id"].get<std::int64_t>();
    // Three deposits of 100, 200 and 300. The day is pasted after a literal 0, so this date
    // pattern holds only up to d = 9.
    for (int d = 1; d <= 3; ++d)
      ok("create_bank_register_entry", {{"entry",
                                          {{"bank_account_id", bank_id},
                                           {"entry_type", "deposit"},
                                           {"date", fmt::format("2024-03-0{}", d)},
                                           {"amount", 100 * d},
                                           {"category_account_id", account("4000")}}}});
    // The ending balance of 600 is the sum of the deposits above on an opening balance of 0;
    // change it along with them.
    const json rec = ok("start_bank_reconciliation",
                        {{"bankAccountId", bank_id}, {"statementDate", "2024-03-31"}, {"statementEndingBalance", 600}});
    ASSERT_TRUE(rec.is_object() && rec.contains("id") && rec["id"].is_number_integer()) << rec.dump();
    reconciliation_id = rec["id"].get<std::int64_t>();
    json employees = json::array();
    // Two employees give the pay run two paychecks, enough for the test's demand that each answer
    // count more than one row.
    for (const char* name : {"Ada", "Bo"}) {
      const json e = ok("create_employee", {{"employee", {{"first_name", name}, {"last_name", "Stone"}, {"pay_rate", 52000}}}});
      ASSERT_TRUE(e.is_object() && e.contains("id") && e["id"].is_number_integer()) << e.dump();
      employees.push_back(e["id"]);
    }
    const json drafted = ok("create_pay_run", {{"payPeriodStart", "2024-03-01"},
                                           {"payPeriodEnd", "2024-03-15"},
                                           {"payDate", "2024-03-15"},
                                           {"employeeIds", employees}});
    ASSERT_TRUE(drafted.is_object() && drafted.contains("id") && drafted["id"].is_number_integer()) << drafted.dump();
    pay_run_id = drafted["id"].get<std::int64_t>();
  }

  // The arguments as the page names them, or as the host does (snake case).
  std::vector<WindowedRead> reads() const {
    // The year 2024 spans the deposits and the pay run's dates. This lambda captures nothing,
    // while the ones below that capture this read the ids when called, so they need the fixture
    // alive and SetUp finished.
    const auto period = [](json window, bool hosted) {
      return json{{hosted ? "start_date" : "startDate", "2024-01-01"},
                  {hosted ? "end_date" : "endDate", "2024-12-31"},
                  {"window", std::move(window)}};
    };
    return {
        {"get_general_ledger", period, {"total_rows"}, "rows"},
        {"get_custom_transaction_report", period, {"total_rows"}, "rows"},
        {"get_bank_register",
         [this](json window, bool hosted) {
           return json{{hosted ? "bank_account_id" : "bankAccountId", bank_id}, {"window", std::move(window)}};
         },
         {"matched"},
         "lines"},
        {"get_reconciliation_worksheet",
         [this](json window, bool hosted) {
           return json{{hosted ? "reconciliation_id" : "reconciliationId", reconciliation_id},
                       {"window", std::move(window)}};
         },
         {"matched"},
         "lines"},
        {"get_pay_run", [this](json window, bool) { return json{{"id", pay_run_id}, {"window", std::move(window)}}; },
         {"totals", "employees"},
         "items"},
    };
  }

  json read(bool hosted, const WindowedRead& r, json window) {
    return run(hosted, r.command, r.args(std::move(window), hosted));
  }

  // Steps a pointer down the answer one key at a time. A missing key or a count that isn't an
  // integer gives -1, which fails the caller's comparison; the contains check matters because
  // indexing a const json by an absent key is undefined.
  static std::int64_t count_of(const json& answer, const WindowedRead& r) {
    const json* at = &answer;
    for (const auto& key : r.count_at) {
      if (!at->is_object() || !at->contains(key)) return -1;
      at = &(*at)[key];
    }
    return at->is_number_integer() ? at->get<std::int64_t>() : -1;
  }

  std::int64_t bank_id = 0;
  std::int64_t reconciliation_id = 0;
  std::int64_t pay_run_id = 0;
};

TEST_F(WindowEdges, OffsetsAtTheEdgesOfAnInt64AnswerTheirRowsOrAnEmptyWindowWithTheCount) {
  for (const bool hosted : {false, true}) {
    for (const auto& r : reads()) {
      SCOPED_TRACE(fmt::format("{} {}", r.command, hosted ? "through the host" : "at the desktop"));
      // The baseline for the later comparisons. It must hold the whole answer within the limit of
      // 1000, or its last element would not be the answer's last row.
      json whole = read(hosted, r, {{"offset", 0}, {"limit", 1000}});
      ASSERT_FALSE(refused(whole)) << whole.dump();
      const std::int64_t total = count_of(whole, r);
      // Also catches the -1 that count_of gives for a missing count.
      ASSERT_GT(total, 1) << whole.dump();
      ASSERT_EQ(static_cast<std::int64_t>(whole[r.rows_at].size()), total);
      // The smallest and largest limits the reads accept.
      for (const std::int64_t limit : {std::int64_t{1}, std::int64_t{1000}}) {
        struct Case {
          std::int64_t offset;
          std::int64_t rows;
        };
        // The last two offsets straddle the overflow. With limit 1000, kLargest - 999 plus the
        // limit would be one past the largest int64, while kLargest - 1000 plus the limit lands
        // exactly on it. With limit 1 the fifth case equals the fourth.
        const Case cases[] = {
            {0, std::min(limit, total)},
            {total - 1, 1},
            {total, 0},
            {kLargest, 0},
            {kLargest - limit + 1, 0},
            {kLargest - limit, 0},
        };
        for (const auto& c : cases) {
          SCOPED_TRACE(fmt::format("offset {} limit {}", c.offset, limit));
          json w = read(hosted, r, {{"offset", c.offset}, {"limit", limit}});
          ASSERT_FALSE(refused(w)) << w.dump();
          EXPECT_EQ(count_of(w, r), total);
          // The offset comes back as asked, not pulled back to the row count.
          EXPECT_EQ(w["offset"], c.offset);
          ASSERT_TRUE(w[r.rows_at].is_array()) << w.dump();
          EXPECT_EQ(static_cast<std::int64_t>(w[r.rows_at].size()), c.rows);
          // The last row alone is the whole answer's last row.
          if (c.offset == total - 1) {
            EXPECT_EQ(w[r.rows_at][0], whole[r.rows_at].back());
          }
        }
      }
      // The read still answers after the far offsets.
      EXPECT_EQ(read(hosted, r, {{"offset", 0}, {"limit", 1000}})[r.rows_at], whole[r.rows_at]);
    }
  }
}

TEST_F(WindowEdges, ANegativeOffsetOrALimitOutsideOneToAThousandIsRefusedAsBefore) {
  // Each read words its limit refusal differently. The lookup below uses at, which throws for an
  // unlisted command, so a read added to reads() needs an entry here too.
  const std::map<std::string_view, std::string_view> limit_words = {
      {"get_general_ledger", "A window holds 1 to 1000 rows"},
      {"get_custom_transaction_report", "A window holds 1 to 1000 rows"},
      {"get_bank_register", "A register window holds 1 to 1000 lines"},
      {"get_reconciliation_worksheet", "A worksheet window holds 1 to 1000 lines"},
      {"get_pay_run", "A pay-run window holds 1 to 1000 paychecks"},
  };
  struct Case {
    std::int64_t offset;
    std::int64_t limit;
    bool offset_refused;
  };
  // No case breaks both rules at once, so the order in which they are checked is not pinned. The
  // pair of largest values has a valid offset and is refused for its limit.
  const Case cases[] = {
      {-1, 10, true}, {std::numeric_limits<std::int64_t>::min(), 10, true}, {0, 0, false},
      {0, 1001, false}, {0, -1, false}, {kLargest, kLargest, false}, {0, kLargest, false},
  };
  for (const bool hosted : {false, true}) {
    for (const auto& r : reads()) {
      for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {} offset {} limit {}", r.command, hosted ? "hosted" : "desktop", c.offset,
                                 c.limit));
        json w = read(hosted, r, {{"offset", c.offset}, {"limit", c.limit}});
        ASSERT_TRUE(refused(w)) << w.dump();
        const std::string message = w["err"]["message"].get<std::string>();
        const std::string_view words =
            c.offset_refused ? std::string_view("The window's offset can't be negative") : limit_words.at(r.command);
        EXPECT_NE(message.find(words), std::string::npos) << message;
      }
    }
  }
}

// Checks the arithmetic alone, with row counts no real table could reach.
TEST(RowStretch, CutsAnAnswerWithoutAddingPastTheLargestCount) {
  struct Case {
    // first and last bound a half-open range: offset 4 of 5 rows gives 4 to 5, one row, and offset
    // 5 gives 5 to 5, none.
    std::int64_t offset, limit, rows, first, last;
  };
  const Case cases[] = {
      {0, 100, 0, 0, 0},
      {0, 100, 5, 0, 5},
      {4, 100, 5, 4, 5},
      {5, 100, 5, 5, 5},
      {2, 2, 10, 2, 4},
      {kLargest, 1, 5, 5, 5},
      {kLargest, 1000, kLargest, kLargest, kLargest},
      {kLargest - 1000, 1000, kLargest, kLargest - 1000, kLargest},
      {kLargest - 999, 1000, kLargest, kLargest - 999, kLargest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("offset {} limit {} of {}", c.offset, c.limit, c.rows));
    const db::RowStretch s{c.offset, c.limit};
    EXPECT_EQ(s.first_of(c.rows), c.first);
    EXPECT_EQ(s.last_of(c.rows), c.last);
  }
  // The end stops at the largest value instead of wrapping; the next two lines show that a sum
  // which fits is left exact.
  EXPECT_EQ(db::window_end(kLargest, 1), kLargest);
  EXPECT_EQ(db::window_end(kLargest - 1, 1), kLargest);
  EXPECT_EQ(db::window_end(kLargest - 2, 1), kLargest - 1);
}

}  // namespace
}  // namespace velquorn::test
