// Filtered register windows read from the books after writes made by someone else: a second
// connection of the program on the same file (as a second program serving the same books
// writes), and a bare SQLite connection writing behind the program's back. The filters' figures
// kept on the company's connection are brought up to date by the marks every writer leaves in
// the file, and each window after a write holds exactly what the same window of the kept
// register holds, both ways. Writes made while a mark's trigger was away (dropped, then made
// again with its very text, or the marks taken away whole, as a rebuilt file would be) are never
// missed.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/command_table.h"
#include "db/database.h"
#include "db/month_balances.h"
#include "register/register_fixture.h"
#include "support/bare_write.h"
#include "support/command_call.h"
#include "support/sql_query.h"

namespace velquorn::test::shown_writes {
namespace {

class RegisterShownWrites : public RegisterTest {
 protected:
  std::int64_t acct = 0;
  std::int64_t other = 0;
  std::int64_t bank = 0;
  std::vector<std::int64_t> checks;
  std::int64_t open_rec = 0;
  std::vector<std::int64_t> lines_to_march;
  // The same file opened a second time, with the program's commands on it.
  std::shared_ptr<db::Database> second;
  app::StateRegistry second_states;

  // Entries over fourteen months written behind the posting core, checks (numbered, some to
  // print) and withdrawals written in the register, and every ninth line up to March but the
  // last cleared in a reconciliation left open.
  void SetUp() override {
    RegisterTest::SetUp();
    acct = bank_account();
    other = bank_account("Savings", "1020", "savings");
    bank = ledger("1010");
    exec(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 139) "
        "INSERT INTO journal_entries (entry_number, entry_date, description, source_type, is_posted) "
        "SELECT printf('SW-%05d', i), date('2023-01-01', '+' || (i * 425 / 140) || ' days'), "
        "'Payee ' || (i % 7), 'journal', 1 FROM n");
    exec(fmt::format(
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, "
        "line_order) SELECT id, {0}, description, CASE WHEN id % 3 = 0 THEN 10 + (id * 37) % 500 ELSE 0 END, "
        "CASE WHEN id % 3 = 0 THEN 0 ELSE 1 + (id * 53) % 300 + 0.25 END, 1 FROM journal_entries "
        "WHERE entry_number LIKE 'SW-%'",
        bank));
    exec(fmt::format(
        "INSERT INTO journal_entry_lines (journal_entry_id, account_id, description, debit_amount, credit_amount, "
        "line_order) SELECT e.id, {0}, 'offset', SUM(l.credit_amount), SUM(l.debit_amount), 2 "
        "FROM journal_entries e JOIN journal_entry_lines l ON l.journal_entry_id = e.id "
        "WHERE e.entry_number LIKE 'SW-%' GROUP BY e.id",
        ledger("6000")));
    {
      auto c = db->lock();
      ASSERT_TRUE(db::rebuild_month_balances(c).has_value());
    }
    for (int i = 0; i < 16; ++i) {
      const std::string date = fmt::format("2023-{:02}-{:02}", 1 + (i * 5) % 12, 2 + (i * 13) % 26);
      if (i % 4 == 0) write(entry(acct, "withdrawal", date, 6.5 + i));
      else checks.push_back(check(acct, date, 20 + i, {{"reference", std::to_string(3000 + i)}, {"to_print", i % 3 == 0}}));
    }
    open_rec = start(acct, "2023-03-31", 0);
    auto c = db->lock();
    auto ids = db::query_all(
        c,
        fmt::format("SELECT jel.id FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id "
                    "WHERE jel.account_id = {} AND jel.id % 9 = 0 AND je.entry_date <= '2023-03-31' ORDER BY jel.id",
                    bank),
        [](const db::Statement& st) { return st.get_int64(0); });
    ASSERT_TRUE(ids.has_value());
    lines_to_march = std::move(*ids);
    ASSERT_GT(lines_to_march.size(), 2u);
    for (std::size_t k = 0; k + 1 < lines_to_march.size(); ++k) clear(open_rec, lines_to_march[k]);
    auto opened = db::Database::open(db->path());
    ASSERT_TRUE(opened.has_value());
    second = std::move(*opened);
    second_states.manage(second);
  }
  void TearDown() override {
    second_states = app::StateRegistry{};
    second.reset();
    RegisterTest::TearDown();
  }

