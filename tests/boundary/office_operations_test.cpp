// Office, time, budgets and sales tax through the host: every write once on a seeded company,
// checked against how it must finish (notices in order, author stamps, audit rows by the user,
// leases after), and the edge cases that matter: timers on the host's clock, trips priced by the
// host, filings in their order, currencies and labels by right, projects by lease and version.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "boundary/operation_table.h"
#include "boundary/remote_company.h"
#include "common/clock.h"
#include "common/command_contract.h"
#include "models/company/company_settings.h"
#include "services/company/company_settings_service.h"
#include "services/sales/reminder_service.h"

namespace velquorn::test {
namespace {

using boundary::AreaGrants;
using OfficeRows = std::vector<std::pair<std::string, std::int64_t>>;

// One valid call of a write: its arguments made on the seeded company, and what it must leave.
struct OfficeWrite {
  // The operation and table names are views, so an entry has to be built from string literals or
  // other text that outlives check_finishing.
  std::string_view operation;
  // The table whose row the call changes, which need not be the one the operation is named after:
  // stop_timer is checked against time_entries, because a time entry is what it leaves behind.
  // Notices, leases, author stamps and audit rows are looked up under this name.
  std::string_view table;
  // Selects what check_finishing expects. A create stamps created_by and updated_by, an update
  // stamps updated_by and frees the lease, and a write frees the lease without a stamp check; all
  // three must be logged. A light change is announced but keeps the lease, and none announces
  // nothing.
  Finish finish;
  // Makes what the call works on; answers the arguments and the main row's id (0: the call makes it).
  std::function<std::pair<json, std::int64_t>()> seed;
  // Rows announced after the main row (read after the call).
  std::function<OfficeRows()> after = {};
  // The main row's id when the reply does not carry it as the bare value or its `id`.
  std::function<std::int64_t(const json&)> made_id = {};
  bool quiet = true;  // a change that finishes with nothing leaves no audit row either
};

// Given to ann and bob as both their read and their write grants, so no area check can stop them.
// It does not make them administrators, which is why the administration tests use root.
constexpr std::uint8_t kEveryArea = AreaGrants::bit(Area::books) | AreaGrants::bit(Area::banking) |
                                   AreaGrants::bit(Area::sales) | AreaGrants::bit(Area::purchasing) |
                                   AreaGrants::bit(Area::payroll);

// Base of the tests below. SetUp seeds two customers, a vendor, an employee and a bank account;
// the small builders make complete argument records, the new_ helpers store them through the host
// as ann, and check_finishing runs a table of writes against the rules of their Finish.
class OfficeOperations : public RemoteCompanyTest {
 protected:
  // The base SetUp has to run first: the database and the ann and bob sessions used here come from
  // it. In AreaGrants the first member is the administrator flag, then the areas that may be read,
  // then those that may be changed.
  void SetUp() override {
    RemoteCompanyTest::SetUp();
    ann.grants = AreaGrants{false, kEveryArea, kEveryArea};
    bob.grants = AreaGrants{false, kEveryArea, kEveryArea};
    // An administrator with no area grants at all, so whatever root is allowed comes from the
    // administrator flag alone.
    root = session(1, "Root", AreaGrants{true, 0, 0});
    // Two customers are inserted so that the lowest and the highest id below are certain to
    // differ, which the merge test depends on.
    exec_sql(*db, "INSERT INTO customers (company_name) VALUES ('Alder Goods');"
                  "INSERT INTO customers (company_name) VALUES ('Beech Works');"
                  "INSERT INTO vendors (company_name) VALUES ('Birch Paper');"
                  "INSERT INTO employees (first_name, last_name, pay_rate) VALUES ('Dana', 'Reyes', 30)");
    customer = query_int(*db, "SELECT MIN(id) FROM customers");
    other_customer = query_int(*db, "SELECT MAX(id) FROM customers");
    vendor = query_int(*db, "SELECT MAX(id) FROM vendors");
    employee = query_int(*db, "SELECT MAX(id) FROM employees");
    // A bank account needs a ledger account behind it, so the id of account 1000 is looked up
    // instead of assumed. This also has to precede the reading of bank below.
    exec_sql(*db, fmt::format("INSERT INTO bank_accounts (name, ledger_account_id) VALUES ('Operating', {})",
                              account_id(*db, "1000")));
    bank = query_int(*db, "SELECT MAX(id) FROM bank_accounts");
  }
  // The fixed time is not part of the fixture object and would outlive it, so it is cleared after
  // each test. Otherwise the timer test's June 2024 would still be the current time for whatever
  // runs next in the process.
  void TearDown() override { clock::set_fixed(std::nullopt); }

  // The new row's id from a create's reply: the bare id or the record carrying it.
  std::int64_t made(std::string_view operation, json args) {
    // Sent as ann. An error reply is an object without an id, so the lookup falls back to null,
    // the expectation fails with the whole reply printed, and 0 is returned.
    const json r = ask(ann, operation, std::move(args));
    const json& id = r.is_object() ? r.value("id", json()) : r;
    // A non-fatal check, because the ASSERT macros return without a value and can't be used in a
    // function that returns an id. A caller therefore goes on with 0 after a failure.
    EXPECT_TRUE(id.is_number_integer()) << operation << ": " << r.dump();
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  }
  // Counts audit rows of any action for one record, matched by the user's numeric id. The author
  // stamps, by contrast, hold the display name.
  std::int64_t audit_by(std::int64_t user, std::string_view table, std::int64_t id) {
    return query_int(*db,
                     fmt::format("SELECT COUNT(*) FROM audit_log WHERE user_id = ?1 AND table_name = '{}' AND record_id = ?2",
                                 table),
                     user, id);
  }

  // Each call once, on rows its seed makes, checked against how it must finish.
  void check_finishing(const std::vector<OfficeWrite>& calls, boundary::RemoteSession& who) {
    // The entries run in order on one company and may lean on each other: a seed can store an id
    // that later entries use, so moving an entry can break those below it.
    for (const auto& call : calls) {
      SCOPED_TRACE(std::string(call.operation));
      // Seeding comes before the baselines are read, since a seed often makes its row through the
      // host and so adds notices and audit rows of its own.
      auto [args, id] = call.seed();
      // A row that the call itself will create has id 0 and can't be leased beforehand. For an
      // existing row the table must also be one that has a lease area.
      const bool leased = id != 0 && boundary::leases::lease_area(call.table).has_value();
      if (leased) {
        // The caller takes the lease as an editor would, and a new lease runs for 60 seconds. It
        // is taken before the baselines so that nothing it causes is counted against the call.
        ASSERT_EQ(lease(who, call.table, id)["ttl_seconds"], 60);
      }
      // From here on the call is the sole source of new notices and audit rows, so both counts are
      // taken after the seed and the lease and immediately before the call.
      const std::size_t seen = notices().size();
      const std::int64_t audited = audit_rows();

      const json reply = ask(who, call.operation, args);
      // A refused call ends check_finishing here, so the entries after it in the table are not
      // run. The reply is printed to show the reason.
      ASSERT_FALSE(reply.contains("err")) << reply.dump();
      // Finds the id that the notices and queries need: made_id if the entry has one, else the
      // seed's id, else the id in the reply. With Finish::none an id of 0 is left alone, because
      // no notice or stamp will name it.
      if (call.made_id) {
        id = call.made_id(reply);
      } else if (id == 0 && call.finish != Finish::none) {
        const json& made = reply.is_object() ? reply["id"] : reply;
        ASSERT_TRUE(made.is_number_integer()) << reply.dump();
        id = made.get<std::int64_t>();
      }

      // Builds the exact list in the order it must arrive: the main row, then the rows from after,
      // then the freed lease. For set_customer_payment_terms on a leased customer that is
      // changed(customers, id) followed by freed(customers, id).
      nlohmann::json expected = nlohmann::json::array();
      if (call.finish != Finish::none) expected.push_back(changed(call.table, id));
      if (call.after)
        for (const auto& [table, other] : call.after()) expected.push_back(changed(table, other));
      // Saving or deleting ends the editing, so update and write give the lease back. Light and
      // none leave it with the caller, and a create never had one.
      const bool frees = call.finish == Finish::update || call.finish == Finish::write;
      if (frees && leased) expected.push_back(freed(call.table, id));
      // The whole list is compared, so a notice that is missing, extra or out of order fails here.
      EXPECT_EQ(notices_since(seen), expected);
      // One lease remains only after a leased call that doesn't free it, such as a light change;
      // in the other cases none may be left.
      EXPECT_EQ(leases_held(), leased && !frees ? 1u : 0u);
      if (call.finish == Finish::create) {
        EXPECT_EQ(query_text(*db, fmt::format("SELECT created_by FROM {} WHERE id = ?1", call.table), id),
                  who.display_name);
      }
      // A create has to fill updated_by as well as created_by, so a new row names its last editor
      // from the start.
      if (call.finish == Finish::create || call.finish == Finish::update) {
        EXPECT_EQ(query_text(*db, fmt::format("SELECT updated_by FROM {} WHERE id = ?1", call.table), id),
                  who.display_name);
      }
      // Light changes are left out on purpose of this check: for them the notice and the lease are
      // compared, and nothing is asserted about audit rows.
      if (call.finish == Finish::create || call.finish == Finish::update || call.finish == Finish::write) {
        EXPECT_GE(audit_by(who.user_id, call.table, id), 1) << "the change is logged under the user's id";
      }
      // The total number of audit rows is compared, not those of one record, so a stray entry
      // under another table would show up too.
      if (call.finish == Finish::none && call.quiet) {
        EXPECT_EQ(audit_rows(), audited) << "a change announced to no one leaves no audit row";
      }
      // Whatever the call left held, the next one starts without leases.
      if (leased) ask(who, "release_lease", {{"table", call.table}, {"id", id}});
    }
  }

