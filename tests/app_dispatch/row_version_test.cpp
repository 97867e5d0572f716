// The version counter of the documents other users may hold open: every record answers the
// `row_version` stored on its row, the database raises it on each change, and a caller that sends
// it back with a change (the page sends the record it read) changes nothing by doing so. A change
// sent with the version its editor read (`expectedRowVersion`) is refused on this machine, as on a
// host, when the row has moved on since.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/row_version_gate.h"
#include "boundary/runner.h"
#include "common/clock.h"
#include "services/security/session_secrets.h"
#include "support/all_commands_fixture.h"
#include "support/command_fixture.h"

namespace velquorn::test {
namespace {

// Makes one row of each leased record through the commands and follows its stored `row_version` as
// later commands change it. The fixture's public helpers do the calls and the SQL reads, and
// `kinds()` lists, per table, how to make, read and change a row with them. The first test walks
// that list and shows that a counter sent inside the record has no effect. The second walks the
// command table, finds the list entry for each change that checks a version, and tries the change
// with wrong, right, spent and absent versions. The last sends versions that cannot be checked at
// all.
class RowVersionTest : public AllCommandsTest {
 public:
  // The functions in `kinds()` are not members of the fixture, so they work through public helpers
  // such as this one.
  json run(std::string_view command, json args) { return ok(command, std::move(args)); }
  json get_by(std::string_view command, std::int64_t id, std::string_view key) {
    return ok(command, {{std::string(key), id}});
  }
  // The id a create answers, whether it answers the id or the saved record.
  std::int64_t make(std::string_view command, json args) {
    // Create commands differ in what they answer, so both shapes are read here: a bare whole
    // number, or an object with a whole-number `id`. Any other answer marks the test failed but
    // does not stop it. The caller then gets 0, which the first test turns into a stop with its
    // check that the id is above 0.
    const json created = ok(command, std::move(args));
    if (created.is_number_integer()) return created.get<std::int64_t>();
    if (created.is_object() && created.contains("id") && created["id"].is_number_integer())
      return created["id"].get<std::int64_t>();
    ADD_FAILURE() << command << " answered no id: " << created.dump();
    return 0;
  }
  // For commands whose answer is not used as an id. It holds only when called straight after the
  // insert, before another row goes into the same table.
  std::int64_t newest(std::string_view table_name) {
    return integer(fmt::format("SELECT MAX(id) FROM {}", table_name));
  }
  // Reads the counter straight from the row, so a command's answer is compared with the database
  // and not with another command. A table name cannot be a bound parameter and is formatted into
  // the statement, so pass only names written in this file; the id is bound.
  std::int64_t stored_version(std::string_view table_name, std::int64_t id) {
    return integer(fmt::format("SELECT row_version FROM {} WHERE id = ?1", table_name), id);
  }
  std::int64_t ledger(std::string_view number) { return account(number); }
  std::int64_t an_expense_type() {
    return integer("SELECT id FROM account_types WHERE category = 'expense' ORDER BY id LIMIT 1");
  }
  // The element of a list answer with that id.
  static json with_id(const json& list, std::int64_t id) {
    // A row without an `id` counts as 0 and so matches no real id. When nothing matches, the
    // failure is recorded and an empty object returned, which has no `row_version`, so the first
    // test stops at its check for that key.
    for (const auto& row : list)
      if (row.is_object() && row.value("id", std::int64_t{0}) == id) return row;
    ADD_FAILURE() << "no row " << id << " in " << list.dump();
    return json::object();
  }

