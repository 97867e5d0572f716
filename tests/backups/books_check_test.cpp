// Books whose rows were changed behind the program's back: a backup so changed is refused by
// restore with nothing staged, an accountant's copy so changed is refused at opening (in the
// accountant tests), and the open company's file so changed is reported by the full health check,
// each naming the first fault in the program's words.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "app/command_table.h"
#include "app/setup.h"
#include "app/shared_state.h"
#include "commands/backup/backup_commands.h"
#include "common/file_io.h"
#include "db/books_check.h"
#include "db/database.h"
#include "models/ledger/journal_entry.h"
#include "services/backup/backup_files.h"
#include "services/backup/database_health_service.h"
#include "services/ledger/ledger_service.h"
#include "support/bare_write.h"
#include "support/books_invariants.h"
#include "support/command_call.h"
#include "support/company_fixture.h"
#include "support/schema_versions.h"
#include "support/sql_query.h"

namespace velquorn {
namespace {

namespace fs = std::filesystem;

// A row change another program could make, and the first fault the books check names for it.
struct Tampering {
  // Printed beside a failed expectation to tell the cases apart; no check compares it with
  // anything.
  const char* what;
  // Run as it stands on a copy of the books, and may hold several statements split by semicolons,
  // as the 1e308 case does.
  std::string sql;
  // The whole sentence, ids and figures included. The restore and health tests compare it for
  // equality, so a change to the wording of a fault has to be made here too.
  std::string fault;
};

// Fills one set of books that agrees with itself, then keeps a copy in `pristine`. Tests alter
// copies of that file, so a case starts from the same sound rows whatever the case before it
// changed.
class TamperedBooks : public ::testing::Test {
 protected:
  // The order matters: rows first, then the proof that they are sound, then the copy. A failed
  // ASSERT in here makes GoogleTest skip the test body, so no test goes on with half-filled books.
  void SetUp() override {
    fs::create_directories(company);
    db = std::shared_ptr<db::Database>(test::fresh_company(company));
    // An entry of 982.00 from the bank to an expense, three changes in the audit log, an
    // invoice and a bill that agree with their lines, and a void invoice that shows nothing.
    models::JournalEntry e;
    e.entry_number = "JE-1";
    e.entry_date = "2025-03-04";
    e.is_posted = true;
    // The debit goes in first because tamperings() takes the lowest line id of the entry to be the
    // debit. Swapped, its changes would land on the credit and the expected sentences would be
    // wrong.
    for (const auto& [number, debit, credit] : {std::tuple{"6200", 982.0, 0.0}, std::tuple{"1000", 0.0, 982.0}}) {
      models::JournalEntryLine line;
      line.account_id = test::account_id(*db, number);
      line.debit_amount = debit;
      line.credit_amount = credit;
      e.lines.push_back(line);
    }
    auto posted = ledger_service::post(*db, e);
    ASSERT_TRUE(posted) << posted.error().to_string();
    // The id given at posting; the fault sentences quote this number and not JE-1.
    entry = *posted;
    // At least three rows are needed: deleting the last but one must leave a row on both sides of
    // the gap, or it would not count as the middle of the log.
    test::exec_sql(*db,
                   "INSERT INTO audit_log (table_name, record_id, action) VALUES ('customers', 1, 'create'), "
                   "('customers', 1, 'update'), ('customers', 1, 'update')");
    // Read back and not taken to be three, so rows logged by the earlier steps are counted in. The
    // first id is later worked out as last - rows + 1, which holds while the ids run without a
    // gap: three rows ending at 3 give 1.
    audit_rows = test::query_int(*db, "SELECT COUNT(*) FROM audit_log");
    audit_last = test::query_int(*db, "SELECT MAX(id) FROM audit_log");
    test::exec_sql(*db, "INSERT INTO customers (company_name) VALUES ('Acme')");
    // INV-7 owes its full 250. INV-8 is void: it keeps its total of 40 but shows 0 paid and 0
    // owing, which is what a later case breaks by setting 40 owing.
    test::exec_sql(*db,
                   "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, subtotal, "
                   "total, amount_paid, balance_due) VALUES ('INV-7', (SELECT MAX(id) FROM customers), "
                   "'2025-03-04', '2025-04-03', 'sent', 250, 250, 0, 250), ('INV-8', (SELECT MAX(id) FROM "
                   "customers), '2025-03-04', '2025-04-03', 'void', 40, 40, 0, 0)");
    // One line per invoice at the invoice's own total, so the lines add up to the subtotals of 250
    // and 40.
    test::exec_sql(*db,
                   "INSERT INTO invoice_line_items (invoice_id, description, quantity, unit_price, line_total) "
                   "SELECT id, 'Work', 1, total, total FROM invoices");
    test::exec_sql(*db, "INSERT INTO vendors (company_name) VALUES ('Supplies Co')");
    // Subtotal 100 plus tax 0 gives the total of 100, and nothing is paid, so 100 is owing.
    test::exec_sql(*db,
                   "INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, subtotal, tax_amount, "
                   "total, amount_paid, balance_due) VALUES ('B-3', (SELECT MAX(id) FROM vendors), '2025-03-04', "
                   "'2025-04-03', 'open', 100, 0, 100, 0, 100)");
    test::exec_sql(*db,
                   "INSERT INTO bill_line_items (bill_id, account_id, description, quantity, unit_price, line_total) "
                   "SELECT id, (SELECT id FROM accounts WHERE account_number = '6200'), 'Paper', 1, 100, 100 "
                   "FROM bills");
    // If the books were at fault before any change, the first fault named could be that one and
    // not the one a case plants.
    ASSERT_TRUE(test::books_invariants(*db));
    states.manage(db);
    register_backup_commands(table);
    table.freeze();
    fs::create_directories(dir / "chosen");
    // Taken last so that the copy holds the rows above. The tests still have the open books in
    // `db` to read ids and names from.
    ASSERT_TRUE(backup::vacuum_into(*db, pristine));
  }
  // The own-data list belongs to the process, not to the fixture, so the value read at
  // construction is put back and no later test inherits a changed one.
  void TearDown() override { file_io::set_own_data(saved_own); }