  // A whole budget record, because the updates send a complete record with the id added and not a
  // list of changed fields.
  json budget(std::string_view name = "Ops 2024") const {
    return json{{"name", name},          {"fiscal_year", 2024},   {"start_date", "2024-01-01"},
                {"end_date", "2024-12-31"}, {"budget_type", "annual"}, {"status", "active"},
                {"total_budgeted", 0},   {"total_spent", 0}};
  }
  // Budgets account 6400 over all of 2024. The refresh test posts its withdrawal to the same
  // account on 2024-06-03, inside this period, and so finds it counted on this line.
  json budget_item(std::int64_t budget_id, double amount = 500) const {
    return json{{"budget_id", budget_id},        {"account_id", account_id(*db, "6400")},
                {"period_start", "2024-01-01"},   {"period_end", "2024-12-31"},
                {"budgeted_amount", amount},      {"actual_amount", 0},
                {"variance", 0}};
  }
  // The threshold is a percentage written as a whole figure, 80 for 80 percent, unlike the tax
  // rates below, which are fractions.
  json alert(std::int64_t budget_id, double threshold = 80) const {
    return json{{"budget_id", budget_id}, {"alert_type", "overspend"}, {"threshold_percent", threshold},
                {"is_enabled", true}};
  }
  // The rate is a fraction: 0.0575 is 5.75 percent. The name may repeat within one company, since
  // new_filing makes another Ohio on each call.
  json jurisdiction(std::string_view name = "Ohio") const {
    return json{{"name", name},       {"jurisdiction_type", "state"},  {"state_code", "OH"},
                {"tax_rate", 0.0575}, {"is_active", true},             {"filing_frequency", "quarterly"},
                {"next_filing_date", "2024-07-31"}};
  }
  // The figures agree with one another and with jurisdiction(): 1000 gross is 800 taxable plus 200
  // exempt, and 800 at 0.0575 gives the 46 collected and due. The status starts at draft, the
  // state from which a filing can still be deleted.
  json filing(std::int64_t jurisdiction_id) const {
    return json{{"jurisdiction_id", jurisdiction_id}, {"period_start", "2024-04-01"}, {"period_end", "2024-06-30"},
                {"gross_sales", 1000}, {"taxable_sales", 800}, {"exempt_sales", 200}, {"tax_collected", 46},
                {"tax_due", 46}, {"adjustments", 0}, {"status", "draft"}};
  }
  // By default the total matches the rest, 10 miles at 0.5 making 5. It is a separate parameter so
  // that a test can send a total that disagrees and see which figure is stored.
  json trip(double distance = 10, double rate = 0.5, double total = 5, std::string_view status = "pending") const {
    return json{{"entry_date", "2024-06-03"}, {"starting_location", "Office"}, {"ending_location", "Client"},
                {"distance", distance},       {"rate_per_mile", rate},         {"total_amount", total},
                {"status", status}};
  }
  // Minutes are whole and must not be negative; the project test sends -5 and 30.5 to see both
  // refused.
  json time_entry(int minutes = 90) const {
    return json{{"entry_date", "2024-06-03"}, {"duration_minutes", minutes}, {"hourly_rate", 40},
                {"customer_id", customer}};
  }
  // The start lies in the year 2000 so that it can't be mistaken for the host's own time. The
  // field must be present for start_timer to accept the record, although its value isn't used.
  json timer() const { return json{{"employee_id", employee}, {"started_at", "2000-01-01 00:00:00"}}; }
  // Credits account 4000 for the seeded customer. The customer is also the row announced after the
  // receipt in the money test.
  json receipt(double amount = 50) const {
    return json{{"customer_id", customer}, {"receipt_date", "2024-06-04"}, {"amount", amount},
                {"income_account_id", account_id(*db, "4000")}};
  }
  std::int64_t new_jurisdiction(std::string_view name = "Ohio") {
    return made("create_tax_jurisdiction", {{"jurisdiction", jurisdiction(name)}});
  }
  // A filing refers to a jurisdiction, so each call makes a new one first. The two creates send
  // notices and audit rows, which is why this belongs in a seed and not after the baselines.
  std::int64_t new_filing() { return made("create_sales_tax_filing", {{"filing", filing(new_jurisdiction())}}); }
  std::int64_t new_project(std::string_view name = "Atrium") {
    return made("create_project", {{"project", {{"name", name}, {"customer_id", customer}}}});
  }
  // The status can be given at creation, so a test that needs an approved trip passes "approved"
  // and skips the approval call.
  std::int64_t new_trip(std::string_view status = "pending") {
    return made("create_mileage_entry", {{"entry", trip(10, 0.5, 5, status)}});
  }
  std::int64_t new_timer() { return made("start_timer", {{"timer", timer()}}); }
  std::int64_t new_receipt() { return made("create_sales_receipt", {{"receipt", receipt()}}); }
  // An invoice sent on 2024-02-01, due 2024-03-01, with a flat late fee of 10 charged on it.
  std::int64_t invoice_with_late_fee() {
    // The fee terms are written to the company's one settings row and stay in force for the rest
    // of the test. With no days of grace, the fee is due as soon as the due date has passed.
    exec_sql(*db, "UPDATE company_settings SET late_fee_enabled = 1, late_fee_type = 'flat', late_fee_value = 10, "
                  "late_fee_grace_days = 0 WHERE id = 1");
    const json inv = ask(ann, "create_invoice",
                         {{"invoice", {{"invoice_number", ""},
                                       {"customer_id", customer},
                                       {"invoice_date", "2024-02-01"},
                                       {"due_date", "2024-03-01"},
                                       {"status", "sent"},
                                       {"line_items", json::array({{{"description", "Work"}, {"quantity", 1},
                                                                    {"unit_price", 100}, {"line_order", 0}}})}}}});
    EXPECT_TRUE(inv.is_object()) << inv.dump();
    const auto id = inv.value("id", std::int64_t{0});
    // Charged by the service directly on the database, not by an operation of the host. On
    // 2024-03-10 the invoice is nine days past its due date of 2024-03-01, so the flat 10 applies.
    EXPECT_TRUE(reminder_service::apply_late_fee(*db, id, "2024-03-10").has_value());
    return id;
  }
  std::int64_t new_customer_credit() {
    return made("issue_customer_credit",
                {{"credit", {{"customer_id", customer}, {"credit_date", "2024-06-02"}, {"amount", 20}}}});
  }
  // Paid from the seeded bank account, which is why the bank account is expected as the second
  // notice when a prepayment is recorded.
  json prepayment() const {
    return json{{"vendor_id", vendor}, {"date", "2024-06-05"}, {"amount", 75}, {"bank_account_id", bank}};
  }
  std::int64_t new_bank_line() {
    // Inserted by SQL and not through the host, so making the line brings no notice of its own.
    // The highest id read straight afterwards is the line just added.
    exec_sql(*db, fmt::format("INSERT INTO bank_transactions (bank_account_id, transaction_date, description, amount) "
                              "VALUES ({}, '2024-06-06', 'Coffee', -4.5)",
                              bank));
    return query_int(*db, "SELECT MAX(id) FROM bank_transactions");
  }
  // Trips approved and reimbursed from the bank account; the reimbursement's journal entry.
  std::int64_t reimbursed(const std::vector<std::int64_t>& trips) {
    const json paid = ask(ann, "reimburse_mileage_entries",
                          {{"request", {{"entry_ids", trips}, {"date", "2024-06-20"}, {"bank_account_id", bank}}}});
    EXPECT_TRUE(paid.is_object()) << paid.dump();
    return paid.value("journal_entry_id", std::int64_t{0});
  }