  // A test makes all its records in one database, so this runs several times in it: the invoice,
  // estimate, sales order, customer credit and recurring invoice each add a customer with this
  // same name. The same goes for vendors, employees and bank accounts, so a rule of unique names
  // in those commands would break these helpers.
  std::int64_t a_customer() {
    return make("create_customer", {{"customer", {{"company_name", "Acme Supply"}}}});
  }
  std::int64_t a_vendor() {
    return make("create_vendor",
                {{"vendor", {{"company_name", "Paper Mill"}, {"is_active", true}}}});
  }
  std::int64_t an_employee() {
    return make(
        "create_employee",
        {{"employee", {{"first_name", "Eve"}, {"last_name", "Stone"}, {"pay_rate", 52000}}}});
  }
  std::int64_t a_bank() {
    return make("create_bank_account", {{"account",
                                         {{"name", "Operating"},
                                          {"account_type", "checking"},
                                          {"ledger_account_id", account("1010")},
                                          {"current_balance", 0}}}});
  }
  // A document's whole `line_items` array, holding one line: `line(2, 50)` is two units at 50, for
  // a line worth 100.
  static json line(double quantity, double price) {
    return json::array({{{"description", "Work"},
                         {"quantity", quantity},
                         {"unit_price", price},
                         {"line_order", 0}}});
  }
};

// One lease-able record: how it is made, read back and changed through the commands.
struct Kind {
  // Serves both as the table name in the SQL that reads the counter and as the name the second
  // test compares with the table the gate gives for the command.
  std::string table;
  std::function<std::int64_t(RowVersionTest&)> create;
  std::function<json(RowVersionTest&, std::int64_t)> read;
  // The update command, its record argument and a field it writes; empty when the record has
  // no update of its own and is changed by `change` instead.
  std::string update;
  // The name the update command gives its record argument. It must equal the first part of the id
  // path that the gate holds for that command.
  std::string arg;
  // A key of the record and also a column of the table, since the second test selects it by this
  // name. A name ending in `_date` is given dates, any other is given text, so a number or a flag
  // would not fit here.
  std::string field;
  // May be empty too. A record with neither an update nor a change only has its answered version
  // compared with the stored one.
  std::function<void(RowVersionTest&, std::int64_t)> change;
};

// Each test makes a given kind at most once. The account and the journal entry carry fixed
// numbers, so making either twice in one database would repeat its number.
std::vector<Kind> kinds() {
  using T = RowVersionTest;
  // The returned function outlives this call, so it keeps its own copies of the command and the
  // key; captured by reference they would dangle. The key is the name of the id argument: `id`
  // unless given, `creditId` for a customer credit.
  auto getter = [](std::string command, std::string key = "id") {
    return [command, key](T& t, std::int64_t id) { return t.get_by(command, id, key); };
  };
  return {
      {"accounts",
       [](T& t) {
         return t.make("create_account", {{"account",
                                           {{"account_number", "6990"},
                                            {"name", "Row Test"},
                                            {"account_type_id", t.an_expense_type()}}}});
       },
       getter("get_account"),
       "update_account",
       "account",
       "description",
       {}},
      {"journal_entries",
       [](T& t) {
         auto& k = t;
         // The entry is posted, so it is made balanced, 30 on each side. The tests then change
         // only its description and leave the lines as they were read.
         return k.make(
             "create_journal_entry",
             {{"entry",
               {{"entry_number", "JE-RV-1"},
                {"entry_date", "2024-06-03"},
                {"is_posted", true},
                {"lines",
                 json::array({{{"account_id", k.ledger("6400")}, {"debit_amount", 30}},
                              {{"account_id", k.ledger("1010")}, {"credit_amount", 30}}})}}}});
       },
       getter("get_journal_entry"),
       "update_journal_entry",
       "entry",
       "description",
       {}},
      {"customers",
       [](T& t) { return t.a_customer(); },
       getter("get_customer"),
       "update_customer",
       "customer",
       "notes",
       {}},
      {"products",
       [](T& t) {
         return t.make("create_product", {{"product", {{"name", "Widget"}}}});
       },
       getter("get_product"),
       "update_product",
       "product",
       "description",
       {}},
      {"services",
       [](T& t) {
         return t.make("create_service", {{"service", {{"name", "Consulting"}}}});
       },
       getter("get_service"),
       "update_service",
       "service",
       "description",
       {}},
      {"invoices",
       [](T& t) {
         auto& k = t;
         return k.make("create_invoice", {{"invoice",
                                           {{"invoice_number", ""},
                                            {"customer_id", k.a_customer()},
                                            {"invoice_date", "2024-06-03"},
                                            {"due_date", "2024-07-03"},
                                            {"status", "draft"},
                                            {"line_items", T::line(2, 50)}}}});
       },
       getter("get_invoice"),
       "update_invoice",
       "invoice",
       "notes",
       {}},
      {"estimates",
       [](T& t) {
         auto& k = t;
         return k.make("create_estimate", {{"estimate",
                                            {{"estimate_number", ""},
                                             {"customer_id", k.a_customer()},
                                             {"estimate_date", "2024-06-03"},
                                             {"expiry_date", "2024-07-03"},
                                             {"status", "draft"},
                                             {"line_items", T::line(1, 80)}}}});
       },
       getter("get_estimate"),
       "update_estimate",
       "estimate",
       "notes",
       {}},
      {"sales_orders",
       [](T& t) {
         auto& k = t;
         return k.make("create_sales_order", {{"order",
                                               {{"order_number", ""},
                                                {"customer_id", k.a_customer()},
                                                {"order_date", "2024-06-03"},
                                                {"line_items", T::line(3, 10)}}}});
       },
       getter("get_sales_order"),
       "update_sales_order",
       "order",
       "notes",
       {}},
      {"customer_credits",
       [](T& t) {
         auto& k = t;
         // A credit is changed by voiding it, which is the change of state the first test watches
         // the counter for.
         return k.make(
             "issue_customer_credit",
             {{"credit",
               {{"customer_id", k.a_customer()}, {"credit_date", "2024-06-03"}, {"amount", 25}}}});
       },
       getter("get_customer_credit", "creditId"), "", "", "",
       [](T& t, std::int64_t id) {
         t.run("void_customer_credit", {{"creditId", id}});
       }},
      {"recurring_invoices",
       [](T& t) {
         auto& k = t;
         // The template is JSON kept as text inside the record: the two raw strings join into one
         // document with a single line of 1 at 100. `end_date` is not given here, so the update is
         // what first sets it, and it is a field that needs dates for its test values.
         return k.make("create_recurring_invoice",
                       {{"recurring",
                         {{"customer_id", k.a_customer()},
                          {"start_date", "2024-06-01"},
                          {"next_run_date", "2024-07-01"},
                          {"template_data", R"({"line_items":[{"description":"Work","quantity":1,)"
                                            R"("unit_price":100}],"discount_percent":0})"}}}});
       },
       getter("get_recurring_invoice"),
       "update_recurring_invoice",
       "recurring",
       "end_date",
       {}},
      {"vendors",
       [](T& t) { return t.a_vendor(); },
       getter("get_vendor"),
       "update_vendor",
       "vendor",
       "notes",
       {}},
      {"bills",
       [](T& t) {
         auto& k = t;
         // The figures agree with each other: 1 at 120 is the subtotal, with no tax the total is
         // 120, and with nothing paid 120 is still due. Change them together.
         return k.make("create_bill",
                       {{"bill",
                         {{"bill_number", k.run("get_next_bill_number", json::object())},
                          {"vendor_id", k.a_vendor()},
                          {"bill_date", "2024-06-03"},
                          {"due_date", "2024-07-03"},
                          {"status", "unpaid"},
                          {"subtotal", 120},
                          {"tax_amount", 0},
                          {"total", 120},
                          {"amount_paid", 0},
                          {"balance_due", 120},
                          {"line_items", json::array({{{"account_id", k.ledger("6400")},
                                                       {"description", "Paper"},
                                                       {"quantity", 1},
                                                       {"unit_price", 120},
                                                       {"line_total", 120},
                                                       {"line_order", 0}}})}}}});
       },
       getter("get_bill"),
       "update_bill",
       "bill",
       "notes",
       {}},
      {"vendor_credits",
       [](T& t) {
         auto& k = t;
         return k.make("issue_vendor_credit", {{"credit",
                                                {{"vendor_id", k.a_vendor()},
                                                 {"credit_date", "2024-06-03"},
                                                 {"amount", 200},
                                                 {"expense_account_id", k.ledger("6400")}}}});
       },
       [](T& t, std::int64_t id) {
         // A vendor credit is read by picking its row out of the list answer, so what is tested is
         // the version the list gives.
         return T::with_id(t.run("list_vendor_credits", json::object()), id);
       },
       "",
       "",
       "",
       {}},
      {"purchase_orders",
       [](T& t) {
         auto& k = t;
         return k.make("create_purchase_order",
                       {{"order",
                         {{"po_number", k.run("get_next_po_number", json::object())},
                          {"vendor_id", k.a_vendor()},
                          {"order_date", "2024-06-03"},
                          {"status", "draft"},
                          {"subtotal", 40},
                          {"tax_amount", 0},
                          {"total", 40},
                          {"line_items", json::array({{{"description", "Beams"},
                                                       {"quantity", 1},
                                                       {"unit_price", 40},
                                                       {"received_quantity", 0},
                                                       {"line_total", 40},
                                                       {"line_order", 0}}})}}}});
       },
       getter("get_purchase_order"),
       "update_purchase_order",
       "order",
       "notes",
       {}},
      {"bank_accounts",
       [](T& t) { return t.a_bank(); },
       getter("get_bank_account"),
       "update_bank_account",
       "account",
       "institution_name",
       {}},
      {"bank_transactions",
       [](T& t) {
         auto& k = t;
         // The import takes a list of transactions, and its answer is not used for the id. The
         // bank account is made while the arguments are built, so the imported row is the last one
         // added when `newest` looks for it.
         k.run("import_bank_transactions",
               {{"bankAccountId", k.a_bank()},
                {"transactions",
                 {{{"date", "2024-06-03"}, {"description", "Deposit"}, {"amount", 500}}}}});
         return k.newest("bank_transactions");
       },
       getter("get_bank_transaction"), "", "", "",
       [](T& t, std::int64_t id) {
         t.run("exclude_bank_transaction", {{"transactionId", id}});
       }},
      {"employees",
       [](T& t) { return t.an_employee(); },
       getter("get_employee"),
       "update_employee",
       "employee",
       "phone",
       {}},
      {"pay_runs",
       [](T& t) {
         auto& k = t;
         const auto worker = k.an_employee();
         return k.make("create_pay_run", {{"payPeriodStart", "2024-06-01"},
                                          {"payPeriodEnd", "2024-06-14"},
                                          {"payDate", "2024-06-14"},
                                          {"employeeIds", {worker}}});
       },
       getter("get_pay_run"), "", "", "",
       [](T& t, std::int64_t id) {
         t.run("approve_pay_run", {{"id", id}});
       }},
      {"projects",
       [](T& t) {
         return t.make("create_project", {{"project", {{"name", "Remodel"}}}});
       },
       getter("get_project"),
       "update_project",
       "project",
       "description",
       {}},
  };
}

TEST_F(RowVersionTest, EveryLeasedRecordAnswersItsStoredVersionAndSendingItBackChangesNothing) {
  for (const auto& kind : kinds()) {
    SCOPED_TRACE(kind.table);
    const std::int64_t id = kind.create(*this);
    // An `ASSERT` leaves the whole test, so the kinds after a failing one are not tried in that
    // run.
    ASSERT_GT(id, 0);
    auto read = kind.read(*this, id);
    ASSERT_TRUE(read.contains("row_version")) << read.dump();
    ASSERT_TRUE(read["row_version"].is_number_integer()) << read["row_version"].dump();
    const std::int64_t v0 = stored_version(kind.table, id);
    EXPECT_EQ(read["row_version"].get<std::int64_t>(), v0);

    if (kind.update.empty()) {
      // No update of its own: a change of state moves the counter all the same.
      if (!kind.change) continue;
      kind.change(*this, id);
      const std::int64_t v1 = stored_version(kind.table, id);
      // Asks only for a rise, not for exactly one, since a command may write its row more than
      // once.
      EXPECT_GT(v1, v0);
      EXPECT_EQ(kind.read(*this, id)["row_version"], v1);
      continue;
    }

    // The record as the page holds it, changed in one field, first without the counter...
    auto record = read;
    record.erase("row_version");
    // The assignment also adds the field when the record was read without it.
    record[kind.field] = kind.field.ends_with("_date") ? json("2030-01-31") : json("First change");
    ok(kind.update, {{kind.arg, record}});
    const std::int64_t v1 = stored_version(kind.table, id);
    EXPECT_GT(v1, v0) << "an update leaves the counter where it was";
    auto reread = kind.read(*this, id);
    EXPECT_EQ(reread["row_version"], v1);

    // ...then with a stale counter and with one far ahead: each update raises it by the same
    // steps as the one without, and the answer is the stored value.
    for (const std::int64_t sent : {v0, v1 + 1000}) {
      SCOPED_TRACE(sent);
      // If the counter goes from 1 to 2 on the first update, the steps are 1. Sending 1 must then
      // take it from 2 to 3, and sending 1002 from 3 to 4. Were the sent number stored, the
      // difference would not be 1. The record goes back otherwise as it was read, so a save that
      // alters no field must raise the counter as well.
      const std::int64_t before = stored_version(kind.table, id);
      auto again = reread;
      again["row_version"] = sent;
      ok(kind.update, {{kind.arg, again}});
      const std::int64_t after = stored_version(kind.table, id);
      EXPECT_EQ(after - before, v1 - v0);
      reread = kind.read(*this, id);
      EXPECT_EQ(reread["row_version"], after);
    }
  }
}

// Every change that checks a version, as the table states it: refused over a newer save in the
// host's own words with nothing written and no audit row, taken with the version the editor read,
// and taken without one.
TEST_F(RowVersionTest, EveryVersionedChangeChecksTheVersionItIsSentHereAsTheHostDoes) {
  // Kept in a variable because `kind` below is an iterator into it and is used through the whole
  // loop body.
  const auto all = kinds();
  const auto audit_rows = [&] { return integer("SELECT COUNT(*) FROM audit_log"); };
  bool any = false;
  for (const auto& e : table.entries()) {
    const auto row = app::row_version_gate::versioned_row_of(e.name, e.contract);
    if (!row) continue;
    any = true;
    SCOPED_TRACE(e.name);
    // Matches on the update command's name. A command newly made to check a version fails at the
    // next line until `kinds()` has an entry with that update.
    const auto kind = std::ranges::find(all, e.name, &Kind::update);
    ASSERT_NE(kind, all.end()) << "the test has no way to make a row of " << row->table;
    EXPECT_EQ(kind->table, row->table);
    // The record is the argument the id lies in.
    const std::string arg(row->id_path.substr(0, row->id_path.find('.')));
    // The argument is the id path up to its first dot: `vendor.id` would give `vendor`. A path
    // without a dot is taken whole.
    ASSERT_EQ(arg, kind->arg);
    // Three changes of the field told apart: refused, taken with the version, taken without.
    const auto value = [&](int change) {
      static const char* const kTexts[] = {"Stale change", "Change at the version read", "Change without a version"};
      static const char* const kDates[] = {"2031-03-31", "2030-01-31", "2029-05-31"};
      // The three values differ, so the stored field shows which of the changes got through.
      // `change` is used as an index without a check and must be 0, 1 or 2.
      return json(kind->field.ends_with("_date") ? kDates[change] : kTexts[change]);
    };
    const std::int64_t id = kind->create(*this);
    // Read as the page reads it (a read may store what it found), then the stored field itself.
    json record = kind->read(*this, id);
    const std::int64_t v0 = stored_version(kind->table, id);
    const auto stored = [&] { return text(fmt::format("SELECT {} FROM {} WHERE id = ?1", kind->field, kind->table), id); };
    const auto before = stored();

    record[kind->field] = value(0);
    // Counted after the record is made and read, so audit rows from those steps are not taken for
    // rows of a refused change.
    const std::int64_t audited = audit_rows();
    // The version must be equal, not merely recent enough: with 3 stored, both 4 and 2 are
    // refused.
    for (const std::int64_t sent : {v0 + 1, v0 - 1}) {
      SCOPED_TRACE(sent);
      EXPECT_EQ(refused(e.name, {{arg, record}, {"expectedRowVersion", sent}}), boundary::commands::kStaleRefusal);
      EXPECT_EQ(stored_version(kind->table, id), v0);
      EXPECT_EQ(stored(), before);
      EXPECT_EQ(audit_rows(), audited);
    }
    // The same change by the host's way in, where the argument is spelled `expected_row_version`
    // and the refusal comes back as an `err` object with a code and a message. The text must be
    // the very one given on this machine.
    const json hosted = ask(e.name, {{arg, record}, {"expected_row_version", v0 + 1}});
    EXPECT_EQ(hosted["err"]["code"], "stale") << hosted.dump();
    EXPECT_EQ(hosted["err"]["message"], std::string(boundary::commands::kStaleRefusal));
    EXPECT_EQ(stored_version(kind->table, id), v0);

    record[kind->field] = value(1);
    // Also shows that the refusals before it left the row alone, because `v0` is still the version
    // that is accepted.
    const json answered = ok(e.name, {{arg, record}, {"expectedRowVersion", v0}});
    const std::int64_t v1 = stored_version(kind->table, id);
    EXPECT_GT(v1, v0);
    // An answer that carries the record carries the version stored: the editor's next change
    // (a status moved on the record's own screen) is made from it.
    if (answered.is_object() && answered.contains("row_version")) {
      EXPECT_EQ(answered["row_version"], v1);
    }
    EXPECT_EQ(stored(), value(1).get<std::string>());
    // The version it read is now the stale one.
    EXPECT_EQ(refused(e.name, {{arg, record}, {"expectedRowVersion", v0}}), boundary::commands::kStaleRefusal);

    // Without a version, and with a null one, the change is taken whatever the row's version.
    record[kind->field] = value(2);
    // The record still carries the `row_version` it was read with, `v0`, although the row has
    // moved on. The change is taken all the same: only the separate `expectedRowVersion` argument
    // is checked, never the counter inside the record.
    ok(e.name, {{arg, record}});
    EXPECT_EQ(stored(), value(2).get<std::string>());
    ok(e.name, {{arg, record}, {"expectedRowVersion", nullptr}});
    EXPECT_GT(stored_version(kind->table, id), v1);
  }
  // Without this the test would pass with nothing checked if the gate stopped recognising any
  // command.
  EXPECT_TRUE(any) << "no change states a version";
}

// What else the version sent can be: no whole number is refused as an argument, and a version for
// a row that is gone says so; neither writes anything.
TEST_F(RowVersionTest, AVersionThatCannotBeCheckedIsRefusedWithNothingWritten) {
  const std::int64_t id = a_vendor();
  json vendor = get_by("get_vendor", id, "id");
  vendor["notes"] = "Changed";
  const std::int64_t v0 = stored_version("vendors", id);
  const std::int64_t audited = integer("SELECT COUNT(*) FROM audit_log");
  const std::int64_t vendors = count("vendors");
  // Copied after the notes were changed, so it differs from the other record only in its id.
  json gone = vendor;
  gone["id"] = 424242;
  struct Case {
    std::string what;
    json args;
    // Only the start of the refusal, as the argument errors go on with details that are not
    // compared.
    std::string refusal;
  };
  // The first two must not be turned into numbers: "7" is not read as 7, nor 1.5 cut to 1. The
  // third sends `v0`, which is right for the vendor that exists, so the missing row is the only
  // ground for refusing it.
  const std::vector<Case> cases = {
      {"a version in a text", {{"vendor", vendor}, {"expectedRowVersion", "7"}},
       "invalid args `expectedRowVersion` for command `update_vendor`: "},
      {"a fractional version", {{"vendor", vendor}, {"expectedRowVersion", 1.5}},
       "invalid args `expectedRowVersion` for command `update_vendor`: "},
      {"a version of a row that is gone", {{"vendor", gone}, {"expectedRowVersion", v0}},
       "Not found: That record no longer exists."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The text after `<<` is evaluated only when the check fails, so the command runs once in a
    // passing test and a second time just to show its answer.
    EXPECT_TRUE(refused("update_vendor", c.args).starts_with(c.refusal)) << refused("update_vendor", c.args);
    EXPECT_EQ(stored_version("vendors", id), v0);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log"), audited);
    EXPECT_EQ(count("vendors"), vendors);
    EXPECT_NE(get_by("get_vendor", id, "id")["notes"], "Changed");
  }
}

}  // namespace
}  // namespace velquorn::test