  json on_second(std::string_view name, json args) { return call_ok(table, second_states, name, std::move(args)); }
  std::int64_t write_on_second(const json& e) {
    const json id = on_second("create_bank_register_entry", {{"entry", e}});
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  }
  // A window's reply text, for same_reply.
  std::string window_text(const json& request) {
    return ok_text("get_bank_register", {{"bankAccountId", acct}, {"window", request}});
  }
  std::int64_t marks_objects() {
    return integer(
        "SELECT COUNT(*) FROM sqlite_master WHERE (type = 'trigger' AND name LIKE 'perf\\_register\\_marks\\_%' "
        "ESCAPE '\\') OR (type = 'table' AND name = 'perf_register_marks')");
  }
};

TEST_F(RegisterShownWrites, WindowsAfterAnotherConnectionsWritesHoldTheKeptRegistersRows) {
  // Every filter both ways, each over every date; some also between two dates, whose months at
  // the edges are counted over their days.
  std::vector<json> requests;
  for (const char* show : {"payments", "deposits", "uncleared", "to_print", "written", "checks", "all"})
    for (const bool dated : {false, true}) {
      const std::string_view s = show;
      if (s == "all" ? !dated : dated && s != "uncleared" && s != "checks") continue;
      for (const auto& [asc, start_at, limit] :
           {std::tuple<bool, std::int64_t, std::int64_t>{false, 0, 40}, {true, 10, 30}}) {
        json r = {{"show", show}, {"direction", asc ? "asc" : "desc"}, {"offset", start_at}, {"limit", limit}};
        if (dated) {
          r["from"] = "2023-03-17";
          r["to"] = "2023-10-02";
        }
        requests.push_back(std::move(r));
      }
    }
  // Read from the books first (another account's register kept in this one's place, the figures
  // brought up from the state before), then held against the kept register's windows.
  const auto same_either_way = [&] {
    ok("get_bank_register", {{"bankAccountId", other}, {"window", {{"sort", "payee"}}}});
    std::vector<std::string> read;
    for (const auto& r : requests) read.push_back(window_text(r));
    ok("get_bank_register", {{"bankAccountId", acct}, {"window", {{"sort", "payee"}}}});
    for (std::size_t k = 0; k < requests.size(); ++k) {
      SCOPED_TRACE(requests[k].dump());
      EXPECT_TRUE(same_reply(read[k], window_text(requests[k])));
    }
  };
  same_either_way();
  ASSERT_EQ(marks_objects(), 1 + 23) << "the table and its triggers, made at the opening";

  const auto dir = std::filesystem::temp_directory_path() / fmt::format("vq-shown-writes-{}", ::getpid());
  std::filesystem::create_directories(dir);
  const auto behind = [&](std::string sql) { write_behind_the_back(db->path(), sql); };
  // A trigger's text as the file keeps it, read before another program drops it.
  const auto stored = [&](std::string_view name) {
    return text(fmt::format("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = '{}'", name)).value_or("");
  };
  std::int64_t to_print = 0;
  const struct {
    const char* what;
    std::function<void()> write;
  } writes[] = {
      // Through the program's commands on the second connection.
      {"a check posted in a month held",
       [&] { write_on_second(entry(acct, "check", "2023-04-11", 77.25, {{"reference", "4100"}, {"to_print", true}})); }},
      {"a deposit posted in a month of no line before", [&] { write_on_second(entry(acct, "deposit", "2024-05-03", 310)); }},
      {"a check moved to another month",
       [&] {
         on_second("update_bank_register_entry",
                   {{"journalEntryId", checks[3]}, {"entry", entry(acct, "check", "2024-05-20", 41, {{"reference", "3004"}})}});
       }},
      {"lines cleared and uncleared",
       [&] {
         for (const auto& [line, cleared] : {std::pair{lines_to_march.back(), true}, {lines_to_march.front(), false}})
           on_second("set_reconciliation_line_cleared",
                     {{"reconciliationId", open_rec}, {"journalEntryLineId", line}, {"cleared", cleared}});
       }},
      {"a reconciliation finished",
       [&] {
         exec_sql(*second, fmt::format("UPDATE bank_reconciliations SET statement_ending_balance = (SELECT "
                                       "SUM(jel.debit_amount - jel.credit_amount) FROM bank_reconciliation_items i JOIN "
                                       "journal_entry_lines jel ON jel.id = i.journal_entry_line_id WHERE "
                                       "i.reconciliation_id = {0}) WHERE id = {0}",
                                       open_rec));
         on_second("finalize_bank_reconciliation", {{"reconciliationId", open_rec}});
       }},
      {"a reconciliation reopened", [&] { on_second("reopen_bank_reconciliation", {{"reconciliationId", open_rec}}); }},
      {"a check voided in a later month",
       [&] { on_second("void_check", {{"request", {{"kind", "register"}, {"id", checks[5]}, {"void_date", "2024-01-20"}}}}); }},
      {"a check to print posted", [&] { to_print = write_on_second(entry(acct, "check", "2023-09-09", 12, {{"to_print", true}})); }},
      {"that check printed, which numbers it",
       [&] {
         on_second("print_register_checks", {{"request", {{"bank_account_id", acct}, {"journal_entry_ids", {to_print}}}},
                                             {"filePath", (dir / "checks.pdf").string()}});
       }},
      {"a reconciliation deleted", [&] { on_second("delete_bank_reconciliation", {{"reconciliationId", open_rec}}); }},
      // Behind the program's back.
      {"lines cleared in a reconciliation finished behind the program's back",
       [&] {
         behind(fmt::format(
             "INSERT INTO bank_reconciliations (bank_account_id, statement_date, statement_ending_balance, "
             "beginning_balance, status) VALUES ({0}, '2023-06-30', 0, 0, 'draft'); "
             "INSERT INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) SELECT (SELECT MAX(id) FROM "
             "bank_reconciliations), "
             "jel.id FROM journal_entry_lines jel JOIN journal_entries je ON je.id = jel.journal_entry_id WHERE "
             "jel.account_id = {1} AND je.entry_date BETWEEN '2023-06-01' AND '2023-06-30' AND jel.id % 2 = 0; "
             "UPDATE bank_reconciliations SET status = 'finalized', statement_ending_balance = (SELECT "
             "SUM(jel.debit_amount - jel.credit_amount) FROM bank_reconciliation_items i JOIN journal_entry_lines jel "
             "ON jel.id = i.journal_entry_line_id WHERE i.reconciliation_id = bank_reconciliations.id) WHERE "
             "statement_date = '2023-06-30'",
             acct, bank));
       }},
      // A writing statement's own conflict clause stands in for its triggers': a mark must be
      // made whatever it says, and refuse no write.
      {"a line cleared by an INSERT OR IGNORE, a print mark turned by an UPDATE OR FAIL, details written again by "
       "an INSERT OR REPLACE",
       [&] {
         behind(fmt::format(
             "INSERT OR IGNORE INTO bank_reconciliation_items (reconciliation_id, journal_entry_line_id) SELECT "
             "(SELECT MAX(id) FROM bank_reconciliations), MIN(jel.id) FROM journal_entry_lines jel JOIN journal_entries "
             "je ON je.id = jel.journal_entry_id WHERE jel.account_id = {0} AND je.entry_date BETWEEN '2023-06-01' AND "
             "'2023-06-30' AND jel.id % 2 = 1; "
             "UPDATE OR FAIL bank_register_details SET to_print = 1 - to_print WHERE journal_entry_id = {1}; "
             "INSERT OR REPLACE INTO bank_register_details SELECT * FROM bank_register_details WHERE journal_entry_id = "
             "{2}; UPDATE OR ROLLBACK bank_register_details SET to_print = 1 - to_print WHERE journal_entry_id = {2}",
             bank, checks[1], checks[6]));
       }},
      {"a check's number cleared and another's print mark turned",
       [&] {
         behind(fmt::format("UPDATE bank_register_details SET check_number = NULL WHERE journal_entry_id = {}; "
                            "UPDATE bank_register_details SET to_print = 1 - to_print WHERE journal_entry_id = {}",
                            checks[0], checks[7]));
       }},
      {"an entry's text made a paycheck's, which numbers its money out",
       [&] {
         behind("UPDATE journal_entries SET description = 'Paycheck #Q5 \u2014 Ann' WHERE id = (SELECT MIN(je.id) FROM "
                "journal_entries je JOIN journal_entry_lines l ON l.journal_entry_id = je.id WHERE je.entry_number "
                "LIKE 'SW-%' AND l.credit_amount > 0 AND je.entry_date LIKE '2023-07-%')");
       }},
      {"lines written and an entry moved, then a hosted session's start counts them",
       [&] {
         behind(fmt::format(
             "INSERT INTO journal_entries (entry_number, entry_date, description, source_type, is_posted) VALUES "
             "('SW-X', '2023-08-14', 'Behind', 'journal', 1); "
             "INSERT INTO journal_entry_lines (journal_entry_id, account_id, debit_amount, credit_amount, line_order) "
             "SELECT id, {0}, 0, 33.5, 1 FROM journal_entries WHERE entry_number = 'SW-X' UNION ALL "
             "SELECT id, {1}, 33.5, 0, 2 FROM journal_entries WHERE entry_number = 'SW-X'; "
             "UPDATE journal_entries SET entry_date = '2023-02-27' WHERE entry_number = 'SW-00100'",
             bank, ledger("6000")));
         auto c = db->lock();
         ASSERT_TRUE(db::check_month_balances(c).has_value());
       }},
      // A write made while a trigger was away, the trigger then made again with its very text (as
      // a step rebuilding the table, then this program, would leave it): the file's triggers are
      // as they should be, but the write was not marked.
      {"a print mark turned while its trigger was away",
       [&] {
         const auto name = "perf_register_marks_bank_register_details_update";
         const std::string sql = stored(name);
         ASSERT_FALSE(sql.empty());
         behind(fmt::format("DROP TRIGGER {0}; UPDATE bank_register_details SET to_print = 1 - to_print WHERE "
                            "journal_entry_id = {1}; {2}",
                            name, checks[2], sql));
       }},
      // The marks and their triggers taken away (a file rebuilt by another program), with a write.
      {"a reconciliation reopened and lines uncleared with no marks in the file",
       [&] {
         std::string sql;
         for (std::int64_t k = 0;; ++k) {
           const auto name = text(
               "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'perf\\_register\\_marks\\_%' "
               "ESCAPE '\\' ORDER BY name LIMIT 1 OFFSET ?1",
               k);
           if (!name) break;
           sql += fmt::format("DROP TRIGGER {}; ", *name);
         }
         behind(sql +
                "DROP TABLE perf_register_marks; UPDATE bank_reconciliations SET status = 'draft' WHERE "
                "statement_date = '2023-06-30'; DELETE FROM bank_reconciliation_items WHERE id % 3 = 0");
         ASSERT_EQ(marks_objects(), 0);
       }},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.what);
    w.write();
    same_either_way();
  }
  EXPECT_EQ(marks_objects(), 1 + 23) << "made again by the next filtered window";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  // The items written behind the program's back leave the worksheet's kept days to be made again.
  auto c = db->lock();
  ASSERT_TRUE(db::rebuild_month_balances(c).has_value());
}

}  // namespace
}  // namespace velquorn::test::shown_writes
