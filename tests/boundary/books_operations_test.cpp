// The books through the host: every write once on a seeded company, checked against how it must
// finish (notices, author stamps, audit rows by the user, leases after, or nothing at all for a
// write whose service keeps its own trace); the missing ids, built-in accounts, payroll entries
// and closed periods as the services word them; and the grants a report's source asks.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "boundary/leases.h"
#include "boundary/operation_table.h"
#include "boundary/remote_company.h"
#include "common/command_contract.h"
#include "services/reports/report_catalogue.h"

namespace velquorn::test {
namespace books_operations {

using boundary::AreaGrants;
using Rows = std::vector<std::pair<std::string, std::int64_t>>;

// One valid call of a write: its arguments made on the seeded company, and what it must leave.
struct WriteCall {
  // Passed to ask() as the operation's name and used as the trace label when a check fails.
  std::string_view operation;
  // It also names the table for the lease, the expected notices, the author stamps and the audit
  // query, so it must match the finish: each finish other than none needs a real table here.
  std::string_view table;  // empty for a write that leaves no trace of the host's own
  // Selects what check_finishing expects. create, update, write and light announce the row; update
  // and write also free its lease; create and stamp_new set created_by; create, update, stamp and
  // stamp_new set updated_by; create, update and write leave one audit row; none expects no
  // notices at all.
  Finish finish;
  // Makes what the call works on; answers the arguments and the main row's id (0: the reply's).
  std::function<std::pair<json, std::int64_t>()> seed;
  // Rows announced before the main row (read after the call).
  std::function<Rows()> parents = {};
};

// Shortens the grant masks below. Each area has its own bit, so masks are joined with |.
constexpr std::uint8_t bit(Area a) { return AreaGrants::bit(a); }
constexpr std::uint8_t kEveryArea =
    bit(Area::sales) | bit(Area::purchasing) | bit(Area::banking) | bit(Area::payroll) | bit(Area::books);

// Fixture with two fully granted remote users, a customer and a vendor, plus builders for valid
// payloads. The new_ helpers and made() send a payload through the host as Ann and answer the new
// id; the plain builders only make the json, so a test can alter it before sending.
class BooksOperations : public RemoteCompanyTest {
 protected:
  void SetUp() override {
    // The base must run first: the lines below already use the database and open sessions on the
    // company.
    RemoteCompanyTest::SetUp();
    // The three grant values are administrator, areas that may be viewed, and areas that may be
    // changed. Ann's id 7 and her name are what check_finishing later looks for in the audit rows
    // and author stamps, so changing either here means changing those queries too.
    ann = session(7, "Ann", AreaGrants{false, kEveryArea, kEveryArea});
    // Bob has the same grants as Ann. He is the second user who holds leases, so that a refusal he
    // causes cannot come from a missing grant.
    bob = session(8, "Bob", AreaGrants{false, kEveryArea, kEveryArea});
    exec_sql(*db, "INSERT INTO customers (company_name) VALUES ('Alder Goods');"
                  "INSERT INTO vendors (company_name) VALUES ('Birch Paper')");
    // Takes the highest id, which is the row just inserted, so the tests do not depend on how many
    // customers or vendors the seeded company already has.
    customer = query_int(*db, "SELECT MAX(id) FROM customers");
    vendor = query_int(*db, "SELECT MAX(id) FROM vendors");
  }

  // Tests name accounts by number and look the id up, since ids depend on the order of seeding.
  std::int64_t account(std::string_view number) { return account_id(*db, number); }

  // A posted entry that balances for whatever amount is given: with 120, account 6200 is debited
  // 120 and 1000 credited 120. Each call takes the next number, such as JE-T1, so two entries in
  // one test do not share an entry number. It carries no id; callers add one when they want an
  // update.
  json entry(std::string_view date, double amount = 100) {
    return json{{"entry_number", fmt::format("JE-T{}", ++numbered)},
                {"entry_date", date},
                {"description", "Rent"},
                {"is_posted", true},
                {"lines", json::array({{{"account_id", account("6200")}, {"debit_amount", amount}},
                                       {{"account_id", account("1000")}, {"credit_amount", amount}}})}};
  }
  // create_journal_entry replies with the bare id, not an object. A failure is recorded with
  // EXPECT, because ASSERT cannot be used in a function that returns a value; the 0 then makes the
  // caller's own checks fail too.
  std::int64_t new_entry(std::string_view date = "2024-05-01") {
    const json id = ask(ann, "create_journal_entry", {{"entry", entry(date)}});
    EXPECT_TRUE(id.is_number_integer()) << id.dump();
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  }
  // For creating operations that reply with the whole record. The key is the argument name the
  // operation wants around the record, such as "account" or "product". The is_object() test comes
  // first so that a bare value or an array is never indexed by "id"; on failure it records the
  // reply and answers 0.
  std::int64_t made(std::string_view operation, std::string_view key, json record) {
    const json m = ask(ann, operation, {{key, std::move(record)}});
    EXPECT_TRUE(m.is_object() && m["id"].is_number_integer()) << operation << " " << m.dump();
    return m.is_object() ? m.value("id", std::int64_t{0}) : 0;
  }
  // An asset of 1200 over 12 months, in service from 2024-01-01. The dates matter to the tests
  // that post depreciation: through 2024-03-31 this asset gives three entries, one for each month.
  json asset() {
    return json{{"name", fmt::format("Press {}", ++numbered)},
                {"asset_account_id", account("1500")},
                {"accumulated_account_id", account("1510")},
                {"expense_account_id", account("6600")},
                {"acquired_date", "2024-01-01"},
                {"in_service_date", "2024-01-01"},
                {"cost", 1200},
                {"useful_life_months", 12}};
  }
  // save_fixed_asset replies with the bare id, so this reads it as new_entry() does and not
  // through made().
  std::int64_t new_asset() {
    const json id = ask(ann, "save_fixed_asset", {{"asset", asset()}});
    EXPECT_TRUE(id.is_number_integer()) << id.dump();
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  }
  // A monthly template whose window runs from 2024-01-31 to 2024-02-29, both month ends, with
  // lines that balance at 50 a side. Debit and credit must be changed together.
  json recurring() {
    return json{{"name", fmt::format("Accrual {}", ++numbered)},
                {"frequency", "monthly"},
                {"next_run_date", "2024-01-31"},
                {"end_date", "2024-02-29"},
                {"lines", json::array({{{"account_id", account("6200")}, {"debit_amount", 50}},
                                       {{"account_id", account("2100")}, {"credit_amount", 50}}})}};
  }
  // Unlike a fixed asset, a saved template comes back as an object with its id, hence made().
  std::int64_t new_recurring() { return made("save_recurring_journal_entry", "recurring", recurring()); }
  // A query of the source's first field.
  static json query(std::string_view source) {
    // Starts with no columns. For a source the catalogue does not know, the loop adds none and the
    // query goes out with an empty list, which is how the tests build the unknown source
    // "ledgers".
    json q = {{"data_source", source}, {"columns", json::array()}};
    // Reads the field key from the catalogue itself, so the query stays valid when a source's
    // fields are renamed or reordered. It relies on each source having at least one field.
    for (const auto& s : report_catalogue::sources())
      if (s.key == source) q["columns"].push_back(s.fields[0].key);
    return q;
  }
  // Saved reports keep their query as text, so the same json that run_custom_report takes is
  // dumped to a string here. A test can parse a listed definition and run it again.
  static std::string definition(std::string_view source) { return query(source).dump(); }
  // Defaults to transactions, a source a reader of the books may run without a further area's
  // grant. The counter in the name keeps reports saved by one test apart.
  std::int64_t new_saved_report(std::string_view source = "transactions") {
    const json id = ask(ann, "save_custom_report",
                        {{"name", fmt::format("Report {}", ++numbered)}, {"definition", definition(source)}});
    EXPECT_TRUE(id.is_number_integer()) << id.dump();
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  }