  // The first line of the entry (the debit) and the account names the faults quote.
  std::vector<Tampering> tamperings() {
    // A subquery and not a fixed id, worked out inside whichever copy the statement runs on.
    const auto line = fmt::format("(SELECT MIN(id) FROM journal_entry_lines WHERE journal_entry_id = {})", entry);
    // Account names are read from the open books, so the expected sentences follow the chart that
    // was seeded. A missing account would give an empty name and fail on the comparison.
    const auto name = [&](const char* number) {
      return test::query_text(*db, fmt::format("SELECT name FROM accounts WHERE account_number = '{}'", number))
          .value_or("");
    };
    // The value is pasted in as an SQL expression, which lets one helper write a sum, a text, a
    // blob or NULL.
    const auto on_line = [&](const char* value) {
      return fmt::format("UPDATE journal_entry_lines SET debit_amount = {} WHERE id = {}", value, line);
    };
    // Where a change breaks several rules, the sentence is for the fault reported first: a
    // subtotal of 205 also disagrees with the total of 250, but the lines are named. Other cases
    // are built to break just the rule they are about. Setting 1e308 on both sides keeps the entry
    // balanced, so its size is the fault, and the bill's balance moves to 110 with its total. The
    // figures follow from the 982.00 posted: 982 + 899 = 1,881 and 982 + 12,345 = 13,327.
    return {
        {"a line's debit 899 more", on_line("debit_amount + 899"),
         fmt::format("Journal entry {} does not balance: debits 1,881.00, credits 982.00.", entry)},
        {"a negative line", on_line("-982"),
         fmt::format("Journal entry {} has a negative debit (-982.00): a line's amounts are never below zero.",
                     entry)},
        {"a text amount", on_line("'982.00 dollars'"),
         fmt::format("Journal entry {} has a debit that is not an amount: it holds text.", entry)},
        {"a binary amount", on_line("x'0102'"),
         fmt::format("Journal entry {} has a debit that is not an amount: it holds binary data.", entry)},
        {"no amount", on_line("NULL"),
         fmt::format("Journal entry {} has a debit that is not an amount: it holds nothing (NULL).", entry)},
        {"an amount of 1e308",
         fmt::format("UPDATE journal_entry_lines SET debit_amount = 1e308 WHERE id = {0}; UPDATE "
                     "journal_entry_lines SET credit_amount = 1e308 WHERE journal_entry_id = {1} AND id <> {0}",
                     line, entry),
         fmt::format("Journal entry {} has a debit beyond the largest amount the books take (999,999,999,999.99).",
                     entry)},
        {"a stored balance 12,345 away from its lines",
         "UPDATE accounts SET current_balance = current_balance + 12345 WHERE account_number = '6200'",
         fmt::format("Account 6200 ({}) holds a balance of 13,327.00, but its lines add up to 982.00.", name("6200"))},
        {"an emptied audit log", "DELETE FROM audit_log",
         fmt::format("The audit log is empty, but it recorded {} changes: its rows were removed.", audit_last)},
        {"the audit log's newest row gone", "DELETE FROM audit_log WHERE id = (SELECT MAX(id) FROM audit_log)",
         fmt::format("The audit log ends at entry {}, but it recorded entries up to {}: its latest rows were removed.",
                     audit_last - 1, audit_last)},
        {"a row from the middle of the audit log", fmt::format("DELETE FROM audit_log WHERE id = {}", audit_last - 1),
         fmt::format("The audit log is missing 1 of its entries between {} and {}: rows were removed.",
                     audit_last - audit_rows + 1, audit_last)},
        {"an invoice's subtotal off its lines", "UPDATE invoices SET subtotal = 205 WHERE invoice_number = 'INV-7'",
         "Invoice INV-7 has a subtotal of 205.00, but its lines add up to 250.00."},
        {"a void invoice still owing", "UPDATE invoices SET balance_due = 40 WHERE invoice_number = 'INV-8'",
         "Invoice INV-8 is void but still shows 0.00 paid and 40.00 owing."},
        {"a bill's total off its subtotal and tax", "UPDATE bills SET total = 110, balance_due = 110",
         "Bill B-3 has a total of 110.00, but its subtotal plus tax is 100.00."},
    };
  }

