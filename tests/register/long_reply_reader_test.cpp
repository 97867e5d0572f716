// The replies written as they are read (the whole register, the general ledger asked whole) go
// out at the pace of whoever takes them. While one is held half sent, a posting still goes
// through, and the reply holds the books as they stood when it began: the same rows, one by one,
// as the windows of that moment.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "commands/banking/bank_register_commands.h"
#include "common/json_writer.h"
#include "common/reply_outlet.h"
#include "db/month_balances.h"
#include "register/register_fixture.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/general_ledger_window.h"

namespace velquorn::test {
namespace {

class LongReplies : public RegisterTest {
 protected:
  std::int64_t acct = 0;
  // Enough lines that either reply leaves in several pieces.
  static constexpr int kEntries = 2400;

  void SetUp() override {
    RegisterTest::SetUp();
    acct = bank_account();
    exec(fmt::format(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
        "INSERT INTO journal_entries (entry_number, entry_date, description, source_type, is_posted) "
        "SELECT printf('LS-%05d', i), printf('2024-05-%02d', 1 + i % 31), 'Payee ' || (i % 17), 'journal', 1 "
        "FROM n",
        kEntries - 1));
    exec(fmt::format(
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, "
        "line_order) SELECT id, {0}, 'bank', CASE WHEN id % 3 = 0 THEN 5 + id % 400 ELSE 0 END, "
        "CASE WHEN id % 3 = 0 THEN 0 ELSE 1 + id % 250 + 0.5 END, 1 FROM journal_entries "
        "WHERE entry_number LIKE 'LS-%'",
        ledger("1010")));
    exec(fmt::format(
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, "
        "line_order) SELECT e.id, {0}, 'offset', l.credit_amount, l.debit_amount, 2 "
        "FROM journal_entries e JOIN journal_entry_lines l ON l.journal_entry_id = e.id "
        "WHERE e.entry_number LIKE 'LS-%'",
        ledger("6000")));
    auto c = db->lock();
    ASSERT_TRUE(db::rebuild_month_balances(c).has_value());
  }

  int late = 0;
  models::JournalEntry posting() {
    models::JournalEntry e;
    e.entry_number = fmt::format("LS-LATE-{}", ++late);
    e.entry_date = "2024-05-20";
    e.is_posted = true;
    e.lines = {journal_line("1010", 42.5, 0, 1), journal_line("6000", 0, 42.5, 2)};
    return e;
  }

  // Runs `write` on a thread of its own with an outlet that takes the first piece and then holds
  // until an entry has been posted from here; answers the whole text sent and whether the posting
  // went through while the reply was held.
  template <class Write>
  std::pair<std::string, bool> held_while_posting(Write write) {
    std::promise<void> first_piece;
    std::promise<void> posted;
    auto held = first_piece.get_future();
    auto go_on = posted.get_future().share();
    std::string sent;
    auto reply = std::async(std::launch::async, [&] {
      bool first = true;
      ReplyOutlet outlet([&](std::string_view piece) {
        sent += piece;
        if (first) {
          first = false;
          first_piece.set_value();
          // Bounded, so that a reply holding the company's lock fails the test instead of hanging it.
          (void)go_on.wait_for(std::chrono::seconds(30));
        }
        return true;
      });
      return write();
    });
    if (held.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the reply never left in pieces";
      posted.set_value();
      reply.get();
      return {sent, false};
    }
    auto post = std::async(std::launch::async, [&] { return ledger_service::post(*db, posting()); });
    const bool went_through = post.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    posted.set_value();
    const std::string rest = reply.get();
    EXPECT_TRUE(post.get().has_value());
    return {sent + rest, went_through};
  }
};

TEST_F(LongReplies, TheWholeRegisterHeldHalfSentLetsAPostingThroughAndHoldsTheBooksItBeganOn) {
  // The windows of the books as they stand before.
  json windows = json::array();
  for (std::int64_t offset = 0;; offset += 1000) {
    const json w = ok("get_bank_register", {{"bankAccountId", acct}, {"window", {{"offset", offset}, {"limit", 1000}}}});
    for (const auto& line : w["lines"]) windows.push_back(line);
    if (w["lines"].size() < 1000) break;
  }
  ASSERT_EQ(windows.size(), kEntries);

  const auto [text, went_through] = held_while_posting([&] {
    auto written = bank_register_commands::get_bank_register(*db, acct, 0, std::nullopt);
    EXPECT_TRUE(written.has_value());
    return written ? written->text : std::string();
  });
  EXPECT_TRUE(went_through);
  const json whole = json::parse(text);
  ASSERT_EQ(whole.size(), windows.size());
  for (std::size_t k = 0; k < whole.size(); ++k) ASSERT_EQ(whole[k], windows[k]) << "line " << k;
  // The posting is in the books, and in the next reply.
  EXPECT_EQ(ok("get_bank_register", {{"bankAccountId", acct}, {"limit", 0}}).size(), windows.size() + 1);
}

// The report's rows as a screen lays them out: each account's heading, opening, lines, closing.
json ledger_rows(const json& report) {
  json rows = json::array();
  for (const auto& a : report["accounts"]) {
    const auto row = [&](const char* kind, const json& entry, const json& balance) {
      rows.push_back({{"kind", kind}, {"account_number", a["account_number"]}, {"account_name", a["account_name"]},
                      {"entry", entry}, {"balance", balance}});
    };
    row("account", nullptr, nullptr);
    row("opening", nullptr, a["opening_balance"]);
    for (const auto& e : a["entries"]) row("entry", e, nullptr);
    row("closing", nullptr, a["closing_balance"]);
  }
  return rows;
}

TEST_F(LongReplies, TheGeneralLedgerHeldHalfSentLetsAPostingThroughAndHoldsTheBooksItBeganOn) {
  namespace rs = report_service;
  for (const bool collapse : {false, true}) {
    SCOPED_TRACE(collapse);
    json windows = json::array();
    for (std::int64_t offset = 0;; offset += rs::kMostLedgerRows) {
      auto w = rs::general_ledger_window(*db, "2024-05-01", "2024-05-31", std::nullopt, collapse,
                                         rs::RowWindow{offset, rs::kMostLedgerRows});
      ASSERT_TRUE(w.has_value()) << w.error().to_string();
      const json shown = json::parse(json_text_of(*w).text);
      for (const auto& r : shown["rows"]) windows.push_back(r);
      if (offset + rs::kMostLedgerRows >= w->total_rows) break;
    }
    // Two accounts, each with its heading, opening and closing around its lines.
    ASSERT_EQ(windows.size(), 2 * (kEntries + late + 3));

    const auto [text, went_through] = held_while_posting([&] {
      auto written = rs::general_ledger_text(*db, "2024-05-01", "2024-05-31", std::nullopt, collapse);
      EXPECT_TRUE(written.has_value());
      return written ? written->text : std::string();
    });
    EXPECT_TRUE(went_through);
    const json rows = ledger_rows(json::parse(text));
    ASSERT_EQ(rows.size(), windows.size());
    for (std::size_t k = 0; k < rows.size(); ++k)
      for (const char* key : {"kind", "account_number", "account_name", "entry", "balance"})
        ASSERT_EQ(rows[k][key], windows[k][key]) << "row " << k << " " << key;
  }
}

}  // namespace
}  // namespace velquorn::test