  // Builds the notice a session should receive. plain_json turns it into nlohmann::json, the type
  // the collected notices are compared in.
  static nlohmann::json notice(std::string_view kind, std::string_view table, std::int64_t id) {
    return plain_json(json{{"kind", kind}, {"table", table}, {"id", id}});
  }
  // Runs the calls in order on one company, so each sees what the earlier ones left behind. For
  // each it seeds, leases the row if it can, marks where notices and audit rows stand, makes the
  // call as Ann, then compares notices, leases, stamps and audit rows with the finish. An ASSERT
  // that fails leaves the whole function, so later calls are then not checked.
  void check_finishing(const std::vector<WriteCall>& calls) {
    for (const auto& call : calls) {
      SCOPED_TRACE(std::string(call.operation));
      // The seed may create records through the host, which announces and audits them, so it must
      // run before the marks below are taken. id is a local copy and is filled in later when the
      // seed answers 0.
      auto [args, id] = call.seed();
      // The writer holds the row: a change that frees leases frees it, any other leaves it held.
      const bool leased = id != 0 && !call.table.empty() && boundary::leases::lease_area(call.table).has_value();
      // Only a row that exists before the call and whose table has a lease area can be leased. For
      // a create, id is still 0 here, so no lease is taken and none is expected afterwards.
      if (leased) {
        ASSERT_EQ(lease(ann, call.table, id)["ttl_seconds"], 60);
      }
      // Counted after seeding and leasing, so that only notices caused by the call itself are
      // compared.
      const std::size_t seen = notices().size();
      // The highest audit id so far; the check below counts only rows above it. COALESCE gives 0
      // for an empty table, where MAX would give null.
      const std::int64_t last_audit = query_int(*db, "SELECT COALESCE(MAX(id), 0) FROM audit_log");

      const json reply = ask(ann, call.operation, args);
      // contains() is false for a reply that is null, a number or an array, so the many writes
      // that do not answer with an object pass here as well.
      ASSERT_FALSE(reply.contains("err")) << reply.dump();
      // A create learns its row's id from the reply. Both shapes are read: create_account answers
      // an object with "id", create_journal_entry the number itself. A write with finish none is
      // skipped, as its reply may hold no id and nothing below needs one.
      if (id == 0 && call.finish != Finish::none) {
        const json& made = reply.is_object() ? reply["id"] : reply;
        ASSERT_TRUE(made.is_number_integer()) << reply.dump();
        id = made.get<std::int64_t>();
      }

      // The order counts, because the arrays are compared whole: parent rows first, then the main
      // row, then the freed lease. An extra, missing or swapped notice fails the check.
      nlohmann::json expected = nlohmann::json::array();
      if (call.parents)
        for (const auto& [table, parent] : call.parents()) expected.push_back(notice("row_changed", table, parent));
      // Report saves only stamp the author, so stamp and stamp_new are left out together with
      // none.
      const bool announces = call.finish != Finish::none && call.finish != Finish::stamp && call.finish != Finish::stamp_new;
      if (announces) expected.push_back(notice("row_changed", call.table, id));
      // Creates are left out because nobody can hold a lease on a row that did not exist, and
      // light writes because they leave leases alone.
      const bool frees = call.finish == Finish::update || call.finish == Finish::write;
      if (frees) expected.push_back(notice("record_freed", call.table, id));
      EXPECT_EQ(notices_since(seen), expected);
      // The count covers the company's leases, not just this row's. For adjust_stock, a light
      // write on a leased product, it must still be 1; for update_product it must be 0.
      EXPECT_EQ(leases_held(), leased && !frees ? 1u : 0u);

      // A new row gets both stamps, created_by and updated_by, while a change is checked for
      // updated_by only. Finish::write is in neither group: the deletes use it, and their row may
      // no longer be there to read.
      const bool stamps_new = call.finish == Finish::create || call.finish == Finish::stamp_new;
      const bool stamps = stamps_new || call.finish == Finish::update || call.finish == Finish::stamp;
      if (stamps_new) {
        EXPECT_EQ(query_text(*db, fmt::format("SELECT created_by FROM {} WHERE id = ?1", call.table), id), "Ann");
      }
      if (stamps) {
        EXPECT_EQ(query_text(*db, fmt::format("SELECT updated_by FROM {} WHERE id = ?1", call.table), id), "Ann");
      }
      if (call.finish == Finish::create || call.finish == Finish::update || call.finish == Finish::write) {
        // Exactly one row is required, so a change audited twice fails like one not audited. The
        // row must also carry the session's user id 7. Light and stamped writes are not checked
        // for audit rows here.
        EXPECT_EQ(query_int(*db,
                            fmt::format("SELECT COUNT(*) FROM audit_log WHERE id > {} AND user_id = 7 AND "
                                        "table_name = '{}' AND record_id = ?1",
                                        last_audit, call.table),
                            id),
                  1)
            << "one audit row of the change, under the user's id";
      }
      // Gives up a lease that a light write left held, since the next call counts the company's
      // leases and would otherwise find one too many.
      if (leased) ask(ann, "release_lease", {{"table", call.table}, {"id", id}});
    }
  }

