// The replies written as they are read (the whole register, the general ledger asked whole, the
// whole journal, the exports) go out at the pace of whoever takes them. While one is held half
// sent, a posting still goes through, and the reply holds the books as they stood when it began:
// the same rows, one by one, as were read just before.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <utility>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "commands/backup/data_export_commands.h"
#include "commands/banking/bank_register_commands.h"
#include "commands/ledger/ledger_commands.h"
#include "common/json_writer.h"
#include "common/reply_outlet.h"
#include "db/in_transaction.h"
#include "db/month_balances.h"
#include "register/register_fixture.h"
#include "services/backup/export_service.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/general_ledger_window.h"
#include "support/json_list_length.h"

namespace velquorn::test {
namespace {

// The rows of `sent` are those of `read`, one by one; the first that differs is shown alone.
void expect_same_rows(const json& sent, const json& read) {
  ASSERT_EQ(sent.size(), read.size());
  for (std::size_t k = 0; k < sent.size(); ++k) ASSERT_EQ(sent[k], read[k]) << "row " << k;
}

// The lines of a text, as rows to compare.
json lines_of(std::string_view text) {
  json lines = json::array();
  for (std::size_t at = 0; at < text.size();) {
    const auto end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

class LongReplies : public RegisterTest {
 protected:
  std::int64_t acct = 0;
  // Enough lines that either reply leaves in several pieces.
  static constexpr int kEntries = 2400;

  void SetUp() override {
    static SeededCompany seed;
    static std::int64_t seeded_acct = 0;
    register_data_export_commands(exports);
    exports.freeze();
    if (set_up_from(seed)) {
      acct = seeded_acct;
      return;
    }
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
    {
      auto c = db->lock();
      ASSERT_TRUE(db::rebuild_month_balances(c).has_value());
    }
    seed.keep(*db);
    seeded_acct = acct;
  }

  // The export commands, run as the dispatcher runs them (an outlet open on this thread takes
  // their text as it is written); answers the text left at the end.
  app::CommandTable exports;
  std::string exported(std::string_view name, json args = json::object()) {
    app::CommandCall call;
    call.name = std::string(name);
    call.payload = std::move(args);
    auto reply = exports.find(name)->run(call, states);
    EXPECT_TRUE(reply.ok) << reply.body;
    return std::move(reply.body);
  }

  // Line memos long enough that the lines' CSV alone leaves in several pieces.
  void lengthen_line_memos() {
    exec("UPDATE journal_entry_lines SET description = printf('%s %0300d', description, id)");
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
  expect_same_rows(parsed_reply(text), windows);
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
      const json shown = parsed_reply(json_text_of(*w).text);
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
    const json rows = ledger_rows(parsed_reply(text));
    ASSERT_EQ(rows.size(), windows.size());
    for (std::size_t k = 0; k < rows.size(); ++k)
      for (const char* key : {"kind", "account_number", "account_name", "entry", "balance"})
        ASSERT_EQ(rows[k][key], windows[k][key]) << "row " << k << " " << key;
  }
}

TEST_F(LongReplies, TheWholeJournalHeldHalfSentLetsAPostingThroughAndHoldsTheBooksItBeganOn) {
  const auto journal = [&] {
    auto written = ledger_commands::get_journal_entries(*db, {});
    EXPECT_TRUE(written.has_value());
    return written ? written->text : std::string();
  };
  const std::string before = journal();
  ASSERT_EQ(json_list_length(before), std::size_t{kEntries});

  const auto [text, went_through] = held_while_posting(journal);
  EXPECT_TRUE(went_through);
  EXPECT_TRUE(same_reply(text, before));
  EXPECT_EQ(json_list_length(journal()), std::size_t{kEntries + 1});
}

TEST_F(LongReplies, TheJsonExportHeldHalfSentLetsAPostingThroughAndHoldsTheBooksItBeganOn) {
  lengthen_line_memos();
  // The clock is pinned: both documents say they were made at the same moment.
  const std::string before = exported("export_data_json");
  ASSERT_EQ(json_list_length(before, "journal_entries"), std::size_t{kEntries});

  const auto [text, went_through] = held_while_posting([&] { return exported("export_data_json"); });
  EXPECT_TRUE(went_through);
  EXPECT_TRUE(same_reply(text, before));
  EXPECT_EQ(json_list_length(exported("export_data_json"), "journal_entries"), std::size_t{kEntries + 1});
}

TEST_F(LongReplies, TheLinesCsvHeldHalfSentLetsAPostingThroughAndHoldsTheBooksItBeganOn) {
  lengthen_line_memos();
  const json lines_table = {{"tableName", "journal_entry_lines"}};
  const auto csv = [&](const std::string& reply) { return lines_of(parsed_reply(reply).get<std::string>()); };
  const std::string before = exported("export_table_csv", lines_table);
  // The header, then the two lines of each entry.
  ASSERT_EQ(csv(before).size(), 1 + 2 * kEntries);

  const auto [text, went_through] =
      held_while_posting([&] { return exported("export_table_csv", lines_table); });
  EXPECT_TRUE(went_through);
  EXPECT_TRUE(same_reply(text, before));
  EXPECT_EQ(csv(exported("export_table_csv", lines_table)).size(), 1 + 2 * kEntries + 2);
}

// A stream asked inside a transaction of the company's own connection reads on that connection:
// a reader beside it would not see what the transaction wrote.
TEST_F(LongReplies, InsideTheCompanysOwnTransactionEachStreamShowsWhatItWrote) {
  namespace ex = export_service;
  auto written = db::in_transaction(*db, [&](db::Connection&) -> Status {
    auto posted = ledger_service::post(*db, posting());
    if (!posted) return fail(posted.error());
    models::JournalEntryFilter that_day;
    that_day.date_from = that_day.date_to = "2024-05-20";
    auto journal = ledger_commands::get_journal_entries(*db, that_day);
    EXPECT_TRUE(journal.has_value());
    if (journal) {
      EXPECT_NE(journal->text.find("LS-LATE-1"), std::string::npos);
    }
    auto csv = ex::build_table_csv(*db, "journal_entries");
    EXPECT_TRUE(csv.has_value());
    if (csv) {
      EXPECT_NE(csv->find("LS-LATE-1"), std::string::npos);
    }
    auto document = ex::build_export_document(*db, ex::DocumentLayout::compact);
    EXPECT_TRUE(document.has_value());
    if (document) {
      EXPECT_NE(document->find("LS-LATE-1"), std::string::npos);
    }
    return {};
  });
  EXPECT_TRUE(written.has_value());
}

}  // namespace
}  // namespace velquorn::test
