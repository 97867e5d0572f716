/*
 * Sets up the books that the check-printing and 1099 tests start from, and creates vendors, bills,
 * payments and register checks through the registered commands rather than by writing their rows.
 * SetUp has to finish before a helper is called, because the helpers need both the open database
 * and the filled command table. The helpers feed each other: a vendor id goes into bill or
 * register_check, a bill id goes into pay_bills, and ledger turns an account number into the id
 * that the commands take. TearDown checks the whole books after the test and releases the pinned
 * clock.
 */
#include "checks/checks_fixture.h"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "commands/banking/bank_commands.h"
#include "commands/banking/bank_register_commands.h"
#include "commands/banking/check_print_commands.h"
#include "commands/purchases/bill_commands.h"
#include "commands/purchases/vendor_commands.h"
#include "services/security/session_secrets.h"
#include "commands/purchases/vendor_payment_commands.h"
#include "commands/reports/report_commands.h"
#include "common/clock.h"
#include "support/books_invariants.h"
#include "support/pdf_reading.h"
#include "support/sql_query.h"

namespace velquorn::test {

void ChecksTest::SetUp() {
  CommandDbTest::SetUp();
  // A failed ASSERT leaves SetUp at once and GoogleTest skips the test body, but TearDown still
  // runs, which is why TearDown tests db again.
  ASSERT_TRUE(db);
  using namespace std::chrono;
  // sys_days counts in UTC, so this is noon UTC. Noon keeps the local date at 15 June over nearly
  // all time zones: at UTC−11 it is 01:00 the same day.
  clock::set_fixed(sys_days{year{2026} / June / 15} + hours{12});
  states.manage(std::make_shared<security::SessionKey>());
  register_vendor_commands(table);
  register_bill_commands(table);
  register_vendor_payment_commands(table);
  register_bank_commands(table);
  register_bank_register_commands(table);
  register_check_print_commands(table);
  register_report_commands(table);
  table.freeze();
}

void ChecksTest::TearDown() {
  // A test that writes rows by hand turns check_books off before it ends; db is null when the base
  // SetUp failed.
  if (db && check_books) {
    EXPECT_TRUE(books_invariants(*db));
  }
  // Runs even when the books check fails, since EXPECT does not return. A time left fixed would
  // carry over into later tests in the same process.
  clock::set_fixed(std::nullopt);
}

std::int64_t ChecksTest::vendor(std::string_view name, json extra) {
  json v = {{"company_name", name}, {"is_active", true}, {"is_1099_eligible", true}};
  // Merged after the defaults, so a key in extra wins: {"is_active", false} gives an inactive
  // vendor.
  v.update(extra);
  auto id = ok("create_vendor", {{"vendor", v}});
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

std::int64_t ChecksTest::ledger(std::string_view number) { return account_id(*db, number); }

std::int64_t ChecksTest::bank_account(std::string_view name, std::string_view type) {
  // The number follows the count of bank accounts: 1910 while there are none, 1912 once there are
  // two. The ledger row goes in first because the command below needs its id.
  const auto number = fmt::format("19{:02}", 10 + count("bank_accounts"));
  exec(fmt::format("INSERT INTO accounts (account_number, name, account_type_id) VALUES ('{}', '{} ledger', 1)",
                   number, name));
  auto stored = ok("create_bank_account", {{"account",
                                            {{"name", name},
                                             {"account_type", type},
                                             {"ledger_account_id", ledger(number)},
                                             {"current_balance", 0}}}});
  // This command replies with the stored object, not a bare id as create_vendor does, so the id is
  // read out of it.
  return stored.is_object() && stored["id"].is_number_integer() ? stored["id"].get<std::int64_t>() : 0;
}

std::int64_t ChecksTest::bill(std::int64_t vendor_id, std::vector<std::pair<std::string, double>> lines,
                              std::string_view date, json extra) {
  json items = json::array();
  double total = 0;
  int order = 0;
  // Lines (6400, 700) and (6300, 300) get line_order 0 and 1 and bring total to 1000.
  for (const auto& [account, amount] : lines) {
    items.push_back({{"account_id", ledger(account)},
                     {"description", "work"},
                     {"quantity", 1},
                     {"unit_price", amount},
                     {"line_total", amount},
                     {"line_order", order++}});
    total += amount;
  }
  json b = {{"bill_number", ok("get_next_bill_number")},
            {"vendor_id", vendor_id},
            {"bill_date", date},
            {"due_date", date},
            {"status", "unpaid"},
            {"subtotal", total},
            {"tax_amount", 0},
            {"total", total},
            {"amount_paid", 0},
            {"balance_due", total},
            {"line_items", items}};
  // Nothing is recomputed after this merge: an extra that changes total has to bring matching
  // subtotal and balance_due.
  b.update(extra);
  auto id = ok("create_bill", {{"bill", b}});
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

json ChecksTest::pay_bills(std::vector<json> bills, std::string_view date, json extra) {
  json r = {{"payment_date", date}, {"payment_method", "check"}, {"bills", bills}};
  // The bank account and first check number have no default here; a test passes them in extra.
  r.update(extra);
  return ok("pay_bills", {{"request", r}});
}

std::int64_t ChecksTest::register_check(std::int64_t bank, std::int64_t vendor_id, std::string_view date,
                                        double amount, std::string_view category) {
  json e = {{"bank_account_id", bank},      {"entry_type", "check"},
            {"date", date},                 {"amount", amount},
            {"category_account_id", ledger(category)},
            {"payee", "Register payee"},    {"vendor_id", vendor_id}};
  auto id = ok("create_bank_register_entry", {{"entry", e}});
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

void ChecksTest::expect_letter_document(const std::string& pdf, int pages, std::string_view title) {
  // US Letter is 8.5 × 11 inches, at 72 points to the inch 612 × 792.
  EXPECT_TRUE(pdf_structure_ok(pdf));
  const auto facts = pdf_facts(pdf);
  EXPECT_EQ(facts.pages, pages);
  EXPECT_NEAR(facts.width_pt, 612, 0.5);
  EXPECT_NEAR(facts.height_pt, 792, 0.5);
  EXPECT_EQ(facts.title, title);
}

std::string ChecksTest::read_file(const std::string& file) {
  // Binary mode keeps the PDF's bytes as they are on every platform. A file that cannot be opened
  // gives an empty string, not an exception.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace velquorn::test