  std::int64_t customer = 0;
  std::int64_t vendor = 0;
  // One counter for entries, assets, templates and reports alike. Numbers are therefore unique but
  // not consecutive within a kind: after JE-T1 and Press 2 the next entry is JE-T3.
  int numbered = 0;
};

TEST_F(BooksOperations, EveryWriteFinishesAsItsContractSays) {
  // Carries the original entry's id from the seed of reverse_journal_entry to its parents
  // function. Both capture it by reference, so it has to outlive the table.
  std::int64_t reversed = 0;
  // The order of the table is part of the test. Closing through 2023-12-31 comes before every date
  // used here and is reopened by the next call; undo_last_depreciation follows the posting it
  // takes back. The lambdas run only when check_finishing reaches them, so a seed sees the company
  // as the calls before it left it.
  const std::vector<WriteCall> calls = {
      // The chart of accounts.
      {"create_account", "accounts", Finish::create,
       [&] {
         return std::pair{json{{"account", {{"account_number", "6450"}, {"name", "Postage"}, {"account_type_id", 15}}}},
                          std::int64_t{0}};
       }},
      {"update_account", "accounts", Finish::update,
       [&] {
         // Answers the account's id along with the arguments, so Ann leases the account first and
         // the update has a lease to free.
         const auto id = account("6400");
         return std::pair{json{{"account", {{"id", id}, {"account_number", "6400"}, {"name", "Office Goods"}, {"account_type_id", 15}}}},
                          id};
       }},
      {"delete_account", "accounts", Finish::write,
       [&] {
         // Deletes an account made for the purpose: the seeded ones are used by number elsewhere
         // in the table, and a built-in one would be refused.
         const auto id = made("create_account", "account", {{"account_number", "6460"}, {"name", "Spare"}, {"account_type_id", 15}});
         return std::pair{json{{"id", id}}, id};
       }},
      // Journal entries and periods.
      {"create_journal_entry", "journal_entries", Finish::create,
       [&] { return std::pair{json{{"entry", entry("2024-05-02")}}, std::int64_t{0}}; }},
      {"update_journal_entry", "journal_entries", Finish::update,
       [&] {
         // The entry is first made for 2024-05-01 and then replaced in date, amount and number,
         // since entry() hands out a fresh number each time. The id added to the payload is what
         // makes it a change to the existing entry.
         const auto id = new_entry();
         json e = entry("2024-05-03", 120);
         e["id"] = id;
         return std::pair{json{{"entry", e}}, id};
       }},
      {"reverse_journal_entry", "journal_entries", Finish::create,
       [&] {
         // The reversal is a new row, so the seed answers 0 and its id comes from the reply. The
         // original is announced first, through parents.
         reversed = new_entry();
         return std::pair{json{{"entry_id", reversed}, {"date", "2024-05-31"}}, std::int64_t{0}};
       },
       [&] { return Rows{{"journal_entries", reversed}}; }},
      {"close_period_through", "", Finish::none, [] { return std::pair{json{{"date", "2023-12-31"}}, std::int64_t{0}}; }},
      {"reopen_period", "", Finish::none, [] { return std::pair{json::object(), std::int64_t{0}}; }},
      // Opening balances announce the row they changed or made.
      {"set_opening_balance", "accounts", Finish::light,
       [&] {
         // Here the account is the row that is announced, and the seed can name it. The two
         // opening documents below are new rows and take their id from the reply.
         const auto id = account("1020");
         return std::pair{json{{"account_id", id}, {"date", "2024-01-01"}, {"amount", 500}}, id};
       }},
      {"add_opening_invoice", "invoices", Finish::light,
       [&] { return std::pair{json{{"request", {{"customer_id", customer}, {"date", "2024-01-01"}, {"amount", 200}}}}, std::int64_t{0}}; }},
      {"add_opening_bill", "bills", Finish::light,
       [&] { return std::pair{json{{"request", {{"vendor_id", vendor}, {"date", "2024-01-01"}, {"amount", 80}}}}, std::int64_t{0}}; }},
      {"close_opening_balance_equity", "", Finish::none,
       [&] { return std::pair{json{{"to_account_id", account("3000")}, {"date", "2024-01-02"}}, std::int64_t{0}}; }},
      // Recurring journal entries.
      {"save_recurring_journal_entry", "", Finish::none, [&] { return std::pair{json{{"recurring", recurring()}}, std::int64_t{0}}; }},
      {"delete_recurring_journal_entry", "", Finish::none,
       [&] { return std::pair{json{{"id", new_recurring()}}, std::int64_t{0}}; }},
      {"generate_next_recurring_journal_entry", "", Finish::none,
       [&] { return std::pair{json{{"id", new_recurring()}}, std::int64_t{0}}; }},
      {"generate_due_recurring_journal_entries", "", Finish::none, [] { return std::pair{json::object(), std::int64_t{0}}; }},
      // Tax lines.
      {"set_account_tax_line", "", Finish::none,
       [&] {
         // Sends a null tax line explicitly; the call must be answered without an error.
         return std::pair{json{{"account_id", account("6200")}, {"form", "schedule_c"}, {"line", nullptr}}, std::int64_t{0}};
       }},
      {"accept_tax_line_suggestions", "", Finish::none, [] { return std::pair{json{{"form", "schedule_c"}}, std::int64_t{0}}; }},
      // Fixed assets.
      {"save_fixed_asset", "", Finish::none, [&] { return std::pair{json{{"asset", asset()}}, std::int64_t{0}}; }},
      {"delete_fixed_asset", "", Finish::none, [&] { return std::pair{json{{"id", new_asset()}}, std::int64_t{0}}; }},
      {"post_depreciation", "", Finish::none,
       [&] {
         // The id is not needed, because post_depreciation takes no asset, only a date up to which
         // to post.
         new_asset();
         return std::pair{json{{"through_date", "2024-02-29"}}, std::int64_t{0}};
       }},
      {"undo_last_depreciation", "", Finish::none, [] { return std::pair{json::object(), std::int64_t{0}}; }},
      {"dispose_fixed_asset", "", Finish::none,
       [&] {
         return std::pair{json{{"request", {{"asset_id", new_asset()}, {"date", "2024-03-15"}, {"proceeds", 0}}}}, std::int64_t{0}};
       }},
      {"undo_asset_disposal", "", Finish::none,
       [&] {
         // Three steps are needed before the call under test: an asset, its disposal, and only
         // then the undo. The disposal is checked here so that a failed seed shows up as such and
         // not as a failed undo.
         const auto id = new_asset();
         const json disposed = ask(ann, "dispose_fixed_asset", {{"request", {{"asset_id", id}, {"date", "2024-03-15"}, {"proceeds", 0}}}});
         EXPECT_TRUE(disposed.is_number_integer()) << disposed.dump();
         return std::pair{json{{"asset_id", id}}, std::int64_t{0}};
       }},
      // Products and stock.
      {"create_product", "products", Finish::create, [] { return std::pair{json{{"product", {{"name", "Widget"}}}}, std::int64_t{0}}; }},
      {"update_product", "products", Finish::update,
       [&] {
         const auto id = made("create_product", "product", {{"name", "Gadget"}});
         return std::pair{json{{"product", {{"id", id}, {"name", "Gadget II"}}}}, id};
       }},
      {"delete_product", "products", Finish::write,
       [&] {
         const auto id = made("create_product", "product", {{"name", "Spare part"}});
         return std::pair{json{{"id", id}}, id};
       }},
      {"adjust_stock", "products", Finish::light,
       [&] {
         // The stock starts at 10 and the change of -3 takes it to 7. The sign is in
         // quantity_change, next to an adjustment type that also says removal.
         const auto id = made("create_product", "product", {{"name", "Bolt"}, {"quantity_on_hand", 10}});
         return std::pair{json{{"product_id", id}, {"quantity_change", -3}, {"adjustment_type", "adjustment_remove"}}, id};
       }},
      {"post_inventory_valuation", "", Finish::none, [] { return std::pair{json{{"as_of_date", "2024-06-30"}}, std::int64_t{0}}; }},
      // Service items.
      {"create_service", "services", Finish::create, [] { return std::pair{json{{"service", {{"name", "Consulting"}}}}, std::int64_t{0}}; }},
      {"update_service", "services", Finish::update,
       [&] {
         const auto id = made("create_service", "service", {{"name", "Design"}});
         return std::pair{json{{"service", {{"id", id}, {"name", "Design work"}, {"default_price", 90}}}}, id};
       }},
      {"delete_service", "services", Finish::write,
       [&] {
         const auto id = made("create_service", "service", {{"name", "Spare hour"}});
         return std::pair{json{{"id", id}}, id};
       }},
      // 1099 settings.
      {"save_1099_settings", "", Finish::none, [] { return std::pair{json{{"settings", {{"counts", "all"}}}}, std::int64_t{0}}; }},
      // The report builder.
      {"save_custom_report", "saved_reports", Finish::stamp_new,
       [] { return std::pair{json{{"name", "Ledger lines"}, {"definition", definition("transactions")}}, std::int64_t{0}}; }},
      {"update_custom_report", "saved_reports", Finish::stamp,
       [&] {
         // The report is saved over transactions and then moved to invoices, so the update
         // replaces the definition and not just the name.
         const auto id = new_saved_report();
         return std::pair{json{{"id", id}, {"name", "Renamed"}, {"definition", definition("invoices")}}, id};
       }},
      {"delete_custom_report", "", Finish::none, [&] { return std::pair{json{{"id", new_saved_report()}}, std::int64_t{0}}; }},
      {"set_report_dashboard", "", Finish::none,
       [&] { return std::pair{json{{"id", new_saved_report()}, {"on_dashboard", true}}, std::int64_t{0}}; }},
  };
  // A guard on the table itself: a row dropped or added by mistake changes the count. Adjust it
  // when a write is added.
  EXPECT_EQ(calls.size(), 37u);
  check_finishing(calls);
}

// A plain write leaves the service's own trace only (the author of what it posted), and announces
// nothing.
TEST_F(BooksOperations, PlainWritesStampNothingAndAnnounceNothing) {
  // Made before the notices are counted. In this test it is the asset that depreciation is posted
  // for.
  new_asset();
  const std::size_t seen = notices().size();
  // January, February and March give three entries, which the count by source type further down
  // must match.
  ASSERT_EQ(ask(ann, "post_depreciation", {{"through_date", "2024-03-31"}})["entries"].size(), 3u);
  ASSERT_EQ(ask(ann, "close_period_through", {{"date", "2024-03-31"}}), json(nullptr));
  EXPECT_EQ(notices_since(seen), nlohmann::json::array());
  // The entries name who posted them, as every entry the posting core writes for a remote user does.
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM journal_entries WHERE created_by IS NOT NULL AND source_type = 'depreciation'"), 3);
  // The reads that frame the reopening show its effect: 2024-03-31 before it, null after it. One
  // read sends an empty object and the other null, and both are accepted for an operation without
  // arguments.
  EXPECT_EQ(ask(ann, "period_closed_through", json::object()), "2024-03-31");
  // A null date reopens everything, so no closed date remains.
  ASSERT_EQ(ask(ann, "reopen_period", {{"date", nullptr}}), json(nullptr));
  EXPECT_EQ(ask(ann, "period_closed_through", nullptr), json(nullptr));
}

// Pins the order in which an update is judged: the record's own fields, then the missing id, then
// other users' leases. An update without an id has no row whose lease could be looked up, so it
// must be answered the same whether Bob is editing or not.
TEST_F(BooksOperations, ChangesWithoutTheirIdAreRefusedBeforeLeasesAndAfterTheRecordsOwnCheck) {
  const auto product = made("create_product", "product", {{"name", "Gear"}});
  const auto entry_id = new_entry();
  // Bob's leases do not change what an id-less change is answered.
  ASSERT_EQ(lease(bob, "accounts", account("6400"))["ttl_seconds"], 60);
  ASSERT_EQ(lease(bob, "journal_entries", entry_id)["ttl_seconds"], 60);
  ASSERT_EQ(lease(bob, "products", product)["ttl_seconds"], 60);
  struct Case {
    std::string_view operation;
    json args;
    json reply;
  };
  // Several cases come in pairs that differ in one field, to show which check wins. With a blank
  // name and no id the answer is the name's; with number and name both blank it is the number's. A
  // missing journal entry id is worded as a validation error, whereas accounts, products and
  // services answer invalid_args. The codes are part of what a client sees.
  const std::vector<Case> cases = {
      {"update_account", {{"account", {{"account_number", "6400"}, {"name", "Office"}, {"account_type_id", 15}}}},
       err("invalid_args", "Account ID required")},
      {"update_account", {{"account", {{"account_number", "6400"}, {"name", " "}, {"account_type_id", 15}}}},
       err("validation", "Validation error: Account name cannot be empty")},
      {"update_account", {{"account", {{"account_number", "   "}, {"name", ""}, {"account_type_id", 15}}}},
       err("validation", "Validation error: Account number cannot be empty")},
      {"create_account", {{"account", {{"account_number", "   "}, {"name", "Postage"}, {"account_type_id", 15}}}},
       err("validation", "Validation error: Account number cannot be empty")},
      {"update_journal_entry", {{"entry", entry("2024-05-04")}},
       err("validation", "Validation error: Journal entry ID required")},
      {"update_journal_entry", {{"entry", {{"entry_number", " "}, {"entry_date", "2024-05-04"}}}},
       err("validation", "Validation error: Entry number cannot be empty")},
      {"update_product", {{"product", {{"name", "Gear"}}}}, err("invalid_args", "Product ID required")},
      {"update_product", {{"product", {{"name", "  "}}}}, err("validation", "Validation error: Product name cannot be empty")},
      {"update_service", {{"service", {{"name", "Design"}}}}, err("invalid_args", "Service ID required")},
      {"update_service", {{"service", {{"name", "Design"}, {"default_price", -1}}}},
       err("validation", "Validation error: Default price cannot be negative")},
      // With the id, Bob's lease holds the change back.
      {"update_product", {{"product", {{"id", product}, {"name", "Gear"}}}},
       err("record_busy", "Bob is editing this record.")},
      {"delete_account", {{"id", account("6400")}}, err("record_busy", "Bob is editing this record.")},
  };
  // Taken after the seeding and before the first refusal, so the comparison below covers all the
  // refused calls together.
  const auto audit = audit_rows();
  const auto stored = stored_rows(*db);
  // Arguments are printed with the operation because the same operation appears in several cases.
  for (const auto& c : cases) EXPECT_EQ(err_only(ask(ann, c.operation, c.args)), c.reply) << c.operation << " " << c.args.dump();
  EXPECT_EQ(audit_rows(), audit) << "a refused call changes nothing";
  EXPECT_EQ(stored_rows(*db), stored);
  EXPECT_EQ(query_text(*db, "SELECT name FROM products WHERE id = ?1", product), "Gear");
}

// Optimistic locking: the client sends the row version it last read, and a change based on another
// version is refused.
TEST_F(BooksOperations, UpdatesCheckTheVersionTheClientSent) {
  const auto id = account("6500");
  const auto version = query_int(*db, "SELECT row_version FROM accounts WHERE id = ?1", id);
  const json changed = {{"id", id}, {"account_number", "6500"}, {"name", "Insurance"}, {"account_type_id", 15}};
  // Any version other than the stored one will do, here 5 above it. The refusal's details carry
  // the current version, so the client can tell which one it should have had.
  const json stale = ask(ann, "update_account", {{"account", changed}, {"expected_row_version", version + 5}});
  EXPECT_EQ(err_only(stale)["err"]["code"], "stale");
  EXPECT_EQ(stale["err"]["details"]["row_version"], version);
  // The same change with the right version goes through. This also shows the refused call did not
  // raise the version, since the number read at the start still matches.
  const json ok = ask(ann, "update_account", {{"account", changed}, {"expected_row_version", version}});
  EXPECT_EQ(ok["name"], "Insurance") << ok.dump();
  EXPECT_EQ(ok["id"], id);
}

TEST_F(BooksOperations, ServiceRefusalsReachTheClientAsTheServiceWordsThem) {
  // A built-in account keeps its type; a payroll entry is not edited; a closed period holds.
  const auto cash = account("1000");
  // Written straight to the database so that source_type can be 'payroll'; the entry has no lines
  // and no pay run behind it.
  exec_sql(*db, "INSERT INTO journal_entries (entry_number, entry_date, source_type, is_posted) VALUES ('PR-1', '2024-04-30', 'payroll', 1)");
  const auto payroll_entry = query_int(*db, "SELECT id FROM journal_entries WHERE entry_number = 'PR-1'");
  // The edit is valid in itself and keeps the entry's number and date, so the refusal can only
  // come from where the entry was posted.
  json payroll_edit = entry("2024-04-30");
  payroll_edit["id"] = payroll_entry;
  payroll_edit["entry_number"] = "PR-1";

  const auto audit = audit_rows();
  // Only the type differs in kind: the account has type 1 and the call asks for 15. The stored
  // type is read back afterwards to show it stayed at 1.
  const json built_in = ask(ann, "update_account",
                            {{"account", {{"id", cash}, {"account_number", "1000"}, {"name", "Cash"}, {"account_type_id", 15}}}});
  EXPECT_EQ(err_only(built_in)["err"]["code"], "validation");
  EXPECT_NE(built_in["err"]["message"].get<std::string>().find("built-in account"), std::string::npos) << built_in.dump();
  EXPECT_EQ(query_int(*db, "SELECT account_type_id FROM accounts WHERE id = ?1", cash), 1);

  EXPECT_EQ(err_only(ask(ann, "update_journal_entry", {{"entry", payroll_edit}})),
            err("validation",
                "Validation error: This entry was posted by a processed pay run and can't be edited. To correct it, "
                "open the pay run and void the paycheck (or the whole run), then pay it again on an off-cycle run."));
  EXPECT_EQ(err_only(ask(ann, "delete_account", {{"id", cash}}))["err"]["code"], "validation");
  EXPECT_EQ(audit_rows(), audit);
  // The refused changes must not leave a lease behind in Ann's name.
  EXPECT_EQ(leases_held(), 0u);

  // Closing comes after the checks above because their entry is dated 2024-04-30; in a closed
  // period the payroll refusal might not be the one that answers.
  ASSERT_EQ(ask(ann, "close_period_through", {{"date", "2024-06-30"}}), json(nullptr));
  // Counted before the refused entry so that the check after it shows no row was written.
  // 2024-06-15 falls within the period closed through 2024-06-30.
  const auto entries = query_int(*db, "SELECT COUNT(*) FROM journal_entries");
  const json before_close = ask(bob, "create_journal_entry", {{"entry", entry("2024-06-15")}});
  EXPECT_EQ(err_only(before_close)["err"]["code"], "validation") << before_close.dump();
  EXPECT_NE(before_close["err"]["message"].get<std::string>().find("a new journal entry"), std::string::npos)
      << before_close.dump();
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM journal_entries"), entries);
  // The close date only moves forward through this operation. Asking for 2024-05-31 when the books
  // are closed through 2024-06-30 is refused with a pointer to reopening.
  EXPECT_EQ(err_only(ask(ann, "close_period_through", {{"date", "2024-05-31"}})),
            err("validation",
                "Validation error: The books are already closed through 2024-06-30. To move the close date back to "
                "2024-05-31, reopen the period instead \u2014 that is a deliberate, logged action."));
  // Dated 2024-07-01, the first open day, so the closed period cannot be what refuses it. This
  // message comes without the "Validation error:" prefix that the others have.
  EXPECT_EQ(err_only(ask(ann, "create_journal_entry",
                         {{"entry", {{"entry_number", "JE-X"}, {"entry_date", "2024-07-01"}, {"lines", json::array()}}}})),
            err("validation", "Journal entry must have at least one line"));
  // Replaces both lines by a single debit of 10, which gives debits of 10.00 against credits of
  // 0.00 in the message.
  json unbalanced = entry("2024-07-01");
  unbalanced["lines"] = json::array({{{"account_id", account("6200")}, {"debit_amount", 10}}});
  EXPECT_EQ(err_only(ask(ann, "create_journal_entry", {{"entry", unbalanced}})),
            err("validation", "Validation error: Journal entry does not balance: Debits (10.00) != Credits (0.00)"));
}

TEST_F(BooksOperations, ReversalsAnnounceBothEntriesAndTakeNoLease) {
  const auto original = new_entry();
  // Bob edits the original while Ann reverses it. The reversal must go through and must not free
  // his lease, which would show as a third notice.
  ASSERT_EQ(lease(bob, "journal_entries", original)["ttl_seconds"], 60);
  const std::size_t seen = notices().size();
  const json id = ask(ann, "reverse_journal_entry", {{"entry_id", original}, {"date", "2024-05-31"}});
  ASSERT_TRUE(id.is_number_integer()) << id.dump();
  auto got = notices_since(seen);
  ASSERT_EQ(got.size(), 2u) << got.dump();
  // The original comes first and the reversal second, each as row_changed.
  EXPECT_EQ(got, (nlohmann::json::array({notice("row_changed", "journal_entries", original),
                                        notice("row_changed", "journal_entries", id.get<std::int64_t>())})));
  EXPECT_EQ(query_text(*db, "SELECT created_by FROM journal_entries WHERE id = ?1", id.get<std::int64_t>()), "Ann");
  // This call leaves out the date and is answered with invalid_args.
  EXPECT_EQ(err_only(ask(ann, "reverse_journal_entry", {{"entry_id", original}}))["err"]["code"], "invalid_args");
}

TEST_F(BooksOperations, NoticedWritesAnnounceTheirRowWhateverLeasesOthersHold) {
  const auto product = made("create_product", "product", {{"name", "Nut"}, {"quantity_on_hand", 10}});
  const auto savings = account("1020");
  // Ann's two writes below change rows that Bob is editing. Unlike update_product, which would
  // answer record_busy, they go ahead.
  ASSERT_EQ(lease(bob, "products", product)["ttl_seconds"], 60);
  ASSERT_EQ(lease(bob, "accounts", savings)["ttl_seconds"], 60);
  const std::size_t seen = notices().size();
  const json adjusted =
      ask(ann, "adjust_stock", {{"product_id", product}, {"quantity_change", -3}, {"adjustment_type", "adjustment_remove"}});
  EXPECT_EQ(adjusted["quantity_on_hand"], 7) << adjusted.dump();
  EXPECT_EQ(ask(ann, "set_opening_balance", {{"account_id", savings}, {"date", "2024-01-01"}, {"amount", 7}}), json(nullptr));
  // One row_changed for each write, in the order of the calls, and no record_freed: Bob keeps both
  // leases.
  EXPECT_EQ(notices_since(seen),
            (nlohmann::json::array({notice("row_changed", "products", product), notice("row_changed", "accounts", savings)})));
  const json history = ask(ann, "get_stock_history", {{"product_id", product}});
  ASSERT_GE(history.size(), 1u);
  // The first history row must be the adjustment just made, from 10 to 7.
  EXPECT_EQ(history[0]["quantity_before"], 10);
  EXPECT_EQ(history[0]["quantity_after"], 7);
  EXPECT_EQ(history[0]["reference_type"], "manual");
  // An amount written with a fraction is not an id.
  EXPECT_EQ(err_only(ask(ann, "set_opening_balance", {{"account_id", 7.0}, {"date", "2024-01-01"}, {"amount", 7}}))["err"]["code"],
            "invalid_args");
  // An operation that takes no arguments answers whatever it is sent, here a string.
  const json summary = ask(ann, "get_opening_balances", "anything");
  // One account only: the opening balance of 7 set above. The call refused for its id added
  // nothing.
  ASSERT_EQ(summary["accounts"].size(), 1u) << summary.dump();
  EXPECT_EQ(summary["accounts"][0]["amount"], 7);
}

TEST_F(BooksOperations, SavedReportsAreCheckedAndMissingOnesChangeNothing) {
  const auto saved = query_int(*db, "SELECT COUNT(*) FROM saved_reports");
  // definition() still produces readable json for an unknown source, only without columns, so the
  // refusal is about the source's name.
  EXPECT_EQ(err_only(ask(ann, "save_custom_report", {{"name", "X"}, {"definition", definition("ledgers")}})),
            err("validation", "Validation error: Unknown data source 'ledgers'"));
  EXPECT_EQ(err_only(ask(ann, "save_custom_report", {{"name", "X"}, {"definition", "{}"}}))["err"]["code"], "validation");
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM saved_reports"), saved);
  // A missing report is not an error for update or delete: both answer null, the same as a delete
  // that found its row.
  EXPECT_EQ(ask(ann, "update_custom_report", {{"id", 9999}, {"name", "Y"}, {"definition", definition("bills")}}), json(nullptr));
  EXPECT_EQ(ask(ann, "delete_custom_report", {{"id", 9999}}), json(nullptr));
  // The number 1 is not taken for true; the flag has to be a json boolean.
  EXPECT_EQ(err_only(ask(ann, "set_report_dashboard", {{"id", 1}, {"on_dashboard", 1}}))["err"]["code"], "invalid_args");
  const auto id = new_saved_report("bills");
  const json listed = ask(ann, "list_custom_reports", json::object());
  // Exactly one report is listed, which also shows the refused saves above left none behind.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], id);
  EXPECT_EQ(listed[0]["on_dashboard"], false);
  // The definition comes back as the very text that was saved, so a client can compare or parse it
  // without normalising.
  EXPECT_EQ(listed[0]["definition"], definition("bills"));
}

TEST_F(BooksOperations, EverySourceOfTheCatalogueHasTheAreaItShows) {
  // Walks the whole catalogue, so a source added without an area fails here by its key. The area
  // is what decides whose grant a custom report asks.
  for (const auto& source : report_catalogue::sources())
    EXPECT_TRUE(report_catalogue::source_area(source.key).has_value()) << source.key;
  EXPECT_EQ(report_catalogue::source_area("payroll"), Area::payroll);
  EXPECT_EQ(report_catalogue::source_area("invoices"), Area::sales);
  EXPECT_EQ(report_catalogue::source_area("bills"), Area::purchasing);
  // An unknown source has no area at all, and so no grant can be asked for it; the service refuses
  // it by name instead.
  EXPECT_EQ(report_catalogue::source_area("nothing"), std::nullopt);
}

TEST_F(BooksOperations, ACustomReportAsksTheGrantOfItsSourcesArea) {
  // These sessions may view but change nothing, which is enough to run a report. Each adds at most
  // one area to the books, so a refusal points to the single area that is missing.
  auto books_only = session(21, "Carol", AreaGrants{false, bit(Area::books), 0});
  auto books_sales = session(22, "Dan", AreaGrants{false, static_cast<std::uint8_t>(bit(Area::books) | bit(Area::sales)), 0});
  auto books_payroll = session(23, "Eve", AreaGrants{false, static_cast<std::uint8_t>(bit(Area::books) | bit(Area::payroll)), 0});
  // An administrator with no area bits set: the flag alone must open each source.
  auto admin = session(24, "Root", AreaGrants{true, 0, 0});
  const auto refused = [](std::string_view area) {
    return err("not_permitted", fmt::format("You don't have access to {}.", area));
  };
  struct Case {
    // Points at the sessions declared above, which stay alive until the test ends.
    boundary::RemoteSession* who;
    std::string_view source;
    std::string_view refused_area;  // empty: answered
  };
  // Sources with an area of their own appear with and without its grant. Invoices, for example,
  // are refused to Carol for sales and answered to Dan, who has it; bills are still refused to
  // Dan, as sales does not open purchasing.
  const std::vector<Case> cases = {
      {&books_only, "transactions", ""},     {&books_only, "time_entries", ""},
      {&books_only, "invoices", "sales"},    {&books_only, "bills", "purchasing"},
      {&books_only, "payroll", "payroll"},   {&books_only, "employees", "payroll"},
      {&books_sales, "invoices", ""},        {&books_sales, "payroll", "payroll"},
      {&books_sales, "bills", "purchasing"}, {&books_payroll, "payroll", ""},
      {&books_payroll, "employees", ""},     {&books_payroll, "invoices", "sales"},
      {&admin, "payroll", ""},               {&admin, "bills", ""},
  };
  // Running or refusing a report is a read, so neither the audit log nor the stored rows may
  // differ after the loop.
  const auto audit = audit_rows();
  const auto stored = stored_rows(*db);
  for (const auto& c : cases) {
    const json reply = ask(*c.who, "run_custom_report", {{"query", query(c.source)}});
    if (c.refused_area.empty()) {
      EXPECT_TRUE(reply.contains("rows") && reply.contains("row_count")) << c.who->display_name << " " << c.source << reply.dump();
    } else {
      EXPECT_EQ(err_only(reply), refused(c.refused_area)) << c.who->display_name << " " << c.source;
    }
  }
  EXPECT_EQ(audit_rows(), audit);
  EXPECT_EQ(stored_rows(*db), stored);
  // An unknown source is the service's to refuse; a query without one is unreadable.
  EXPECT_EQ(err_only(ask(books_only, "run_custom_report", {{"query", {{"data_source", "ledgers"}}}}))["err"]["code"], "validation");
  EXPECT_EQ(err_only(ask(books_only, "run_custom_report", {{"query", json::object()}}))["err"]["code"], "invalid_args");
  EXPECT_EQ(err_only(ask(books_only, "run_custom_report", {{"query", {{"data_source", "transactions"}, {"columns", json::array({"date"})}, {"filters", json::array({{{"field", "amount"}, {"op", "EQ"}, {"value", "5"}}})}}}}))["err"]["code"],
            "invalid_args");

  // A payroll report pinned to the dashboard is listed to a books reader but not run for them.
  const json pinned_id = ask(ann, "save_custom_report", {{"name", "Pay"}, {"definition", definition("payroll")}});
  ASSERT_TRUE(pinned_id.is_number_integer()) << pinned_id.dump();
  ASSERT_EQ(ask(ann, "set_report_dashboard", {{"id", pinned_id}, {"on_dashboard", true}}), json(nullptr));
  const json listed = ask(books_only, "list_custom_reports", json::object());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["on_dashboard"], true);
  // The listed definition is text; parsed, it is the query run_custom_report expects. Seeing the
  // definition does not give access to the data, as the two runs below show.
  const json pinned = json::parse(listed[0]["definition"].get<std::string>());
  EXPECT_EQ(err_only(ask(books_only, "run_custom_report", {{"query", pinned}})), refused("payroll"));
  // Eve holds payroll and gets an answer. It has no rows, as no payroll was seeded here.
  EXPECT_EQ(ask(books_payroll, "run_custom_report", {{"query", pinned}})["row_count"], 0);
}

// The grant asked depends on the report, not on reports as a group: receivables aging belongs to
// sales and profit and loss to the books, and neither user gets the other's.
TEST_F(BooksOperations, ReportsOfOtherAreasAskTheirOwnGrant) {
  auto sales_only = session(31, "Sal", AreaGrants{false, bit(Area::sales), 0});
  auto books_only = session(32, "Bea", AreaGrants{false, bit(Area::books), 0});
  const json period = {{"start_date", "2024-01-01"}, {"end_date", "2024-12-31"}};
  const json as_of = {{"as_of_date", "2024-12-31"}};
  EXPECT_EQ(ask(sales_only, "get_accounts_receivable_aging", as_of)["as_of_date"], "2024-12-31");
  EXPECT_EQ(err_only(ask(sales_only, "get_profit_loss", period)), err("not_permitted", "You don't have access to books."));
  EXPECT_FALSE(ask(books_only, "get_profit_loss", period).contains("err"));
  EXPECT_EQ(err_only(ask(books_only, "get_accounts_receivable_aging", as_of)),
            err("not_permitted", "You don't have access to sales."));
  // The 1099 operations are purchasing's.
  EXPECT_EQ(err_only(ask(books_only, "get_1099_report", {{"tax_year", 2024}})),
            err("not_permitted", "You don't have access to purchasing."));
  EXPECT_EQ(err_only(ask(books_only, "save_1099_settings", {{"settings", {{"counts", "all"}}}}))["err"]["code"],
            "not_permitted");
  EXPECT_EQ(err_only(ask(books_only, "get_payroll_summary", period)), err("not_permitted", "You don't have access to payroll."));
  // A books reader may look but not change.
  EXPECT_EQ(err_only(ask(books_only, "create_account", {{"account", {{"account_number", "7000"}, {"name", "X"}, {"account_type_id", 15}}}})),
            err("not_permitted", "You can look at books, but not change it."));
}

TEST_F(BooksOperations, ReportsReadTheirBasisAsOnlyCashOrAccrual) {
  const json period = {{"start_date", "2024-01-01"}, {"end_date", "2024-12-31"}};
  // Only the exact lower-case "cash" selects the cash basis. "Cash", an empty string and null all
  // fall back to accrual and are not refused.
  for (const json& basis : {json("cash"), json("Cash"), json("accrual"), json(""), json(nullptr)}) {
    json args = period;
    args["basis"] = basis;
    const json report = ask(ann, "get_profit_loss", args);
    // The report echoes the basis it used, which is how the fallback can be seen without comparing
    // amounts.
    EXPECT_EQ(report["basis"], basis == json("cash") ? "cash" : "accrual") << basis.dump() << report.dump();
  }
  // Arrays carry the record's values in order; a surplus value is refused.
  EXPECT_EQ(ask(ann, "get_account", json::array({account("1000")}))["account_number"], "1000");
  EXPECT_EQ(err_only(ask(ann, "get_account", json::array({1, 2})))["err"]["code"], "invalid_args");
  // A number written as a string is not converted to an id.
  EXPECT_EQ(err_only(ask(ann, "get_account", {{"id", "5"}}))["err"]["code"], "invalid_args");
  // A filter may be left out but not sent as null: the first call is refused and the empty object
  // answers with a list.
  for (const auto list : {"list_journal_entries", "list_products", "list_services"}) {
    EXPECT_EQ(err_only(ask(ann, list, {{"filter", nullptr}})), err("invalid_args", "invalid type: null, expected struct Filter"))
        << list;
    EXPECT_TRUE(ask(ann, list, json::object()).is_array()) << list;
  }
  // list_accounts takes no arguments, so a bare number is ignored.
  EXPECT_TRUE(ask(ann, "list_accounts", 42).is_array());
}

// The names of the books' operations as the host serves them: each one reaches its handler, so an
// administrator calling it with no arguments is never told it is not available.
TEST_F(BooksOperations, EveryBooksOperationIsServed) {
  static constexpr std::string_view kBooks[] = {
      "accept_tax_line_suggestions", "add_opening_bill", "add_opening_invoice", "adjust_stock",
      "close_opening_balance_equity", "close_period_through", "create_account", "create_journal_entry",
      "create_product", "create_service", "delete_account", "delete_custom_report", "delete_fixed_asset",
      "delete_product", "delete_recurring_journal_entry", "delete_service", "dispose_fixed_asset",
      "generate_due_recurring_journal_entries", "generate_next_recurring_journal_entry", "get_1099_accounts",
      "get_1099_eligible_vendors", "get_1099_report", "get_account", "get_accounts_payable_aging",
      "get_accounts_receivable_aging", "get_adjusted_trial_balance", "get_balance_sheet", "get_cash_flow",
      "get_comparative_balance_sheet", "get_comparative_profit_loss", "get_custom_transaction_report",
      "get_dashboard_chart_data", "get_depreciation_schedule", "get_expense_by_vendor", "get_fiscal_year_balances",
      "get_general_ledger", "get_income_by_customer", "get_inventory_valuation", "get_journal_entry",
      "get_opening_balances", "get_payroll_summary", "get_product", "get_profit_loss", "get_profit_loss_by_location",
      "get_profit_margin_report", "get_project_profitability", "get_report_builder_schema", "get_service",
      "get_service_by_code", "get_stock_history", "get_tax_form", "get_tax_line_mappings", "get_tax_summary",
      "get_trial_balance_report", "get_vendor_expense_transactions", "list_account_types", "list_accounts",
      "list_accounts_including_inactive", "list_custom_reports", "list_fixed_assets", "list_journal_entries",
      "list_products", "list_recurring_journal_entries", "list_services", "period_closed_through",
      "post_depreciation", "post_inventory_valuation", "reopen_period", "reverse_journal_entry", "run_custom_report",
      "save_1099_settings", "save_custom_report", "save_fixed_asset", "save_recurring_journal_entry",
      "set_account_tax_line", "set_opening_balance", "set_report_dashboard", "undo_asset_disposal",
      "undo_last_depreciation", "update_account", "update_custom_report", "update_journal_entry", "update_product",
      "update_service",
  };
  // Keeps the list honest when names are edited. A new operation needs both a line above and a new
  // count here.
  EXPECT_EQ(std::size(kBooks), 84u);
  // Administrator rights rule out a refusal for missing grants, which would hide whether a handler
  // was reached.
  auto admin = session(24, "Root", AreaGrants{true, 0, 0});
  for (const auto name : kBooks) {
    // Checks the table before calling, so an unknown name is reported as missing there.
    ASSERT_NE(boundary::find_operation(name), nullptr) << name;
    // Empty arguments make many operations answer with an error such as invalid_args, which is
    // fine here. Those that need no arguments really run, on the company of this test.
    const json reply = ask(admin, name, json::object());
    // Lists and null replies hold no "err" and pass; among the errors only not_available counts as
    // a failure.
    if (reply.contains("err")) { EXPECT_NE(reply["err"]["code"], "not_available") << name; }
  }
}

}  // namespace books_operations
}  // namespace velquorn::test