  // Opened in SetUp, once the base class has a company to connect to.
  boundary::RemoteSession root;
  // All ids stay 0 until SetUp has read them from the seeded rows, so the builders that use them
  // must not be called earlier.
  std::int64_t customer = 0, other_customer = 0, vendor = 0, employee = 0, bank = 0;
};

using OfficeSeed = std::pair<json, std::int64_t>;

// The table follows one budget through its items and alerts, then a currency, an exchange rate,
// jurisdictions, tax rates and filings. Several entries work on what an earlier one left, so their
// order is part of the test.
TEST_F(OfficeOperations, BudgetsCurrenciesAndSalesTaxFinishAsTheirContractsSay) {
  // Takes the record by value and returns the copy with the id set, turning what a create would
  // send into what an update needs.
  const auto with_id = [](json record, std::int64_t id) {
    record["id"] = id;
    return record;
  };
  // Filled in by the update_budget seed and captured by reference. The item and alert entries put
  // their rows under it, so they have to come after update_budget.
  std::int64_t budget_id = 0;
  const std::vector<OfficeWrite> calls = {
      {"create_budget", "budgets", Finish::create, [&] { return OfficeSeed{{{"budget", budget()}}, 0}; }},
      {"update_budget", "budgets", Finish::update,
       [&] {
         // Stored as Plan and then sent as Plan B, so the update has a real change to save and to
         // log.
         budget_id = made("create_budget", {{"budget", budget("Plan")}});
         return OfficeSeed{{{"budget", with_id(budget("Plan B"), budget_id)}}, budget_id};
       }},
      {"create_budget_item", "budget_items", Finish::create,
       [&] { return OfficeSeed{{{"item", budget_item(budget_id)}}, 0}; }},
      {"update_budget_item", "budget_items", Finish::update,
       [&] {
         const auto id = made("create_budget_item", {{"item", budget_item(budget_id)}});
         return OfficeSeed{{{"item", with_id(budget_item(budget_id, 700), id)}}, id};
       }},
      {"delete_budget_item", "budget_items", Finish::write,
       [&] {
         // A new item is made to be deleted, so the entry doesn't depend on which items the
         // earlier ones left.
         const auto id = made("create_budget_item", {{"item", budget_item(budget_id)}});
         return OfficeSeed{{{"id", id}}, id};
       }},
      {"create_budget_alert", "budget_alerts", Finish::write, [&] { return OfficeSeed{{{"alert", alert(budget_id)}}, 0}; }},
      {"update_budget_alert", "budget_alerts", Finish::write,
       [&] {
         // Alerts finish as a write even when they are created or updated: the notice, the lease
         // and the audit row are checked, but no author stamp is asked for.
         const auto id = made("create_budget_alert", {{"alert", alert(budget_id)}});
         return OfficeSeed{{{"alert", with_id(alert(budget_id, 90), id)}}, id};
       }},
      {"delete_budget_alert", "budget_alerts", Finish::write,
       [&] {
         const auto id = made("create_budget_alert", {{"alert", alert(budget_id)}});
         return OfficeSeed{{{"id", id}}, id};
       }},
      {"delete_budget", "budgets", Finish::write,
       [&] {
         // Deletes a budget of its own, because the one in budget_id has items and alerts under it
         // by now.
         const auto id = made("create_budget", {{"budget", budget("Spare")}});
         return OfficeSeed{{{"id", id}}, id};
       }},
      {"create_currency", "currencies", Finish::write,
       [&] {
         // The next two entries find this currency again by its code ZZA, first to rename it and
         // then to delete it, so the three must stay together and in this order.
         return OfficeSeed{{{"currency", {{"code", "ZZA"}, {"name", "Swiss franc"}, {"symbol", "Fr"}, {"decimal_places", 2},
                                    {"is_active", true}}}},
                     0};
       }},
      {"update_currency", "currencies", Finish::write,
       [&] {
         // Reads the stored record, changes one member and sends the whole back, since an update
         // carries the full record including its id.
         json c = ask(ann, "get_currency_by_code", {{"code", "ZZA"}});
         c["name"] = "Franc";
         return OfficeSeed{{{"currency", c}}, c["id"].get<std::int64_t>()};
       }},
      {"delete_currency", "currencies", Finish::write,
       [&] {
         // Looked up by code once more: the rename changed the name and left the code alone, so
         // ZZA still finds it.
         const auto id = ask(ann, "get_currency_by_code", {{"code", "ZZA"}})["id"].get<std::int64_t>();
         return OfficeSeed{{{"id", id}}, id};
       }},
      {"create_exchange_rate", "exchange_rates", Finish::create,
       [&] {
         return OfficeSeed{{{"rate", {{"from_currency_code", "USD"}, {"to_currency_code", "EUR"}, {"rate", 0.9},
                                {"effective_date", "2024-06-01"}, {"source", "manual"}}}},
                     0};
       }},
      {"update_exchange_rate", "exchange_rates", Finish::update,
       [&] {
         // The lookup takes the rate in force on a day, not one dated exactly that day: asking for
         // 2024-06-30 finds the rate that took effect on 2024-06-01.
         json r = ask(ann, "get_exchange_rate_for_date", {{"from_code", "USD"}, {"to_code", "EUR"}, {"date", "2024-06-30"}});
         r["rate"] = 0.92;
         return OfficeSeed{{{"rate", r}}, r["id"].get<std::int64_t>()};
       }},
      {"delete_exchange_rate", "exchange_rates", Finish::write,
       [&] {
         // The rate made two entries above is the newest row, as the update between them adds
         // none.
         const auto id = query_int(*db, "SELECT MAX(id) FROM exchange_rates");
         return OfficeSeed{{{"id", id}}, id};
       }},
      {"create_tax_jurisdiction", "tax_jurisdictions", Finish::create,
       [&] { return OfficeSeed{{{"jurisdiction", jurisdiction("Texas")}}, 0}; }},
      {"update_tax_jurisdiction", "tax_jurisdictions", Finish::update,
       [&] {
         // Jurisdictions made here have names of their own, so a failure message or a stored row
         // can be tied to its entry.
         const auto id = new_jurisdiction("Utah");
         return OfficeSeed{{{"jurisdiction", with_id(jurisdiction("Utah State"), id)}}, id};
       }},
      {"delete_tax_jurisdiction", "tax_jurisdictions", Finish::write,
       [&] {
         const auto id = new_jurisdiction("Idaho");
         return OfficeSeed{{{"id", id}}, id};
       }},
      {"create_tax_rate", "tax_rates", Finish::create,
       [&] { return OfficeSeed{{{"rate", {{"name", "City"}, {"rate", 0.01}}}}, 0}; }},
      {"update_tax_rate", "tax_rates", Finish::update,
       [&] {
         // Both figures are fractions, so the update moves the rate from 2 to 2.5 percent.
         const auto id = made("create_tax_rate", {{"rate", {{"name", "County"}, {"rate", 0.02}}}});
         return OfficeSeed{{{"rate", {{"id", id}, {"name", "County"}, {"rate", 0.025}}}}, id};
       }},
      {"record_sales_tax_collected", "sales_tax_collected", Finish::write,
       [&] {
         // Collected tax refers to an invoice and a jurisdiction, and a reference to a row that
         // isn't there is refused. Both are therefore made inside the seed, where their own
         // notices come before the baseline.
         const auto inv = made("create_invoice",
                               {{"invoice", {{"invoice_number", ""}, {"customer_id", customer}, {"invoice_date", "2024-06-01"},
                                             {"due_date", "2024-07-01"}, {"status", "sent"},
                                             {"line_items", json::array({{{"description", "Work"}, {"quantity", 1},
                                                                          {"unit_price", 100}, {"line_order", 0}}})}}}});
         // The id is 0 although two rows were just made: the main row is the collected tax itself,
         // whose id is read from the reply.
         return OfficeSeed{{{"collected", {{"invoice_id", inv}, {"jurisdiction_id", new_jurisdiction("Iowa")},
                                     {"taxable_amount", 100}, {"tax_amount", 6}, {"invoice_date", "2024-06-01"}}}},
                     0};
       }},
      {"create_sales_tax_filing", "sales_tax_filings", Finish::write,
       [&] { return OfficeSeed{{{"filing", filing(new_jurisdiction("Maine"))}}, 0}; }},
      {"update_sales_tax_filing", "sales_tax_filings", Finish::write,
       [&] {
         // A filing is read back before it is sent, so the update changes the notes and leaves the
         // amounts and the status as stored.
         const auto id = new_filing();
         json f = ask(ann, "get_sales_tax_filing", {{"id", id}});
         f["notes"] = "Checked";
         return OfficeSeed{{{"filing", f}}, id};
       }},
      {"delete_sales_tax_filing", "sales_tax_filings", Finish::write,
       [&] {
         // A new filing is still a draft, and that is what makes the deletion possible; once filed
         // or paid it would be refused.
         const auto id = new_filing();
         return OfficeSeed{{{"id", id}}, id};
       }},
      {"mark_sales_tax_filing_filed", "sales_tax_filings", Finish::write,
       [&] {
         const auto id = new_filing();
         return OfficeSeed{{{"id", id}, {"confirmation_number", "C-1"}}, id};
       }},
      {"mark_sales_tax_filing_paid", "sales_tax_filings", Finish::write,
       [&] {
         // The filing goes from draft straight to paid here and the call succeeds: having been
         // filed is not a condition for payment. No bank account is named, and the filing is the
         // one row announced.
         const auto id = new_filing();
         return OfficeSeed{{{"id", id}, {"payment_date", "2024-07-15"}}, id};
       }},
  };
  check_finishing(calls, ann);
}

// Covers calls with four different endings side by side: full creates and updates, plain writes,
// light project assignments, and the timer calls that announce nothing.
TEST_F(OfficeOperations, ProjectsTimeMileageAndTrackingFinishAsTheirContractsSay) {
  // Both are set by one seed and read by later entries: project by update_project for the two
  // assignment calls, reimbursed_trip by the reimbursement for its undo.
  std::int64_t project = 0, reimbursed_trip = 0;
  const std::vector<OfficeWrite> calls = {
      {"create_project", "projects", Finish::create, [&] { return OfficeSeed{{{"project", {{"name", "Boiler"}}}}, 0}; }},
      {"update_project", "projects", Finish::update,
       [&] {
         // Kept in the shared variable because assigning and unassigning the employee need a
         // project that still exists.
         project = new_project();
         json p = ask(ann, "get_project", {{"id", project}});
         p["hourly_rate"] = 60;
         return OfficeSeed{{{"project", p}}, project};
       }},
      {"assign_employee_to_project", "projects", Finish::light,
       [&] {
         // The row announced is the project and not the assignment, so the project's id is handed
         // back. As a light change it leaves the caller's lease on the project in place.
         return OfficeSeed{{{"assignment", {{"project_id", project}, {"employee_id", employee}, {"hourly_rate", 75}}}}, project};
       }},
      {"unassign_employee_from_project", "projects", Finish::light,
       [&] { return OfficeSeed{{{"project_id", project}, {"employee_id", employee}}, project}; }},
      {"delete_project", "projects", Finish::write,
       [&] {
         // A separate project, so the one the assignment entries used isn't touched.
         const auto id = new_project("Spare");
         return OfficeSeed{{{"id", id}}, id};
       }},
      {"create_time_entry", "time_entries", Finish::create, [&] { return OfficeSeed{{{"entry", time_entry()}}, 0}; }},
      {"update_time_entry", "time_entries", Finish::update,
       [&] {
         const auto id = made("create_time_entry", {{"entry", time_entry()}});
         // The duration changes from 90 to 120 minutes, with the rest of the record sent again in
         // full.
         json e = time_entry(120);
         e["id"] = id;
         return OfficeSeed{{{"entry", e}}, id};
       }},
      {"delete_time_entry", "time_entries", Finish::write,
       [&] {
         const auto id = made("create_time_entry", {{"entry", time_entry()}});
         return OfficeSeed{{{"id", id}}, id};
       }},
      {"start_timer", "active_timers", Finish::none, [&] { return OfficeSeed{{{"timer", timer()}}, 0}; }},
      {"pause_timer", "active_timers", Finish::none, [&] { return OfficeSeed{{{"timer_id", new_timer()}}, 0}; }},
      {"resume_timer", "active_timers", Finish::none, [&] {
         // The timer is paused inside the seed so that resuming has a pause to end. The id
         // returned is 0 because a timer call announces no row, and neither a lease nor a stamp is
         // checked for it.
         const auto id = new_timer();
         ask(ann, "pause_timer", {{"timer_id", id}});
         return OfficeSeed{{{"timer_id", id}}, 0};
       }},
      {"update_timer", "active_timers", Finish::none, [&] {
         // The id goes into the record here, where the other timer calls take it as timer_id.
         json t = timer();
         t["id"] = new_timer();
         t["description"] = "Drafting";
         return OfficeSeed{{{"timer", t}}, 0};
       }},
      {"discard_timer", "active_timers", Finish::none, [&] { return OfficeSeed{{{"timer_id", new_timer()}}, 0}; }},
      {"stop_timer", "time_entries", Finish::create, [&] { return OfficeSeed{{{"timer_id", new_timer()}}, 0}; }},
      {"create_mileage_entry", "mileage_entries", Finish::create, [&] { return OfficeSeed{{{"entry", trip()}}, 0}; }},
      {"update_mileage_entry", "mileage_entries", Finish::update,
       [&] {
         const auto id = new_trip();
         // The total agrees with the new distance, 12 miles at 0.5 making 6.
         json t = trip(12, 0.5, 6);
         t["id"] = id;
         return OfficeSeed{{{"entry", t}}, id};
       }},
      {"delete_mileage_entry", "mileage_entries", Finish::write,
       [&] {
         const auto id = new_trip();
         return OfficeSeed{{{"id", id}}, id};
       }},
      {"approve_mileage_entry", "mileage_entries", Finish::update,
       [&] {
         // Approval takes just the id and starts from a pending trip, yet it ends like an edit:
         // the approver is stamped in updated_by and the lease is freed.
         const auto id = new_trip();
         return OfficeSeed{{{"id", id}}, id};
       }},
      {"reimburse_mileage_entries", "journal_entries", Finish::write,
       [&] {
         // Made as approved already, and kept for the undo entry that follows, which must run
         // while this trip is still reimbursed. The reply carries journal_entry_id and no plain
         // id, so made_id tells the check which journal entry to expect.
         reimbursed_trip = new_trip("approved");
         return OfficeSeed{{{"request", {{"entry_ids", {reimbursed_trip}}, {"date", "2024-06-20"}, {"bank_account_id", bank}}}},
                     0};
       },
       {},
       [](const json& reply) { return reply["journal_entry_id"].get<std::int64_t>(); }},
      {"undo_mileage_reimbursement", "mileage_entries", Finish::none, [&] { return OfficeSeed{{{"id", reimbursed_trip}}, 0}; }},
      {"create_vehicle", "vehicles", Finish::create, [&] { return OfficeSeed{{{"vehicle", {{"name", "Van"}}}}, 0}; }},
      {"update_vehicle", "vehicles", Finish::update,
       [&] {
         // The update also makes the vehicle inactive, sent together with the new name in one
         // record.
         const auto id = made("create_vehicle", {{"vehicle", {{"name", "Truck"}}}});
         return OfficeSeed{{{"vehicle", {{"id", id}, {"name", "Old truck"}, {"is_active", false}}}}, id};
       }},
      {"delete_vehicle", "vehicles", Finish::write,
       [&] {
         const auto id = made("create_vehicle", {{"vehicle", {{"name", "Bike"}}}});
         return OfficeSeed{{{"id", id}}, id};
       }},
      {"create_mileage_rate", "mileage_rates", Finish::write,
       [&] { return OfficeSeed{{{"rate", {{"effective_date", "2024-01-01"}, {"rate_per_mile", 0.67}}}}, 0}; }},
      {"update_mileage_rate", "mileage_rates", Finish::write,
       [&] {
         // The three rate entries use effective dates in 2024, 2023 and 2022, so no two of them
         // are for the same day.
         const auto id = made("create_mileage_rate", {{"rate", {{"effective_date", "2023-01-01"}, {"rate_per_mile", 0.655}}}});
         return OfficeSeed{{{"rate", {{"id", id}, {"effective_date", "2023-01-01"}, {"rate_per_mile", 0.66}}}}, id};
       }},
      {"delete_mileage_rate", "mileage_rates", Finish::write,
       [&] {
         const auto id = made("create_mileage_rate", {{"rate", {{"effective_date", "2022-01-01"}, {"rate_per_mile", 0.585}}}});
         return OfficeSeed{{{"id", id}}, id};
       }},
      {"create_class", "classes", Finish::create,
       [&] { return OfficeSeed{{{"class", {{"name", "East"}, {"is_active", true}}}}, 0}; }},
      {"update_class", "classes", Finish::update,
       [&] {
         // Classes and locations are small enough to send from scratch: id, name and active flag
         // make a complete update without a read first.
         const auto id = made("create_class", {{"class", {{"name", "West"}, {"is_active", true}}}});
         return OfficeSeed{{{"class", {{"id", id}, {"name", "West coast"}, {"is_active", true}}}}, id};
       }},
      {"delete_class", "classes", Finish::write,
       [&] {
         const auto id = made("create_class", {{"class", {{"name", "North"}, {"is_active", true}}}});
         return OfficeSeed{{{"id", id}}, id};
       }},
      {"create_location", "locations", Finish::create,
       [&] { return OfficeSeed{{{"location", {{"name", "Depot"}, {"is_active", true}}}}, 0}; }},
      {"update_location", "locations", Finish::update,
       [&] {
         const auto id = made("create_location", {{"location", {{"name", "Yard"}, {"is_active", true}}}});
         return OfficeSeed{{{"location", {{"id", id}, {"name", "Back yard"}, {"is_active", true}}}}, id};
       }},
      {"delete_location", "locations", Finish::write,
       [&] {
         const auto id = made("create_location", {{"location", {{"name", "Shed"}, {"is_active", true}}}});
         return OfficeSeed{{{"id", id}}, id};
       }},
  };
  check_finishing(calls, ann);
}

// Money received and paid out, where a call can touch a second record: a receipt also announces
// its customer, and a deposit or a prepayment also announces the bank account, in each case after
// the main row.
TEST_F(OfficeOperations, MoneyInAndHousekeepingFinishAsTheirContractsSay) {
  // Set by the create_deposit seed and used last by void_sales_receipt. In between, delete_deposit
  // takes the deposit away, so the receipt is no longer in one when it is voided.
  std::int64_t receipt_id = 0;
  const std::vector<OfficeWrite> calls = {
      {"waive_invoice_late_fees", "invoices", Finish::update,
       [&] {
         // The seed leaves an invoice that carries a fee of 10, so there is something to waive.
         // The id goes into the arguments as invoice_id and is also the main row.
         const auto id = invoice_with_late_fee();
         return OfficeSeed{{{"invoice_id", id}, {"date", "2024-06-12"}}, id};
       }},
      {"create_sales_receipt", "sales_receipts", Finish::write, [&] { return OfficeSeed{{{"receipt", receipt()}}, 0}; },
       [&] { return OfficeRows{{"customers", customer}}; }},
      {"create_deposit", "deposits", Finish::write,
       [&] {
         // Makes its own receipt rather than use the one from the entry above, whose id is not
         // kept.
         receipt_id = new_receipt();
         return OfficeSeed{{{"deposit", {{"bank_account_id", bank}, {"deposit_date", "2024-06-07"},
                                   {"items", json::array({{{"source_type", "sales_receipt"}, {"source_id", receipt_id}}})}}}},
                     0};
       },
       [&] { return OfficeRows{{"bank_accounts", bank}}; }},
      {"delete_deposit", "deposits", Finish::write,
       [&] {
         // The deposit from the entry above is the newest one. Deleting it here is also what makes
         // the receipt free again.
         const auto id = query_int(*db, "SELECT MAX(id) FROM deposits");
         return OfficeSeed{{{"id", id}}, id};
       }},
      {"void_sales_receipt", "sales_receipts", Finish::write, [&] { return OfficeSeed{{{"id", receipt_id}}, receipt_id}; }},
      {"reconcile_bank_transaction", "bank_transactions", Finish::write,
       [&] {
         const auto id = new_bank_line();
         return OfficeSeed{{{"transaction_id", id}}, id};
       }},
      {"set_customer_payment_terms", "customers", Finish::update,
       [&] { return OfficeSeed{{{"customer_id", customer}, {"terms", 45}}, customer}; }},
      {"void_customer_credit", "customer_credits", Finish::update,
       [&] {
         // The credit is new and none of its 20 has been used when it is voided.
         const auto id = new_customer_credit();
         return OfficeSeed{{{"credit_id", id}}, id};
       }},
      {"record_vendor_prepayment", "vendor_credits", Finish::create, [&] { return OfficeSeed{{{"prepayment", prepayment()}}, 0}; },
       [&] { return OfficeRows{{"bank_accounts", bank}}; }},
      {"void_vendor_prepayment", "vendor_credits", Finish::update,
       [&] {
         // The seed records a prepayment through the host, so the bank account's notice from that
         // call falls before the baseline; the void itself is expected to announce the credit
         // alone.
         const auto id = made("record_vendor_prepayment", {{"prepayment", prepayment()}});
         return OfficeSeed{{{"credit_id", id}}, id};
       }},
  };
  check_finishing(calls, ann);
  // The finishing checks look at notices, stamps and logs and not at the values saved, so two
  // results are read from the tables as well.
  EXPECT_EQ(query_text(*db, "SELECT reconciliation_status FROM bank_transactions ORDER BY id DESC LIMIT 1"), "reconciled");
  EXPECT_EQ(query_int(*db, "SELECT payment_terms FROM customers WHERE id = ?1", customer), 45);
}

// Run as root, since ann would be refused however many areas she holds. Label changes end with
// nothing, leaving no notice and no audit row, while a settings save is announced as a light
// change.
TEST_F(OfficeOperations, AdministrationChangesFinishAsTheirContractsSay) {
  const std::vector<OfficeWrite> calls = {
      {"update_giving_labels", "document_labels", Finish::none,
       [&] { return OfficeSeed{{{"labels", {{"statement_title", "  Thank you  "}}}}, 0}; }},
      {"reset_giving_labels", "document_labels", Finish::none, [&] { return OfficeSeed{json(nullptr), 0}; }},
      {"update_invoice_labels", "document_labels", Finish::none, [&] { return OfficeSeed{{{"labels", {{"title", "Bill"}}}}, 0}; }},
      {"reset_invoice_labels", "document_labels", Finish::none, [&] { return OfficeSeed{json::object(), 0}; }},
      {"update_company_settings", "company_settings", Finish::light,
       [&] {
         // The save needs the complete settings record, so it is read first and one member is
         // changed. The company has a single settings row, with id 1.
         json s = ask(root, "get_company_settings", json::object());
         s["company_name"] = "Alder & Co";
         return OfficeSeed{{{"settings", s}}, 1};
       }},
  };
  check_finishing(calls, root);
  EXPECT_EQ(query_text(*db, "SELECT company_name FROM company_settings WHERE id = 1"), "Alder & Co");

  // Counted again after the table, so the notices of the entries above don't mix with those of the
  // chart change.
  const std::size_t seen = notices().size();
  // The operation takes no arguments, and a bare number sent with it is passed over and doesn't
  // cause a refusal.
  const json chart = ask(root, "apply_nonprofit_chart", json(7));
  ASSERT_FALSE(chart.contains("err")) << chart.dump();
  // Each part of the answer must be a list, even where there was nothing to put in it. What the
  // lists hold depends on the seeded chart and isn't checked.
  for (const char* key : {"renamed", "hidden", "added", "classes_added", "left_alone"})
    EXPECT_TRUE(chart[key].is_array()) << key;
  // The chart change may touch many accounts and classes, yet it announces none of them.
  EXPECT_EQ(notices_since(seen), nlohmann::json::array());
}

TEST_F(OfficeOperations, AMergeChecksBothLeasesSurvivorFirstThenFinishesTheLoserAndTheSurvivor) {
  // The lease is on the loser while the survivor is free, so a merge that looked at the survivor's
  // lease alone would go through.
  ASSERT_EQ(lease(bob, "customers", other_customer)["ttl_seconds"], 60);
  const auto busy = ask(ann, "merge_customers", {{"survivor_id", customer}, {"loser_id", other_customer}});
  EXPECT_EQ(busy["err"]["code"], "record_busy") << busy.dump();
  // The loser is still active, so the busy answer came before the merge changed anything.
  EXPECT_EQ(query_int(*db, "SELECT is_active FROM customers WHERE id = ?1", other_customer), 1);
  // Has to be given back here, or the lease ann asks for on this customer further down would be
  // refused.
  ask(bob, "release_lease", {{"table", "customers"}, {"id", other_customer}});

  EXPECT_EQ(err_only(ask(ann, "merge_customers", {{"survivor_id", customer}, {"loser_id", customer}})),
            err("validation", "Validation error: Pick two different customers to merge."));

  // Placeholder {0} is used twice, so both contacts belong to the loser.
  exec_sql(*db, fmt::format("INSERT INTO customer_contacts (customer_id, name) VALUES ({0}, 'Al'), ({0}, 'Bo')",
                            other_customer));
  // The preview answers pairs of a table name and a row count for what would move, here one pair
  // with the two contacts just inserted.
  EXPECT_EQ(ask(ann, "preview_customer_merge", {{"loser_id", other_customer}}), json::array({{"customer_contacts", 2}}));

  // This time the caller holds both leases. They must not block her own merge, and the merge has
  // to give both back.
  ASSERT_EQ(lease(ann, "customers", customer)["ttl_seconds"], 60);
  ASSERT_EQ(lease(ann, "customers", other_customer)["ttl_seconds"], 60);
  const std::size_t seen = notices().size();
  EXPECT_EQ(ask(ann, "merge_customers", {{"survivor_id", customer}, {"loser_id", other_customer}}), json(nullptr));
  const auto after = notices_since(seen);
  // At least two notices, since more may follow the two customers. The order of those two is fixed
  // and checked below; the rest is left open.
  ASSERT_GE(after.size(), 2u) << after.dump();
  // The record that disappears is announced before the one that takes over its rows, although the
  // leases are checked the other way round.
  EXPECT_EQ(after[0], changed("customers", other_customer));
  EXPECT_EQ(after[1], changed("customers", customer));
  EXPECT_EQ(leases_held(), 0u);
  EXPECT_EQ(query_int(*db, "SELECT is_active FROM customers WHERE id = ?1", other_customer), 0);
  // The loser had two contacts and the survivor none, so finding two under the survivor shows that
  // they were moved.
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM customer_contacts WHERE customer_id = ?1", customer), 2);
  EXPECT_EQ(query_text(*db, "SELECT updated_by FROM customers WHERE id = ?1", customer), "Ann");
  // Both customers are logged under the caller's user id, which is 7 for ann.
  EXPECT_GE(audit_by(7, "customers", other_customer), 1);
  EXPECT_GE(audit_by(7, "customers", customer), 1);
}

// The host's clock decides every moment of a timer, whatever the client's record says.
TEST_F(OfficeOperations, TimersRunOnTheHostsClockAndOneTimerMakesOneEntry) {
  // Noon on 2024-06-15. The later times are offsets from this: paused at 10 minutes, resumed at 70
  // and stopped at 95.
  const auto t0 = std::chrono::sys_days{std::chrono::year{2024} / 6 / 15} + std::chrono::hours{12};
  clock::set_fixed(t0);
  const auto id = new_timer();
  ASSERT_NE(id, 0);
  // Asks afresh on each call, so the elapsed time is worked out for whatever moment the clock is
  // set to just then.
  const auto timers = [&] { return ask(ann, "get_active_timers", json(nullptr)); };
  EXPECT_EQ(timers()[0]["started_at"], "2024-06-15 12:00:00") << "the record's own start is not used";

  clock::set_fixed(t0 + std::chrono::minutes{10});
  EXPECT_EQ(ask(ann, "pause_timer", {{"timer_id", id}}), json(nullptr));
  // If this second pause replaced the first, paused_at would become 12:20 and ten minutes of pause
  // would be counted as work.
  clock::set_fixed(t0 + std::chrono::minutes{20});
  EXPECT_EQ(ask(ann, "pause_timer", {{"timer_id", id}}), json(nullptr));
  EXPECT_EQ(timers()[0]["paused_at"], "2024-06-15 12:10:00") << "a second pause keeps the first";
  // An hour into the pause the timer still shows 600 seconds, the ten minutes worked before 12:10.
  clock::set_fixed(t0 + std::chrono::minutes{70});
  EXPECT_EQ(timers()[0]["elapsed_seconds"], 600);
  EXPECT_EQ(ask(ann, "resume_timer", {{"timer_id", id}}), json(nullptr));
  // 95 minutes after the start, with 60 of them paused from 10 to 70: 35 minutes are left as
  // elapsed and 3600 seconds are counted as pause.
  clock::set_fixed(t0 + std::chrono::minutes{95});
  const json listed = timers()[0];
  EXPECT_EQ(listed["elapsed_seconds"], 35 * 60);
  EXPECT_EQ(listed["total_paused_seconds"], 3600);

  // An unknown timer: pausing, discarding and updating it changes nothing and succeeds.
  json unknown = timer();
  unknown["id"] = 999;
  // Each of these answers null like a successful call, so a client that repeats a request for a
  // timer already gone gets no error.
  for (const auto& [op, args] : std::vector<std::pair<std::string, json>>{
           {"pause_timer", {{"timer_id", 999}}}, {"discard_timer", {{"timer_id", 999}}}, {"update_timer", {{"timer", unknown}}}})
    EXPECT_EQ(ask(ann, op, args), json(nullptr)) << op;
  // The record lacks its start. The value would not be used, but leaving the field out still makes
  // the arguments unreadable.
  EXPECT_EQ(err_only(ask(ann, "start_timer", {{"timer", {{"employee_id", employee}}}}))["err"]["code"], "invalid_args");

  const std::int64_t entries = query_int(*db, "SELECT COUNT(*) FROM time_entries");
  // The clock still stands at 95 minutes, so the entry must hold the 35 minutes listed a moment
  // ago.
  const json entry = ask(ann, "stop_timer", {{"timer_id", id}});
  ASSERT_TRUE(entry.is_object()) << entry.dump();
  EXPECT_EQ(entry["duration_minutes"], 35) << "the paused hour is left out";
  EXPECT_EQ(entry["employee_id"], employee);
  EXPECT_EQ(query_text(*db, "SELECT created_by FROM time_entries WHERE id = ?1", entry["id"].get<std::int64_t>()), "Ann");
  // Stopping used the timer up. A second stop, even by another user, finds none, and this is what
  // prevents a second time entry for the same work.
  const json again = ask(bob, "stop_timer", {{"timer_id", id}});
  EXPECT_EQ(again["err"]["code"], "not_found") << again.dump();
  EXPECT_EQ(again["err"]["message"], "Not found: Timer not found");
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM time_entries"), entries + 1) << "one timer, one entry";
  // Unlike pausing, discarding and updating, resuming a timer that isn't there is an error.
  EXPECT_EQ(ask(ann, "resume_timer", {{"timer_id", id}})["err"]["code"], "not_found");
}

TEST_F(OfficeOperations, TripsArePricedByTheHostAndAReimbursementPaysThatFigure) {
  // Whatever total the client sends, the trip is its distance at its rate.
  const json stored = ask(ann, "create_mileage_entry", {{"entry", trip(10, 0.5, 999)}});
  // Fatal, because the lines below read members of the reply and an error reply would not have
  // them.
  ASSERT_TRUE(stored.is_object()) << stored.dump();
  EXPECT_DOUBLE_EQ(stored["total_amount"].get<double>(), 5);
  const auto id = stored["id"].get<std::int64_t>();
  // Within this test the name changed is this trip and hides the fixture's notice helper of the
  // same name.
  json changed = trip(12.5, 0.67, 1);
  changed["id"] = id;
  // 12.5 miles at 0.67 come to 8.375, which is rounded to the cent as 8.38; the 1 sent as total is
  // ignored.
  EXPECT_DOUBLE_EQ(ask(ann, "update_mileage_entry", {{"entry", changed}})["total_amount"].get<double>(), 8.38);
  // Read from the table too, so the rounded figure is what is stored and not just what is shown in
  // the reply.
  EXPECT_DOUBLE_EQ(query_real(*db, "SELECT total_amount FROM mileage_entries WHERE id = ?1", id), 8.38);

  // A null id is still a readable record, so the refusal is a validation message and not
  // invalid_args.
  json no_id = trip();
  no_id["id"] = nullptr;
  EXPECT_EQ(err_only(ask(ann, "update_mileage_entry", {{"entry", no_id}})), err("validation", "Mileage entry ID required"));
  // The status is read as one of a fixed set, and "paid" isn't in it, so the arguments themselves
  // are refused.
  EXPECT_EQ(ask(ann, "create_mileage_entry", {{"entry", trip(10, 0.5, 5, "paid")}})["err"]["code"], "invalid_args");

  // Approved, reimbursed (the repeated id counts once), then undone: every trip of it approved again.
  ask(ann, "approve_mileage_entry", {{"id", id}});
  const auto second = new_trip("approved");
  const auto third = new_trip("approved");
  // Three different trips of 8.38, 5 and 5 give 18.38. Counting the repeated id twice would give
  // four entries and 26.76.
  const json paid = ask(ann, "reimburse_mileage_entries",
                        {{"request", {{"entry_ids", {id, id, second, third}}, {"date", "2024-06-20"}, {"bank_account_id", bank}}}});
  ASSERT_TRUE(paid.is_object()) << paid.dump();
  EXPECT_EQ(paid["entries"], 3);
  EXPECT_DOUBLE_EQ(paid["total"].get<double>(), 18.38);
  // Once money has been paid for a trip it can't be deleted, so the payment would not be left
  // without the trip it was for.
  EXPECT_EQ(err_only(ask(ann, "delete_mileage_entry", {{"id", second}})),
            err("validation", "Validation error: This trip has been reimbursed. Undo the reimbursement first, then change it."));
  EXPECT_EQ(err_only(ask(ann, "reimburse_mileage_entries",
                         {{"request", {{"entry_ids", json::array()}, {"date", "2024-06-20"}, {"bank_account_id", bank}}}})),
            err("validation", "Validation error: Choose the trips to reimburse."));
  const std::size_t seen = notices().size();
  // Undoing through one trip takes back the whole reimbursement that it was part of, and the
  // answer is the number of trips returned.
  EXPECT_EQ(ask(ann, "undo_mileage_reimbursement", {{"id", third}}), 3);
  EXPECT_EQ(notices().size(), seen);
  // These are the only trips in the test, so a count of three also shows that none was left as
  // reimbursed.
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM mileage_entries WHERE status = 'approved'"), 3);
  // The trip is merely approved again after the undo, so there is no longer a payment to take
  // back.
  EXPECT_EQ(err_only(ask(ann, "undo_mileage_reimbursement", {{"id", third}})),
            err("validation", "Validation error: This trip hasn't been reimbursed."));
}

// The trips' list and totals read a filter and nothing else: arguments that are not an object
// filter nothing, a filter may be null or an object, and a filter of any other kind is refused.
TEST_F(OfficeOperations, TripListsTakeTheirFilterAloneAndReadOtherArgumentsAsNone) {
  new_trip();
  // Two trips, on 2024-06-03 and 2024-06-20. A filter from 2024-06-10 lies between them, so one
  // trip means that the filter was used and two that it was not.
  json later = trip();
  later["entry_date"] = "2024-06-20";
  made("create_mileage_entry", {{"entry", later}});
  // Because 0 trips stands for a refusal, this table can't describe a filter that is accepted and
  // matches nothing.
  struct Case {
    const char* what;
    json args;
    int trips;  // 0: refused
  };
  // The array entry carries a filter-like object by position and still gets both trips: here
  // arguments are read by name alone. A key that the filter doesn't know is passed over, and
  // date_from beside it still applies.
  const Case cases[] = {
      {"no arguments", json(nullptr), 2},
      {"an empty object", json::object(), 2},
      {"a null filter", {{"filter", nullptr}}, 2},
      {"an array", json::array({{{"date_from", "2024-06-10"}}}), 2},
      {"a number", json(5), 2},
      {"a text", json("2024-06-10"), 2},
      {"a boolean", json(true), 2},
      {"a filter", {{"filter", {{"date_from", "2024-06-10"}}}}, 1},
      {"a filter with a key it does not know", {{"filter", {{"date_from", "2024-06-10"}, {"colour", "red"}}}}, 1},
      {"a text filter", {{"filter", "2024-06-10"}}, 0},
      {"a number filter", {{"filter", 5}}, 0},
      {"a boolean filter", {{"filter", false}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The list and the totals get the same arguments, so that the two can't come to read a filter
    // differently.
    const json listed = ask(ann, "get_mileage_entries", c.args);
    const json totals = ask(ann, "get_mileage_summary", c.args);
    // Both operations must refuse, and the counts below are skipped since an error reply has none.
    if (c.trips == 0) {
      EXPECT_EQ(listed["err"]["code"], "invalid_args") << listed.dump();
      EXPECT_EQ(totals["err"]["code"], "invalid_args") << totals.dump();
      continue;
    }
    ASSERT_TRUE(listed.is_array()) << listed.dump();
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(c.trips));
    EXPECT_EQ(totals["total_entries"], c.trips) << totals.dump();
  }
}

// The one read that writes: it stores each line's actual and variance from the posted books, for
// a user who may only read, and leaves neither an audit row nor a notice behind.
TEST_F(OfficeOperations, RefreshingBudgetActualsStoresThemQuietly) {
  const auto budget_id = made("create_budget", {{"budget", budget()}});
  const auto line = made("create_budget_item", {{"item", budget_item(budget_id, 500)}});
  // A withdrawal of 120.25 booked to account 6400, the account of the budget line, and dated
  // within its period. It puts a real posting in the books for the refresh to find.
  const json spent = ask(ann, "create_bank_register_entry",
                         {{"entry", {{"bank_account_id", bank}, {"entry_type", "withdrawal"}, {"date", "2024-06-03"},
                                     {"amount", 120.25}, {"category_account_id", account_id(*db, "6400")},
                                     {"payee", "Birch Paper"}}}});
  ASSERT_FALSE(spent.contains("err")) << spent.dump();
  // Reads the table directly, so it sees what is stored and not what a report may work out on the
  // fly. The column is formatted into the text because SQL can't take a column name as a bound
  // parameter.
  const auto stored = [&](std::string_view column) {
    return query_real(*db, fmt::format("SELECT {} FROM budget_items WHERE id = ?1", column), line);
  };
  // Posting the withdrawal doesn't touch the budget line; its stored actual stays 0 until somebody
  // refreshes it.
  EXPECT_DOUBLE_EQ(stored("actual_amount"), 0);
  // May read the books and change nothing, which is enough for this call although it stores
  // figures.
  auto reader = session(20, "Rhea", AreaGrants{false, AreaGrants::bit(Area::books), 0});

  // Another user's maintenance holds it back: nothing is stored.
  ASSERT_FALSE(ask(root, "enter_maintenance", {{"force", true}}).contains("err"));
  // The refresh is treated as a write where maintenance is concerned, even though for grants it
  // counts as a read.
  EXPECT_EQ(ask(reader, "refresh_budget_actuals", {{"budget_id", budget_id}})["err"]["code"], "maintenance");
  EXPECT_DOUBLE_EQ(stored("actual_amount"), 0);
  ASSERT_FALSE(ask(root, "leave_maintenance", nullptr).contains("err"));

  // Both baselines are taken after maintenance has ended, so that entering and leaving it can't be
  // mistaken for traces of the refresh.
  const std::int64_t audited = audit_rows();
  const std::size_t seen = notices().size();
  EXPECT_EQ(ask(reader, "refresh_budget_actuals", {{"budget_id", budget_id}}), json(nullptr));
  // The variance is the budgeted amount less the actual: 500 - 120.25 = 379.75, positive while the
  // line is under budget.
  EXPECT_DOUBLE_EQ(stored("actual_amount"), 120.25);
  EXPECT_DOUBLE_EQ(stored("variance"), 379.75);
  EXPECT_EQ(audit_rows(), audited);
  EXPECT_EQ(notices_since(seen), nlohmann::json::array());
  EXPECT_EQ(leases_held(), 0u);
  // The report agrees with what was stored.
  const json report = ask(reader, "get_budget_vs_actual", {{"budget_id", budget_id}});
  ASSERT_FALSE(report.contains("err")) << report.dump();
  // Looks for the figure anywhere in the report's text, so the check doesn't depend on how the
  // report is laid out.
  EXPECT_NE(report.dump().find("120.25"), std::string::npos) << report.dump();

  EXPECT_EQ(ask(reader, "refresh_budget_actuals", {{"budget_id", "one"}})["err"]["code"], "invalid_args");
  // Holds read and write for sales but nothing for the books, so the refresh is refused for want
  // of a read grant.
  auto seller = session(21, "Sam", AreaGrants{false, AreaGrants::bit(Area::sales), AreaGrants::bit(Area::sales)});
  EXPECT_EQ(ask(seller, "refresh_budget_actuals", {{"budget_id", budget_id}})["err"]["code"], "not_permitted");
}

TEST_F(OfficeOperations, FilingsMoveFromDraftToFiledToPaidAndOutOfOrderIsRefused) {
  const auto id = new_filing();
  // A complete filing with a real jurisdiction, so the unknown status is the one thing wrong with
  // it.
  json unknown_status = filing(new_jurisdiction("Vermont"));
  unknown_status["status"] = "submitted";
  EXPECT_EQ(ask(ann, "create_sales_tax_filing", {{"filing", unknown_status}})["err"]["code"], "invalid_args");

  // Filing moves the draft to filed. From then on it can't be deleted, which the refusal below
  // confirms.
  EXPECT_EQ(ask(ann, "mark_sales_tax_filing_filed", {{"id", id}, {"confirmation_number", "OH-77"}}), json(nullptr));
  EXPECT_EQ(ask(ann, "get_sales_tax_filing", {{"id", id}})["status"], "filed");
  EXPECT_EQ(err_only(ask(ann, "delete_sales_tax_filing", {{"id", id}})),
            err("validation", "Validation error: Cannot delete a filed or paid tax filing"));
  // Only the id: the tax due on the host's today, with no bank posting.
  EXPECT_EQ(ask(ann, "mark_sales_tax_filing_paid", {{"id", id}, {"payment_date", "   "}}), json(nullptr));
  // The payment date sent was blank text, which counts as no date, so paid_at falls back to the
  // current day.
  const json paid = ask(ann, "get_sales_tax_filing", {{"id", id}});
  EXPECT_EQ(paid["status"], "paid");
  EXPECT_EQ(paid["paid_at"], clock::today_text());
  // Counted after the accepted payment, so the refused second one has to leave the number as it
  // is.
  const std::int64_t audited = audit_rows();
  EXPECT_EQ(err_only(ask(ann, "mark_sales_tax_filing_paid", {{"id", id}})),
            err("business_rule", "Business rule violation: This filing is already marked paid."));
  EXPECT_EQ(audit_rows(), audited) << "a refused call writes nothing";
  // Filed again after the payment: the status says filed with the new confirmation, while the
  // payment's columns stay and a second payment is still refused.
  EXPECT_EQ(ask(ann, "mark_sales_tax_filing_filed", {{"id", id}, {"confirmation_number", "OH-78"}}), json(nullptr));
  const json refiled = ask(ann, "get_sales_tax_filing", {{"id", id}});
  EXPECT_EQ(refiled["status"], "filed");
  EXPECT_EQ(refiled["confirmation_number"], "OH-78");
  // The status reads filed at this point, so the refusal that follows must rest on the payment
  // already recorded and not on the status.
  EXPECT_EQ(refiled["paid_at"], paid["paid_at"]);
  EXPECT_EQ(err_only(ask(ann, "mark_sales_tax_filing_paid", {{"id", id}})),
            err("business_rule", "Business rule violation: This filing is already marked paid."));
  EXPECT_EQ(err_only(ask(ann, "mark_sales_tax_filing_paid", {{"id", 9999}})),
            err("not_found", "Not found: Sales tax filing 9999 not found"));
  // The 1 is a jurisdiction id; the record has no id of its own, and that is what is refused.
  EXPECT_EQ(err_only(ask(ann, "update_sales_tax_filing", {{"filing", filing(1)}})),
            err("validation", "Validation error: Filing ID required"));
}

TEST_F(OfficeOperations, CurrenciesAreReadByAnyoneAndChangedWithTheBooksWriteGrant) {
  // The seller has grants outside the books and nobody has none at all, so between them they show
  // that reading currencies needs no grant.
  auto seller = session(9, "Sam", AreaGrants{false, AreaGrants::bit(Area::sales), AreaGrants::bit(Area::sales)});
  auto nobody = session(10, "Nia", AreaGrants{false, 0, 0});
  // A currency may have no decimal places.
  const json currency{{"code", "ZZB"}, {"name", "Yen"}, {"symbol", "¥"}, {"decimal_places", 0}, {"is_active", true}};
  const json created = ask(ann, "create_currency", {{"currency", currency}});
  ASSERT_TRUE(created.is_object()) << created.dump();
  EXPECT_TRUE(created["created_at"].is_string()) << "the stored currency, not the bare id";
  for (auto* who : {&seller, &nobody}) {
    EXPECT_EQ(ask(*who, "get_currency", {{"id", created["id"]}})["code"], "ZZB");
    EXPECT_TRUE(ask(*who, "get_currencies", json(nullptr)).is_array());
  }
  // The wording speaks of looking without changing because currencies are open to every reader;
  // what the seller lacks is the right to write to the books.
  EXPECT_EQ(err_only(ask(seller, "create_currency", {{"currency", currency}})),
            err("not_permitted", "You can look at books, but not change it."));
  json unnamed = currency;
  unnamed.erase("id");
  EXPECT_EQ(err_only(ask(ann, "update_currency", {{"currency", unnamed}})), err("validation", "Currency ID required"));

  // A currency converts into itself at a rate of 1 without a stored rate: this test sets up none
  // for XYZ, and the amount comes back unchanged.
  const json same = ask(nobody, "convert_currency", {{"from_code", "XYZ"}, {"to_code", "XYZ"}, {"amount", 12.5}, {"date", "2024-06-01"}});
  EXPECT_EQ(same["rate"], 1);
  EXPECT_EQ(same["converted_amount"], 12.5);
  // One direction alone is stored, euros to dollars at 1.25 from 2024-01-01. The conversions below
  // ask for the opposite one.
  ask(ann, "create_exchange_rate", {{"rate", {{"from_currency_code", "EUR"}, {"to_currency_code", "USD"}, {"rate", 1.25},
                                              {"effective_date", "2024-01-01"}, {"source", "manual"}}}});
  // With no direct rate the stored one is turned round: 1 / 1.25 = 0.8 euros to the dollar.
  const json inverse = ask(nobody, "convert_currency", {{"from_code", "USD"}, {"to_code", "EUR"}, {"amount", 10}, {"date", "2024-06-01"}});
  EXPECT_DOUBLE_EQ(inverse["rate"].get<double>(), 0.8);
  // The rate takes effect in January 2024, so in June 2023 it doesn't apply yet, in either
  // direction.
  EXPECT_EQ(err_only(ask(nobody, "convert_currency", {{"from_code", "USD"}, {"to_code", "EUR"}, {"amount", 10}, {"date", "2023-06-01"}})),
            err("not_found", "Not found: No exchange rate found for USD to EUR on or before 2023-06-01"));
  EXPECT_EQ(ask(nobody, "get_exchange_rate_for_date", {{"from_code", "USD"}, {"to_code", "EUR"}})["err"]["code"], "invalid_args");
}

TEST_F(OfficeOperations, ProjectsAreHeldByTheirEditorsLeaseAndVersion) {
  const auto id = new_project();
  // Read before the other user takes the lease; the same record is then sent while the project is
  // busy, with a wrong version, and at last with the right one.
  json p = ask(ann, "get_project", {{"id", id}});
  p["name"] = "Atrium east";
  ASSERT_EQ(lease(bob, "projects", id)["ttl_seconds"], 60);
  const auto busy = ask(ann, "update_project", {{"project", p}});
  EXPECT_EQ(busy["err"]["code"], "record_busy") << busy.dump();
  EXPECT_EQ(busy["err"]["message"], "Bob is editing this record.");
  // The lease guards deletion as well as saving, and the stored name below shows that neither
  // attempt got through.
  EXPECT_EQ(ask(ann, "delete_project", {{"id", id}})["err"]["code"], "record_busy");
  EXPECT_EQ(query_text(*db, "SELECT name FROM projects WHERE id = ?1", id), "Atrium");
  ask(bob, "release_lease", {{"table", "projects"}, {"id", id}});

  const auto version = query_int(*db, "SELECT row_version FROM projects WHERE id = ?1", id);
  // A version above the stored one is refused too, so it is an exact match that counts and not
  // merely being older.
  const json stale = ask(ann, "update_project", {{"project", p}, {"expected_row_version", version + 1}});
  EXPECT_EQ(stale["err"]["code"], "stale") << stale.dump();
  // With the lease gone and the version equal to the stored one the save goes through, and it
  // raises the version so that a second save from the same copy would be stale.
  const json saved = ask(ann, "update_project", {{"project", p}, {"expected_row_version", version}});
  EXPECT_EQ(saved["name"], "Atrium east") << saved.dump();
  EXPECT_GT(query_int(*db, "SELECT row_version FROM projects WHERE id = ?1", id), version);

  // The validator speaks before the missing id, in its own words.
  json nameless = p;
  nameless.erase("id");
  nameless["name"] = "";
  const json refused = ask(ann, "update_project", {{"project", nameless}});
  EXPECT_EQ(refused["err"]["code"], "validation");
  // The record has two faults, no name and no id. The message has to be about the name, so the
  // check for the id must come later.
  EXPECT_NE(refused["err"]["message"], "Project ID required");
  nameless["name"] = "Named";
  // With the name mended the missing id is the remaining fault, and now it is reported.
  EXPECT_EQ(err_only(ask(ann, "update_project", {{"project", nameless}})), err("validation", "Project ID required"));
  EXPECT_EQ(err_only(ask(ann, "assign_employee_to_project", {{"assignment", {{"employee_id", employee}}}})),
            err("invalid_args", "missing field `project_id`"));
  // -5 is a readable whole number and fails the rules for an entry, while 30.5 isn't a whole
  // number and already fails when the arguments are read. The two error codes differ accordingly.
  EXPECT_EQ(ask(ann, "create_time_entry", {{"entry", time_entry(-5)}})["err"]["code"], "validation");
  json fractional = time_entry();
  fractional["duration_minutes"] = 30.5;
  EXPECT_EQ(ask(ann, "create_time_entry", {{"entry", fractional}})["err"]["code"], "invalid_args");
}

// A row that refers to one that is not there, or repeats a value another row holds, is the
// caller's to mend: refused as such in the program's own words, with nothing kept.
TEST_F(OfficeOperations, MissingReferencesAndRepeatedValuesAreRefusedAsTheCallersToMend) {
  // Stored once so that the code CONS-1 is taken when a second service asks for it.
  const json consulting{{"name", "Consulting"}, {"code", "CONS-1"}};
  ASSERT_TRUE(ask(ann, "create_service", {{"service", consulting}}).is_object());
  const json currency{{"code", "ZZC"}, {"name", "Crown"}, {"symbol", "C"}, {"decimal_places", 2}, {"is_active", true}};
  ASSERT_TRUE(ask(ann, "create_currency", {{"currency", currency}}).is_object());
  // Everything in the timer is in order but for the employee, of whom there is no record.
  json timer_without_employee = timer();
  timer_without_employee["employee_id"] = 99999;
  // A real project, so in the assignment case the employee is the one reference that leads
  // nowhere.
  const auto project = new_project();
  // One message covers both ways a reference can break, a row pointing at nothing and a row still
  // pointed at.
  constexpr std::string_view kDangling =
      "Validation error: The record this refers to does not exist, or other records still refer to this one.";
  // The table is built before the loop starts, so the jurisdiction it creates is already part of
  // the stored rows when the first case takes its snapshot.
  const struct {
    std::string_view operation;
    json args;
    std::string_view message;
  } cases[] = {
      {"create_service", {{"service", {{"name", "Consulting again"}, {"code", "CONS-1"}}}},
       "Validation error: Another record already has this code."},
      {"create_currency", {{"currency", currency}}, ""},
      {"start_timer", {{"timer", timer_without_employee}}, kDangling},
      {"assign_employee_to_project",
       {{"assignment", {{"project_id", project}, {"employee_id", 99999}, {"hourly_rate", 75}}}}, kDangling},
      {"record_sales_tax_collected",
       {{"collected", {{"invoice_id", 99999}, {"jurisdiction_id", new_jurisdiction("Utah")}, {"taxable_amount", 100},
                       {"tax_amount", 6}, {"invoice_date", "2024-06-01"}}}},
       kDangling},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    // Snapshots are taken anew for each case, so a row left behind by a refused call is blamed on
    // the right operation.
    const std::string before = stored_rows(*db);
    const auto audited = audit_rows();
    const json refused = ask(ann, c.operation, c.args);
    ASSERT_TRUE(refused.contains("err")) << refused.dump();
    EXPECT_EQ(refused["err"]["code"], "validation") << refused.dump();
    const auto message = refused["err"]["message"].get<std::string>();
    // A case without an exact message is held to the common beginning alone; the others must match
    // word for word.
    if (c.message.empty())
      EXPECT_TRUE(message.starts_with("Validation error: ")) << message;
    else
      EXPECT_EQ(message, c.message);
    EXPECT_EQ(message.find("constraint"), std::string::npos) << "the database's own words stay in its log";
    EXPECT_EQ(stored_rows(*db), before);
    EXPECT_EQ(audit_rows(), audited);
  }
}

TEST_F(OfficeOperations, LabelsAreReadByAnyoneAndChangedByAnAdministrator) {
  auto nobody = session(10, "Nia", AreaGrants{false, 0, 0});
  // Resetting answers the standard wording and passes over its arguments. The answer is kept as
  // the measure for the rest of the test, so no label text has to be repeated here.
  const json defaults = ask(root, "reset_giving_labels", json("anything"));
  ASSERT_TRUE(defaults.is_object()) << defaults.dump();
  EXPECT_EQ(ask(nobody, "get_giving_labels", json(nullptr)), defaults);
  // Text is stored without the blanks around it, and an intro made up of a blank is stored as
  // empty.
  const json stored = ask(root, "update_giving_labels", {{"labels", {{"statement_title", "  Our thanks  "}, {"intro", " "}}}});
  EXPECT_EQ(stored["statement_title"], "Our thanks");
  EXPECT_EQ(stored["intro"], "");
  // A reader without any grant gets exactly what the administrator's save answered.
  EXPECT_EQ(ask(nobody, "get_giving_labels", json::object()), stored);
  EXPECT_TRUE(ask(nobody, "get_invoice_labels", json::object()).is_object());
  EXPECT_EQ(ask(root, "reset_giving_labels", json::object()), defaults);

  // Wording sent without a label has it empty: the headings take their standard words back, the
  // sentences stay out, and that is what is read afterwards.
  json headings_only = defaults;
  // The three sentences may be empty while the other labels go back to their defaults, so the
  // expected wording is the defaults with these three cleared.
  for (const char* sentence : {"intro", "acknowledgment", "closing"}) headings_only[sentence] = "";
  EXPECT_EQ(ask(root, "update_giving_labels", {{"labels", json::object()}}), headings_only);
  EXPECT_EQ(ask(nobody, "get_giving_labels", json(nullptr)), headings_only);
  // A save replaces the whole wording and isn't merged with the last one: the closing is the one
  // sentence sent, so the intro is empty and the title is the standard one.
  const json titled = ask(root, "update_giving_labels", {{"labels", {{"closing", "Yours,"}}}});
  EXPECT_EQ(titled["closing"], "Yours,");
  EXPECT_EQ(titled["statement_title"], defaults["statement_title"]);
  EXPECT_EQ(titled["intro"], "");
}

// Every administration operation refuses a user who holds every grant but is no administrator.
TEST_F(OfficeOperations, AdministrationIsForAdministratorsOnly) {
  const std::int64_t audited = audit_rows();
  for (const char* op : {"update_company_settings", "update_invoice_labels", "reset_invoice_labels",
                         "apply_nonprofit_chart", "get_audit_log", "update_giving_labels", "reset_giving_labels"}) {
    // The arguments are an empty object, which an administrator would be told is invalid for some
    // of these calls. The answer is the refusal nonetheless, so the right is checked before the
    // arguments are read.
    EXPECT_EQ(err_only(ask(ann, op, json::object())), err("not_permitted", "Only an administrator can do that.")) << op;
  }
  EXPECT_EQ(audit_rows(), audited);
}

TEST_F(OfficeOperations, SettingsKeepTheHostsLogoAndCountersAndLogTheEntityType) {
  // Sets the values that belong to the host directly in the table, so that the client's different
  // values below have something to be compared with.
  exec_sql(*db, "UPDATE company_settings SET logo_path = '/srv/logo.png', next_invoice_number = 50 WHERE id = 1");
  json s = ask(root, "get_company_settings", json::object());
  // The logo and the invoice counter must be ignored, while the entity type in the same record has
  // to be saved.
  s["logo_path"] = "/etc/passwd";
  s["next_invoice_number"] = 3;
  s["entity_type"] = "nonprofit";
  const json saved = ask(root, "update_company_settings", {{"settings", s}});
  ASSERT_TRUE(saved.is_object()) << saved.dump();
  EXPECT_EQ(saved["logo_path"], "/srv/logo.png");
  EXPECT_EQ(saved["next_invoice_number"], 50);
  // Exactly one row, and it holds the entity type alone, before and after. The logo and counter
  // that were sent leave no trace in it.
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM audit_log WHERE table_name = 'company_settings' AND action = 'UPDATE' "
                           "AND old_values = '{\"entity_type\":\"sole_proprietorship\"}' "
                           "AND new_values = '{\"entity_type\":\"nonprofit\"}'"),
            1);
  const std::int64_t audited = audit_rows();
  // The same record is sent again, but by now the stored type is nonprofit, so there is no change
  // to log.
  ask(root, "update_company_settings", {{"settings", s}});
  EXPECT_EQ(audit_rows(), audited) << "the same entity type writes no entry";
  EXPECT_EQ(ask(root, "update_company_settings", json::object())["err"]["code"], "invalid_args");
  EXPECT_EQ(ask(root, "get_audit_log", json::object())["err"]["code"], "invalid_args");
  // A limit of 0 is accepted and gives an empty list, although the log has at least the entry made
  // above.
  EXPECT_EQ(ask(root, "get_audit_log", {{"filter", {{"limit", 0}}}}), json::array());
}

// The company's settings as the host answered and stored them while the two operations were
// written by hand: the record's 36 members whatever the arguments, a save by name or by position
// that keeps the host's logo, and each unreadable or refused save in its words with nothing stored.
TEST_F(OfficeOperations, SettingsAreReadAndSavedAsTheyAlwaysHaveBeen) {
  exec_sql(*db, "UPDATE company_settings SET logo_path = '/srv/logo.png' WHERE id = 1");
  const json stored = ask(root, "get_company_settings", json::object());
  ASSERT_TRUE(stored.is_object()) << stored.dump();
  // The settings record as the service reads it, to the byte: what the host always answered.
  const auto record = company_settings_service::load_company_settings(*db);
  ASSERT_TRUE(record.has_value());
  // Compared as text, which is stricter than comparing json values: 5 and 5.0 are equal as values
  // but are written differently.
  EXPECT_EQ(stored.dump(), json(*record).dump());
  EXPECT_EQ(stored.size(), 36u);
  // A read takes no arguments: whatever is sent is passed over, by any signed-in user.
  for (const json& args : {json(nullptr), json::array(), json("ignored"), json(5), json{{"settings", 1}}}) {
    // Asked by root and by ann, so neither the administrator flag nor the arguments change a
    // single character of the answer.
    EXPECT_EQ(ask(root, "get_company_settings", args).dump(), stored.dump()) << args.dump();
    EXPECT_EQ(ask(ann, "get_company_settings", args).dump(), stored.dump()) << args.dump();
  }

  // Copies the stored settings and replaces one member, so each refusal below has one cause.
  const auto with = [&](const char* key, json value) {
    json s = stored;
    s[key] = std::move(value);
    return s;
  };
  json without_name = stored;
  without_name.erase("company_name");
  const auto refused = [](std::string message) {
    return json{{"err", {{"code", "invalid_args"}, {"message", std::move(message)}}}};
  };
  // The cases go from the outside in: the arguments as a whole, their number when sent by
  // position, the settings value, then single members. The range case sends 3000000000, above the
  // largest 32-bit number, 2147483647.
  const std::pair<json, json> refusals[] = {
      {json::object(), refused("missing field `settings`")},
      {nullptr, refused("invalid type: null, expected struct CompanySettingsArgs")},
      {"all", refused("invalid type: string \"all\", expected struct CompanySettingsArgs")},
      {json::array(), refused("invalid length 0, expected struct CompanySettingsArgs with 1 element")},
      {json::array({stored, 1}), refused("invalid length 2, expected fewer elements in array")},
      {{{"settings", nullptr}}, refused("invalid type: null, expected struct CompanySettings")},
      {{{"settings", 5}}, refused("invalid type: integer `5`, expected struct CompanySettings")},
      {{{"settings", json::array({stored})}}, refused("invalid type: sequence, expected struct CompanySettings")},
      {{{"settings", json::object()}}, refused("missing field `id`")},
      {{{"settings", without_name}}, refused("missing field `company_name`")},
      {{{"settings", with("next_invoice_number", "3")}}, refused("invalid value for field `next_invoice_number`: expected a whole number, found the string \"3\"")},
      {{{"settings", with("fiscal_year_start_month", 3000000000LL)}}, refused("invalid value for field `fiscal_year_start_month`: expected a whole number from -2147483648 to "
               "2147483647, found the number 3000000000")},
      {{{"settings", with("late_fee_enabled", "yes")}}, refused("invalid value for field `late_fee_enabled`: expected true or false, found the string \"yes\"")},
      {{{"settings", with("logo_path", 5)}}, refused("invalid value for field `logo_path`: expected a string, found the number 5")},
  };
  // One snapshot covers all the refusals; since none of them may store or announce anything, it is
  // enough to compare once after the loop.
  const std::string before = stored_rows(*db);
  const std::size_t seen = notices().size();
  for (const auto& [args, want] : refusals) {
    // The trace shows just the first 80 characters of the arguments, since many of them carry a
    // whole settings record.
    EXPECT_EQ(ask(root, "update_company_settings", args).dump(), want.dump()) << args.dump().substr(0, 80);
  }
  EXPECT_EQ(stored_rows(*db), before);
  EXPECT_EQ(notices_since(seen), nlohmann::json::array());

  // Saved by name and by position: the logo named is the host's, the reply the record as stored.
  json named = with("company_name", "Alder Books");
  // The two saves treat the logo differently, one naming another file and the other sending null,
  // and in both the host's own path must survive.
  named["logo_path"] = "/etc/passwd";
  json positional = with("company_name", "Birch Books");
  positional["logo_path"] = nullptr;
  for (const auto& [args, name] : {std::pair{json{{"settings", named}}, "Alder Books"},
                                   std::pair{json::array({positional}), "Birch Books"}}) {
    // Counted again for each save, so that each must announce the settings row exactly once.
    const std::size_t at = notices().size();
    const json saved = ask(root, "update_company_settings", args);
    ASSERT_TRUE(saved.is_object() && !saved.contains("err")) << saved.dump();
    const json now = ask(root, "get_company_settings", json::object());
    // The reply is compared with a new read, so it has to be the record as stored and not an echo
    // of what was sent.
    EXPECT_EQ(saved.dump(), now.dump());
    EXPECT_EQ(now["company_name"], name);
    EXPECT_EQ(now["logo_path"], "/srv/logo.png");
    EXPECT_EQ(query_text(*db, "SELECT logo_path FROM company_settings WHERE id = 1"), "/srv/logo.png");
    EXPECT_EQ(notices_since(at), nlohmann::json::array({changed("company_settings", 1)}));
  }
}

// A host without a logo of its own stores none, whatever file a client names.
TEST_F(OfficeOperations, ASettingsSaveNamesNoLogoWhereTheHostHasNone) {
  json s = ask(root, "get_company_settings", json::object());
  // The test means something only if the seeded company starts without a logo, so this is checked
  // before the save.
  ASSERT_TRUE(s["logo_path"].is_null()) << s.dump();
  s["logo_path"] = "/etc/passwd";
  const json saved = ask(root, "update_company_settings", {{"settings", s}});
  ASSERT_TRUE(saved.is_object() && !saved.contains("err")) << saved.dump();
  EXPECT_TRUE(saved["logo_path"].is_null());
  // A company has one settings row, so a count of 1 shows that its logo is still null in the table
  // itself.
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM company_settings WHERE logo_path IS NULL"), 1);
}

// An accountant's copy served by a host is review-only for its clients too: the settings are read
// as ever (without the page's own copy marker), and a save is refused as the rule it is, nothing
// stored and nothing announced.
TEST_F(OfficeOperations, AHostedAccountantsCopyRefusesASettingsSave) {
  // This single row is what makes the company an accountant's copy. Its company name and export
  // time come back word for word in the refusal below.
  exec_sql(*db,
           "INSERT INTO accountant_copy (id, company_name, exported_at, app_version) "
           "VALUES (1, 'Acme Books', '2025-03-01 10:15', '2.2.3')");
  json s = ask(root, "get_company_settings", json::object());
  ASSERT_TRUE(s.is_object() && !s.contains("err")) << s.dump();
  EXPECT_FALSE(s.contains("accountant_copy_of"));
  // A real change to an otherwise complete record, so that the copy's rule is the one reason left
  // for the save to fail.
  s["company_name"] = "Changed in the copy";
  const std::string before = stored_rows(*db);
  const std::size_t seen = notices().size();
  EXPECT_EQ(ask(root, "update_company_settings", {{"settings", s}}).dump(),
            err("business_rule",
                "Business rule violation: This is an accountant's copy of Acme Books, exported 2025-03-01 10:15. It "
                "can be reviewed but not changed \u2014 changes belong in the business's own books.")
                .dump());
  EXPECT_EQ(stored_rows(*db), before);
  EXPECT_EQ(notices_since(seen), nlohmann::json::array());
}

TEST_F(OfficeOperations, AFailedChartChangeLeavesTheChartAsItWas) {
  // Named for the chart but it takes the stored rows of the database, so a change left behind in
  // another table would show as well.
  const auto chart = [&] { return stored_rows(*db); };
  const std::string before = chart();
  // A class the chart would add, refused halfway by the database.
  exec_sql(*db, "CREATE TRIGGER no_new_classes BEFORE INSERT ON classes BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const json failed = ask(root, "apply_nonprofit_chart", json::object());
  EXPECT_TRUE(failed.contains("err")) << failed.dump();
  // The trigger stops the first new class with an error. Whatever the operation had done up to
  // that point must be undone with it, which calls for one transaction round the whole change.
  EXPECT_EQ(chart(), before);
  // With the trigger gone the same call succeeds and the rows differ, so the comparison above was
  // able to notice a change.
  exec_sql(*db, "DROP TRIGGER no_new_classes");
  EXPECT_FALSE(ask(root, "apply_nonprofit_chart", json::object()).contains("err"));
  EXPECT_NE(chart(), before);
}

TEST_F(OfficeOperations, EfileMandateNeedsPayrollOrPurchasingToRead) {
  // Read access to payroll is enough on its own; no write grant is needed.
  auto payroll_reader = session(11, "Pat", AreaGrants{false, AreaGrants::bit(Area::payroll), 0});
  // Holds two areas, but neither of the two that count, so the refusal names both payroll and
  // purchasing.
  auto seller = session(12, "Sue", AreaGrants{false, AreaGrants::bit(Area::sales) | AreaGrants::bit(Area::books), 0});
  const json status = ask(payroll_reader, "get_efile_mandate_status", {{"tax_year", 2024}});
  EXPECT_EQ(status["mandate_threshold"], 10) << status.dump();
  EXPECT_EQ(status["total"], 0);
  EXPECT_EQ(err_only(ask(seller, "get_efile_mandate_status", {{"tax_year", 2024}})),
            err("not_permitted", "You don't have access to Payroll or Purchasing."));
  // Root holds no area at all and is answered as an administrator.
  EXPECT_FALSE(ask(root, "get_efile_mandate_status", {{"tax_year", 2024}}).contains("err"));
}

// What a reader of payroll or of purchasing is answered for each way of sending a tax year, as the
// host answered it while the operation was written by hand: the count, or the reader's refusal.
TEST_F(OfficeOperations, EfileMandateReadsItsTaxYearAsItAlwaysHas) {
  // One reader for each of the two areas that open this operation, so that both ways in are put
  // through all the cases.
  auto payroll_reader = session(11, "Pat", AreaGrants{false, AreaGrants::bit(Area::payroll), 0});
  auto buyer = session(13, "Bo", AreaGrants{false, AreaGrants::bit(Area::purchasing), 0});
  const auto refused = [](std::string message) {
    return json{{"err", {{"code", "invalid_args"}, {"message", std::move(message)}}}};
  };
  // Nothing has been filed in the seeded company, so the counts are 0. The total of 0 is below the
  // threshold of 10, hence mandated is false.
  const json counted = json::parse(
      R"({"tax_year":2024,"w2_count":0,"form1099_count":0,"total":0,"mandated":false,"mandate_threshold":10})");
  // The year may be sent by name or by position. It is never converted: the text "2024" and the
  // number 2024.5 are refused, as is a name spelt taxYear, which counts as the field being absent.
  const std::pair<json, json> cases[] = {
      {{{"tax_year", 2024}}, counted},
      {json::array({2024}), counted},
      {json::object(), refused("missing field `tax_year`")},
      {{{"taxYear", 2024}}, refused("missing field `tax_year`")},
      {nullptr, refused("invalid type: null, expected struct TaxYearArgs")},
      {"2024", refused("invalid type: string \"2024\", expected struct TaxYearArgs")},
      {{{"tax_year", "2024"}}, refused("invalid type: string \"2024\", expected i32")},
      {{{"tax_year", 3000000000LL}}, refused("invalid value: integer `3000000000`, expected i32")},
      {{{"tax_year", 2024.5}}, refused("invalid type: floating point `2024.5`, expected i32")},
      {{{"tax_year", nullptr}}, refused("invalid type: null, expected i32")},
  };
  // Compared as text for both readers, so the wording of the errors and the form of the numbers
  // have to match exactly.
  for (const auto& [args, want] : cases) {
    EXPECT_EQ(ask(payroll_reader, "get_efile_mandate_status", args).dump(), want.dump()) << args.dump();
    EXPECT_EQ(ask(buyer, "get_efile_mandate_status", args).dump(), want.dump()) << args.dump();
  }
}

TEST_F(OfficeOperations, ListsTakeNoFilterAndReadsAnswerForEveryName) {
  // Each list without arguments, with null and with a null filter.
  for (const char* op : {"get_budgets", "get_currencies", "get_exchange_rates", "get_sales_tax_filings", "get_projects",
                         "get_time_entries", "get_mileage_entries", "get_vehicles", "get_mileage_rates", "get_sales_receipts"}) {
    SCOPED_TRACE(op);
    // The three ways of asking without a filter must each give a list, and not an error about
    // arguments.
    EXPECT_TRUE(ask(ann, op, json(nullptr)).is_array());
    EXPECT_TRUE(ask(ann, op, json::object()).is_array());
    EXPECT_TRUE(ask(ann, op, {{"filter", nullptr}}).is_array());
  }
  // Leaving the filter out is fine, but one that is neither null nor an object is refused.
  EXPECT_EQ(ask(ann, "get_projects", {{"filter", 5}})["err"]["code"], "invalid_args");
  // On a company without filings, budgets or time entries the answers are empty lists and zero
  // totals, and not errors.
  EXPECT_EQ(ask(ann, "get_upcoming_sales_tax_filings", json(nullptr)), json::array());
  EXPECT_EQ(ask(ann, "get_budget_fiscal_years", json("ignored")), json::array());
  EXPECT_EQ(ask(ann, "get_time_entry_totals", json::object()),
            json({{"count", 0}, {"total_minutes", 0}, {"total_amount", 0.0}}));
  EXPECT_TRUE(ask(ann, "get_dashboard_data", json(nullptr)).is_object());
  // The dashboard can do without a basis, but one that is sent has to be readable.
  EXPECT_EQ(ask(ann, "get_dashboard_data", {{"basis", 5}})["err"]["code"], "invalid_args");
  EXPECT_TRUE(ask(ann, "get_subcontractor_summary", json(nullptr)).is_array());

}

// An administrator calling any office operation with no arguments gets the operation's own answer.
TEST_F(OfficeOperations, EveryOfficeOperationIsServed) {
  const char* const names[] = {
      "get_budgets", "get_budget", "get_budget_with_items", "get_budget_items", "get_budget_fiscal_years",
      "get_budget_vs_actual", "refresh_budget_actuals", "create_budget", "update_budget", "delete_budget",
      "create_budget_item", "update_budget_item", "delete_budget_item", "get_budget_alerts",
      "get_triggered_alerts", "create_budget_alert", "update_budget_alert", "delete_budget_alert",
      "get_currencies", "get_currency", "get_currency_by_code", "get_exchange_rates", "get_exchange_rate",
      "get_exchange_rate_for_date", "convert_currency", "create_currency", "update_currency", "delete_currency",
      "create_exchange_rate", "update_exchange_rate", "delete_exchange_rate", "get_tax_jurisdiction",
      "create_tax_jurisdiction", "update_tax_jurisdiction", "delete_tax_jurisdiction", "create_tax_rate",
      "update_tax_rate", "get_sales_tax_report", "get_sales_tax_collected_by_period",
      "record_sales_tax_collected", "get_sales_tax_filings", "get_sales_tax_filing",
      "get_upcoming_sales_tax_filings", "generate_sales_tax_filing_report", "create_sales_tax_filing",
      "update_sales_tax_filing", "delete_sales_tax_filing", "mark_sales_tax_filing_filed",
      "mark_sales_tax_filing_paid", "get_projects", "get_project", "create_project", "update_project",
      "delete_project", "assign_employee_to_project", "unassign_employee_from_project", "get_employee_projects",
      "get_project_employees", "get_time_entries", "get_time_entry_totals", "create_time_entry",
      "update_time_entry", "delete_time_entry", "get_active_timers", "start_timer", "stop_timer", "pause_timer",
      "resume_timer", "update_timer", "discard_timer", "get_mileage_entries", "get_mileage_entry",
      "get_mileage_summary", "create_mileage_entry", "update_mileage_entry", "delete_mileage_entry",
      "approve_mileage_entry", "reimburse_mileage_entries", "undo_mileage_reimbursement", "get_vehicles",
      "get_vehicle", "create_vehicle", "update_vehicle", "delete_vehicle", "get_mileage_rates",
      "get_mileage_rate", "get_current_mileage_rate", "create_mileage_rate", "update_mileage_rate",
      "delete_mileage_rate", "get_class", "create_class", "update_class", "delete_class", "get_location",
      "create_location", "update_location", "delete_location", "waive_invoice_late_fees", "get_dashboard_data",
      "get_undeposited_items", "get_deposits", "create_deposit", "delete_deposit", "get_reconciliation_summary",
      "reconcile_bank_transaction", "get_sales_receipts", "create_sales_receipt", "void_sales_receipt",
      "get_giving_donors", "get_giving_labels", "update_giving_labels", "reset_giving_labels",
      "get_invoice_labels", "set_customer_payment_terms", "void_customer_credit", "preview_customer_merge",
      "merge_customers", "record_vendor_prepayment", "void_vendor_prepayment", "get_subcontractor_summary",
      "get_efile_mandate_status", "update_company_settings", "update_invoice_labels", "reset_invoice_labels",
      "apply_nonprofit_chart", "get_audit_log",
  };
  // Ties the list to a fixed number, so an operation dropped or added by accident is noticed; a
  // deliberate change to the list has to change the number with it.
  EXPECT_EQ(std::size(names), 127u);
  for (const char* op : names) {
    // All calls run on one company with null arguments. Some need none and really take effect,
    // such as the resets and the chart change, so later calls meet what earlier ones have left.
    const json reply = ask(root, op, json(nullptr));
    // Other errors are fine here, such as a complaint about the arguments, because they come from
    // the operation itself. A reply without an error is compared as null and passes.
    EXPECT_NE(reply.contains("err") ? reply["err"]["code"] : json(), "not_available") << op;
  }
}

}  // namespace
}  // namespace velquorn::test