  // Goes through the command table by name, so the tests see the reply text a caller of the
  // command would get.
  test::Reply restore(const fs::path& chosen) {
    return test::call_command(table, states, "restore_database_backup", {{"backupPath", chosen.string()}});
  }
  // Lies beside the open company's file; a restore that was accepted leaves its copy here until a
  // start applies or refuses it.
  fs::path staged() const { return company / "accounting.db.restore-staged"; }

  // Declared first because the two paths below are built from it. Members are destroyed in reverse
  // order, so the database handles go before the folder that holds their files.
  test::TempDir dir;
  const fs::path company = dir / "root" / "companies" / "c";
  const fs::path pristine = dir / "chosen" / "pristine.db";
  // Shared with `states`; a test that needs the file closed has to let go of both.
  std::shared_ptr<db::Database> db;
  std::int64_t entry = 0;
  std::int64_t audit_rows = 0;
  std::int64_t audit_last = 0;
  app::StateRegistry states;
  app::CommandTable table;
  std::vector<fs::path> saved_own = file_io::own_data();
};

TEST_F(TamperedBooks, ABackupWithChangedRowsIsRefusedAndNothingIsStaged) {
  // Shows that the refusals below come from the changed rows and not from the file or the command.
  // The staged copy it leaves is then removed, or the later checks for one would find it.
  ASSERT_TRUE(restore(pristine).ok) << "the untouched backup restores";
  fs::remove(staged());
  for (const auto& t : tamperings()) {
    const fs::path chosen = dir / "chosen" / "tampered.db";
    // copy_file without options fails when the target exists, so the file of the case before must
    // go first.
    fs::remove(chosen);
    fs::copy_file(pristine, chosen);
    test::write_behind_the_back(chosen, t.sql);
    // Taken after the change and compared at the end: a refused restore must leave the chosen file
    // byte for byte as it found it.
    const auto before = test::file_bytes(chosen);
    const auto reply = restore(chosen);
    EXPECT_FALSE(reply.ok) << t.what;
    EXPECT_EQ(reply.text, "This backup's figures do not hold together, so it would restore books that are wrong. " +
                              t.fault + " Restore was cancelled and your current data is untouched.")
        << t.what;
    EXPECT_FALSE(fs::exists(staged())) << t.what;
    // The second name is looked for as well, so work left behind under it would fail the test too.
    EXPECT_FALSE(fs::exists(company / "accounting.db.restore-staging")) << t.what;
    EXPECT_EQ(test::file_bytes(chosen), before) << t.what;
  }
}

// A restore staged whole, then changed before the start that would apply it: the start checks
// the books again and keeps the current ones.
TEST_F(TamperedBooks, AStagedRestoreChangedBeforeTheStartIsNotApplied) {
  ASSERT_TRUE(restore(pristine).ok);
  // The first case, a debit 899 too high; moving another case to the front of the list changes
  // what this test plants.
  const auto t = tamperings().front();
  test::write_behind_the_back(staged(), t.sql);
  // Marks the current books after the copy was staged, so the company name tells at the end which
  // of the two files was opened.
  test::exec_sql(*db, "UPDATE company_settings SET company_name = 'Current books'");
  // The registry and the fixture both hold the database; dropping both closes it before the start
  // below opens the same folder.
  states = app::StateRegistry{};
  db.reset();

  app::StateRegistry started;
  std::vector<std::string> said;
  app::SetupOptions options;
  // The line is a view, so it is copied into a string to be read after the call has returned.
  options.diagnostics = [&](std::string_view line) { said.emplace_back(line); };
  options.seed_defaults = nullptr;
  ASSERT_TRUE(app::setup_app_in(started, company, dir / "root", options));
  ASSERT_FALSE(said.empty());
  EXPECT_TRUE(said[0].starts_with("Staged restore not applied: The staged restore failed verification")) << said[0];
  EXPECT_NE(said[0].find(t.fault), std::string::npos) << said[0];
  // The refused copy is gone, so the next start does not meet it again.
  EXPECT_FALSE(fs::exists(staged()));
  auto books = started.find<db::Database>();
  ASSERT_TRUE(books);
  // The staged copy was made before this name was set, so finding it proves the current books were
  // kept.
  EXPECT_EQ(test::query_text(*books, "SELECT company_name FROM company_settings"), "Current books");
}

// The open company's file changed by another program while it is open: the full health check
// reports the fault; the quick check, which reads only the file's structure, does not judge rows.
TEST_F(TamperedBooks, TheFullHealthCheckReportsRowsChangedBehindTheProgramsBack) {
  // The unchanged books first: no fault gives an empty list of messages, not null or a missing
  // member.
  const auto sound = test::call_command(table, states, "full_database_health", json::object());
  ASSERT_TRUE(sound.ok) << sound.text;
  EXPECT_EQ(sound.value["ok"], true);
  EXPECT_EQ(sound.value["messages"], json::array());
  for (const auto& t : tamperings()) {
    // Each on a company of its own, open as the program holds it, changed beside it.
    test::TempDir other;
    fs::copy_file(pristine, other / "accounting.db");
    auto opened = db::Database::open(other / "accounting.db");
    ASSERT_TRUE(opened) << t.what;
    auto& books = **opened;
    // Checked sound on the same open handle before the change, so the second report has to come
    // from reading the rows again.
    ASSERT_TRUE(backup::full_database_health(books).ok) << t.what;
    test::write_behind_the_back(other / "accounting.db", t.sql);
    const auto report = backup::full_database_health(books);
    EXPECT_FALSE(report.ok) << t.what;
    ASSERT_FALSE(report.messages.empty()) << t.what;
    // Just the first message is compared, since one change can cause more: a debit 899 higher also
    // leaves account 6200's stored 982.00 short of its lines.
    EXPECT_EQ(report.messages.front(), t.fault) << t.what;
    // Rebuilding an index cannot correct a wrong figure, so the report must not offer it.
    EXPECT_FALSE(report.repairable_by_reindex) << t.what;
    EXPECT_TRUE(backup::quick_database_health(books).ok) << t.what;
  }
}

// Every fault is listed, not only the first, up to the number asked; a name from the file is
// quoted in its bounded form.
TEST_F(TamperedBooks, TheCheckListsEveryFaultUpToTheNumberAsked) {
  // The first statement puts one fault on each account. The new invoice number is 84 characters,
  // INV- and 80 zeros. A subtotal of 1 disagrees with the lines of both invoices and with their
  // totals, which makes four more faults.
  test::write_behind_the_back(company / "accounting.db",
                              "UPDATE accounts SET current_balance = current_balance + 1; "
                              "UPDATE invoices SET invoice_number = 'INV-' || hex(zeroblob(40)) "
                              "WHERE invoice_number = 'INV-7'; UPDATE invoices SET subtotal = 1");
  const auto accounts = test::query_int(*db, "SELECT COUNT(*) FROM accounts");
  // The limit has to stay above the number of accounts plus four, or the list would be cut and the
  // count below would fail.
  auto all = db::books_faults(*db, 1000);
  ASSERT_TRUE(all) << all.error().message;
  // Every account, then both invoices' subtotals, then both totals.
  ASSERT_EQ(static_cast<std::int64_t>(all->size()), accounts + 4);
  // With n accounts, places 0 to n - 1 are accounts, n and n + 1 the subtotals of INV-7 and INV-8,
  // n + 2 and n + 3 their totals.
  const auto at = [&](std::int64_t i) { return (*all)[static_cast<std::size_t>(i)]; };
  EXPECT_TRUE(at(accounts - 1).starts_with("Account ")) << at(accounts - 1);
  const auto long_name = at(accounts);
  EXPECT_TRUE(long_name.starts_with("Invoice INV-000000000000000000000000000000000000…")) << long_name;
  // The cut number must not be followed by the full one later in the same sentence.
  EXPECT_EQ(long_name.find("00000000000000000000000000000000000000000"), std::string::npos) << long_name;
  EXPECT_TRUE(at(accounts + 1).starts_with("Invoice INV-8 has a subtotal of 1.00")) << at(accounts + 1);
  EXPECT_TRUE(at(accounts + 3).starts_with("Invoice INV-8 has a total of 40.00")) << at(accounts + 3);
  // A smaller limit gives the start of the same list in the same order, not some other two faults.
  auto two = db::books_faults(*db, 2);
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, std::vector<std::string>(all->begin(), all->begin() + 2));
}

}  // namespace
}  // namespace velquorn
