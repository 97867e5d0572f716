/*
 * Fills a database with a company's books by running commands one after another, and keeps the
 * finished file with its ids so that a process builds them once. Builder holds the command table,
 * the state the commands run with and the control of the clock. build_report_company gives it the
 * setup rows first, then the documents, passing the id of one on to the later ones that pay,
 * apply, void or refund it. Amounts build on one another, so changing one figure also moves later
 * balances.
 */
#include "support/report_fixture.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "app/command_table.h"
#include "app/commands.h"
#include "common/clock.h"
#include "models/ledger/journal_entry.h"
#include "models/payroll/pay_run.h"
#include "services/ledger/ledger_service.h"
#include "services/payroll/paycheck_service.h"
#include "services/payroll/payroll_loaders.h"
#include "services/security/session_secrets.h"
#include "support/command_call.h"
#include "support/company_fixture.h"
#include "support/sql_query.h"

namespace velquorn::test {

namespace {

// One side of an entry, written as account number, debit, credit: "1010", 700, 0 debits 700. The
// account is the chart's number, not a row id; post() looks the id up.
struct Line {
  const char* account;
  double debit = 0;
  double credit = 0;
  std::optional<std::int64_t> location = std::nullopt;
  std::optional<std::int64_t> klass = std::nullopt;
};

// A paycheck's figures, set to the cent: what a run's entry and the reports read of it.
struct Paycheck {
  double gross, federal_tax, social_security, medicare;  // the employee's withholding
  double employer_social_security, employer_medicare, employer_futa;
};

// Every document goes through the command the page sends for it, so the books hold what the
// program writes and every rule of the books' invariants applies. Entries that are no document
// (the owner's money, equipment bought, depreciation, a card charge, a disposal) go to the
// posting core as a journal entry would.
class Builder {
 public:
  explicit Builder(db::Database& db)
      : db_(db), table_(app::build_command_table()) {
    // The caller owns the database, so the empty deleter keeps the registry from destroying it
    // when the Builder goes. The database must outlive the Builder.
    states_.manage(std::shared_ptr<db::Database>(&db, [](db::Database*) {}));
    states_.manage(std::make_shared<security::SessionKey>());
  }
  // Done in the destructor so that it happens on every way out of a build, an exception included;
  // a date set by on() would otherwise stay fixed for later tests in the process.
  ~Builder() { clock::set_fixed(std::nullopt); }

  json ok(std::string_view name, json args) { return call_ok(table_, states_, name, std::move(args)); }
  std::int64_t id_of(std::string_view name, json args) {
    const json r = ok(name, std::move(args));
    // A command may answer a new id as a bare integer or as an object with an integer "id". Any
    // other answer fails the test and gives 0, and the build goes on with that 0.
    if (r.is_number_integer()) return r.get<std::int64_t>();
    if (r.is_object() && r.contains("id") && r["id"].is_number_integer()) return r["id"].get<std::int64_t>();
    ADD_FAILURE() << name << " answered no id: " << r.dump();
    return 0;
  }

  // The documents' own dates where a command dates by today.
  void on(int y, unsigned m, unsigned d) {
    // Noon UTC rather than midnight, which is still the day before in zones west of Greenwich. The
    // date holds until the next call or the Builder's end.
    clock::set_fixed(std::chrono::sys_days{std::chrono::year{y} / m / d} + std::chrono::hours{12});
  }

  // Does not check that debits equal credits, so each caller has to list balanced lines. A refused
  // entry fails the test and gives 0.
  std::int64_t post(const char* date, std::initializer_list<Line> lines,
                    std::optional<std::string> source = std::nullopt, bool adjusting = false) {
    models::JournalEntry e;
    e.entry_number = fmt::format("FX-{:03}", ++count_);
    e.entry_date = date;
    e.description = fmt::format("Fixture entry {}", count_);
    e.source_type = std::move(source);
    // Set only together with a source type. No document stands behind these entries, so the
    // running count serves as the id: the disposal is the fifth post and gets number FX-005 and
    // source id 5.
    e.source_id = e.source_type ? std::optional<std::int64_t>(count_) : std::nullopt;
    e.is_posted = true;
    e.is_adjusting = adjusting;
    std::int32_t order = 0;
    for (const auto& l : lines) {
      models::JournalEntryLine line;
      line.account_id = account_id(db_, l.account);
      line.debit_amount = l.debit;
      line.credit_amount = l.credit;
      line.line_order = ++order;
      line.location_id = l.location;
      line.class_id = l.klass;
      e.lines.push_back(std::move(line));
    }
    auto id = ledger_service::post(db_, e);
    EXPECT_TRUE(id.has_value()) << (id ? "" : id.error().to_string());
    return id.value_or(0);
  }

  // SQLite remembers the last row id per connection, so it is read at once, before another insert
  // replaces it.
  std::int64_t insert(const std::string& sql) {
    exec_sql(db_, sql);
    return query_int(db_, "SELECT last_insert_rowid()");
  }

  // A pay run of the employee whose one paycheck carries exactly these figures, approved and
  // posted by the pay-run services.
  std::int64_t pay_run(std::int64_t employee, const char* start, const char* end, const char* paid,
                       const Paycheck& f) {
    // The command makes the run and its item; the item is then loaded, given the case's figures
    // and written back. That has to come before approving and processing, so that these figures
    // are the ones posted.
    const auto run = id_of("create_pay_run", {{"payPeriodStart", start},
                                              {"payPeriodEnd", end},
                                              {"payDate", paid},
                                              {"employeeIds", {employee}}});
    auto loaded = payroll_loaders::load_pay_run_with_items(db_, run);
    EXPECT_TRUE(loaded && loaded->items.size() == 1u);
    // EXPECT only records a failure, so this guard is what keeps items[0] from being read when the
    // run did not load or holds no item. The run is then left unapproved.
    if (!loaded || loaded->items.size() != 1u) return run;
    models::PayrollItem item = loaded->items[0];
    item.gross_pay = f.gross;
    item.federal_tax = f.federal_tax;
    item.social_security = f.social_security;
    item.medicare = f.medicare;
    item.employer_social_security = f.employer_social_security;
    item.employer_medicare = f.employer_medicare;
    item.employer_futa = f.employer_futa;
    zero_other_deductions(item);
    item.total_deductions = f.federal_tax + f.social_security + f.medicare;
    // Holds only because the other deductions were zeroed above: 3000 - (371 + 186 + 43) = 2400
    // for the first run, 1000 - (123.5 + 62 + 14.5) = 800 for the second. The employer's own taxes
    // do not enter net pay.
    item.net_pay = f.gross - item.total_deductions;
    EXPECT_TRUE(paycheck_service::update_payroll_item_row(db_, run, item));
    EXPECT_TRUE(paycheck_service::recalculate_pay_run_totals(db_, run));
    ok("approve_pay_run", {{"id", run}});
    ok("process_pay_run", {{"id", run}});
    return run;
  }

 private:
  // Everything withheld besides the three taxes a case sets, and every employer cost besides
  // its three, is none.
  static void zero_other_deductions(models::PayrollItem& item) {
    // A deduction added to PayrollItem has to be zeroed here too, or the net pay set in pay_run()
    // no longer adds up.
    item.state_tax = 0;
    item.other_deductions = 0;
    item.employer_suta = 0;
    item.retirement_employee = 0;
    item.retirement_employer = 0;
    item.health_insurance = 0;
    item.dental_insurance = 0;
    item.vision_insurance = 0;
    item.hsa_contribution = 0;
    item.garnishment_amount = 0;
    item.advance_amount = 0;
    item.advance_repayment = 0;
    item.reimbursements = 0;
    item.employer_fringe_cost = 0;
  }

  db::Database& db_;
  app::CommandTable table_;
  app::StateRegistry states_;
  int count_ = 0;
};

// One invoice line; a taxed line carries its rate and the tax on it, as the page sends them.
json invoice_line(std::int64_t item, const char* kind, const char* description, double quantity, double price,
                  std::optional<std::int64_t> location, std::optional<std::int64_t> tax_rate = std::nullopt,
                  double tax = 0) {
  // `kind` is itself the key, "service_id" or "product_id", so one helper serves both sorts of
  // line. Optional keys are left out altogether, not sent as null.
  json l = {{"description", description}, {"quantity", quantity}, {"unit_price", price}, {kind, item}};
  if (location) l["location_id"] = *location;
  if (tax_rate) l["tax_rate_id"] = *tax_rate;
  if (tax) l["tax_amount"] = tax;
  return l;
}

}  // namespace

ReportCompany build_report_company(db::Database& db) {
  ReportCompany co;
  Builder b(db);
  // Set first, because the late fee further down depends on it: a flat 30 with no days of grace.
  // With the year starting in July, entries up to 2023-06-01 fall in the earlier fiscal year,
  // while the depreciation of 2023-12-31 shares a fiscal year with the 2024 documents.
  exec_sql(db, "UPDATE company_settings SET fiscal_year_start_month = 7, late_fee_enabled = 1, "
               "late_fee_type = 'flat', late_fee_value = 30, late_fee_grace_days = 0 WHERE id = 1");
  co.downtown = b.insert("INSERT INTO locations (name) VALUES ('Downtown')");
  co.harbor = b.insert("INSERT INTO locations (name) VALUES ('Harbor')");
  co.retail = b.insert("INSERT INTO classes (name) VALUES ('Retail')");
  co.alder = b.insert("INSERT INTO customers (company_name) VALUES ('  Alder Supply ')");
  // An empty string, a lone space and NULL: three ways of having no name, in one customer.
  co.nameless = b.insert("INSERT INTO customers (company_name, first_name, last_name) VALUES ('', ' ', NULL)");
  co.dana = b.insert("INSERT INTO customers (first_name, last_name) VALUES ('Dana', 'Reyes')");
  const auto walk_in = b.insert("INSERT INTO customers (company_name) VALUES ('Walk-in sales')");
  co.birch = b.insert("INSERT INTO vendors (company_name) VALUES ('Birch Wholesale')");
  co.cedar = b.insert("INSERT INTO vendors (company_name) VALUES ('Cedar Rentals')");
  // The id of ledger account 1010. The local `checking` further down is the bank account tied to
  // it, and that is the id the documents take.
  co.checking = account_id(db, "1010");
  co.depreciation_expense = account_id(db, "6600");
  const auto consulting = b.insert(fmt::format(
      "INSERT INTO services (code, name, income_account_id) VALUES ('CONS', 'Consulting', {})",
      account_id(db, "4100")));
  const auto widget = b.insert(fmt::format(
      "INSERT INTO products (sku, name, track_inventory, is_taxable, income_account_id) "
      "VALUES ('W-1', 'Widget', 0, 1, {})",
      account_id(db, "4000")));
  // The rate below picks the jurisdiction with the highest id, so no other may be added between
  // the two statements. Freight is not taxable there, so the 20 on invoice 1 adds nothing to the
  // tax of 80, which is 16% of 5 widgets at 100.
  exec_sql(db, "INSERT INTO tax_jurisdictions (name, tax_rate, freight_taxable) VALUES ('County', 16, 0)");
  const auto county_tax = b.insert(
      "INSERT INTO tax_rates (name, rate, is_active, jurisdiction_id) VALUES ('County', 16, 1, "
      "(SELECT MAX(id) FROM tax_jurisdictions))");
  const auto checking = b.id_of("create_bank_account", {{"account", {{"name", "Checking"},
                                                                     {"account_type", "checking"},
                                                                     {"ledger_account_id", co.checking},
                                                                     {"current_balance", 0},
                                                                     {"current_balance", 0},
                                                                    {"is_active", true}}}});
  const auto savings = b.id_of("create_bank_account", {{"account", {{"name", "Savings"},
                                                                    {"account_type", "savings"},
                                                                    {"ledger_account_id", account_id(db, "1020")},
                                                                    {"current_balance", 0},
                                                                    {"is_active", true}}}});
  const auto pat = b.id_of("create_employee", {{"employee", {{"first_name", "Pat"},
                                                             {"last_name", "Lee"},
                                                             {"pay_rate", 36000}}}});
  const auto sales_receipt = [&](const char* date, double amount, std::optional<std::int64_t> location) {
    json r = {{"customer_id", walk_in},
              {"receipt_date", date},
              {"amount", amount},
              {"income_account_id", account_id(db, "4100")},
              {"bank_account_id", checking},
              {"payment_method", "cash"}};
    if (location) r["location_id"] = *location;
    b.ok("create_sales_receipt", {{"receipt", r}});
  };

  // `payee` is sent as plain text, so the 2023 rent check names Cedar Rentals without carrying
  // that vendor's id.
  const auto register_check = [&](const char* date, double amount, const char* category, const char* payee,
                                  const char* number, std::optional<std::int64_t> klass) {
    json e = {{"bank_account_id", checking},
              {"entry_type", "check"},
              {"date", date},
              {"amount", amount},
              {"category_account_id", account_id(db, category)},
              {"payee", payee},
              {"reference", number}};
    if (klass) e["class_id"] = *klass;
    b.ok("create_bank_register_entry", {{"entry", e}});
  };

  // The year before.
  b.post("2023-01-10", {{"3000", 0, 20000}, {"1010", 20000, 0}});
  sales_receipt("2023-03-15", 5000, std::nullopt);
  register_check("2023-05-20", 1500, "6200", "Cedar Rentals", "100", std::nullopt);
  b.post("2023-06-01", {{"1500", 6000, 0}, {"1010", 0, 6000}});
  b.post("2023-12-31", {{"6600", 400, 0}, {"1510", 0, 400}});

  // Bill 1: a prepayment first, the bill, then a check.
  const auto prepayment = b.id_of("record_vendor_prepayment", {{"prepayment", {{"vendor_id", co.birch},
                                                                               {"date", "2024-01-02"},
                                                                               {"amount", 400},
                                                                               {"bank_account_id", checking},
                                                                               {"payment_method", "check"},
                                                                               {"reference_number", "99"}}}});

  // Invoice 1.
  const auto inv1 = b.id_of(
      "create_invoice",
      {{"invoice",
        {{"invoice_number", "INV-1"},
         {"customer_id", co.alder},
         {"invoice_date", "2024-01-05"},
         {"due_date", "2024-02-04"},
         {"status", "sent"},
         {"freight_amount", 20},
         {"line_items",
          {invoice_line(consulting, "service_id", "Consulting", 1, 1000, co.downtown),
           invoice_line(widget, "product_id", "Widgets", 5, 100, co.harbor, county_tax, 80)}}}}});

  const auto bill_line = [&](const char* account, const char* description, double amount,
                             std::optional<std::int64_t> location) {
    json l = {{"account_id", account_id(db, account)},
              {"description", description},
              {"quantity", 1},
              {"unit_price", amount},
              {"line_total", amount},
              {"line_order", 0}};
    if (location) l["location_id"] = *location;
    return l;
  };
  // `total` is not worked out from the lines, so the caller has to make them agree: bill 1 sends
  // 1000 for 300 + 700. A bill starts wholly unpaid, and later payments and credits bring the
  // balance down.
  const auto bill = [&](const char* number, std::int64_t vendor, const char* date, const char* due,
                        double total, json lines) {
    return b.id_of("create_bill", {{"bill", {{"bill_number", number},
                                             {"vendor_id", vendor},
                                             {"bill_date", date},
                                             {"due_date", due},
                                             {"status", "unpaid"},
                                             {"subtotal", total},
                                             {"tax_amount", 0},
                                             {"total", total},
                                             {"amount_paid", 0},
                                             {"balance_due", total},
                                             {"line_items", std::move(lines)}}}});
  };
  const auto bill1 = bill("B-1", co.birch, "2024-01-15", "2024-02-14", 1000,
                          {bill_line("6400", "Supplies", 300, co.downtown), bill_line("1200", "Stock", 700, std::nullopt)});

  b.post("2024-01-20", {{"6800", 350, 0}, {"2100", 0, 350}});

  // Paycheck is filled by position: gross, the three taxes withheld, then the employer's three,
  // here 186 + 43.5 + 0.5 = 230.
  b.pay_run(pat, "2024-01-01", "2024-01-31", "2024-01-31", {3000, 371, 186, 43, 186, 43.5, 0.5});

  // Invoice 2: paid in full the day it was written.
  const auto inv2 = b.id_of("create_invoice",
                            {{"invoice", {{"invoice_number", "INV-2"},
                                          {"customer_id", co.dana},
                                          {"invoice_date", "2024-02-01"},
                                          {"due_date", "2024-03-02"},
                                          {"status", "sent"},
                                          {"line_items", {invoice_line(consulting, "service_id", "Consulting", 1,
                                                                       400, std::nullopt)}}}}});
  b.ok("record_payment", {{"payment", {{"invoice_id", inv2},
                                       {"payment_date", "2024-02-01"},
                                       {"amount", 400},
                                       {"payment_method", "check"},
                                       {"bank_account_id", checking}}}});

  b.ok("record_bill_payment", {{"payment", {{"bill_id", bill1},
                                            {"payment_date", "2024-02-01"},
                                            {"amount", 600},
                                            {"payment_method", "check"},
                                            {"reference_number", "101"},
                                            {"bank_account_id", checking}}}});
  // apply_vendor_credit is sent no date, so the clock supplies it. The check for 600 left 400 due
  // on bill 1, which the prepayment covers exactly.
  b.on(2024, 2, 5);
  b.ok("apply_vendor_credit", {{"creditId", prepayment}, {"billId", bill1}, {"amount", 400}});

  // Invoice 1 was written for 1000 + 500 + 80 + 20 = 1600, so this payment leaves 785 open. The
  // late fee of 30 then brings the open balance back to 815, half of the final 1630.
  b.ok("record_payment", {{"payment", {{"invoice_id", inv1},
                                       {"payment_date", "2024-02-10"},
                                       {"amount", 815},
                                       {"payment_method", "check"},
                                       {"bank_account_id", checking}}}});

  register_check("2024-02-15", 250, "6300", "City Utilities", "102", co.retail);

  // Pay run 2, paid on 2024-02-29 and voided as a whole on 2024-03-05, after February closed.
  const auto run2 = b.pay_run(pat, "2024-02-01", "2024-02-29", "2024-02-29", {1000, 123.5, 62, 14.5, 62, 14.5, 0});
  // February is closed only once the run is posted and is opened again after the void, so the void
  // meets a closed pay date while the finished company has no closed period.
  exec_sql(db, "UPDATE company_settings SET period_closed_through = '2024-02-29' WHERE id = 1");
  // void_pay_run is sent no date either. The clock then stays at 2024-03-05 for the rest of the
  // build, so documents meant for another day have to bring their own dates.
  b.on(2024, 3, 5);
  b.ok("void_pay_run", {{"id", run2}, {"reason", "Paid twice"}});
  exec_sql(db, "UPDATE company_settings SET period_closed_through = NULL WHERE id = 1");

  // The late fee on invoice 1.
  b.ok("apply_invoice_late_fee", {{"invoiceId", inv1}, {"asOf", "2024-03-01"}});

  const auto bill2 = bill("B-2", co.cedar, "2024-03-01", "2024-03-31", 1200, {bill_line("6200", "Rent", 1200, std::nullopt)});
  (void)bill2;

  b.id_of("create_invoice", {{"invoice", {{"invoice_number", "INV-3"},
                                          {"customer_id", co.nameless},
                                          {"invoice_date", "2024-03-10"},
                                          {"due_date", "2024-04-09"},
                                          {"status", "sent"},
                                          {"line_items", {invoice_line(consulting, "service_id", "Consulting", 1,
                                                                       700, co.downtown)}}}}});

  b.ok("create_bank_register_entry", {{"entry", {{"bank_account_id", checking},
                                                 {"entry_type", "transfer"},
                                                 {"date", "2024-03-12"},
                                                 {"amount", 2000},
                                                 {"transfer_to_bank_account_id", savings}}}});

  // Names no bill and is not applied to one afterwards, so the 200 stands beside bill 2 instead of
  // reducing its 1200.
  b.id_of("issue_vendor_credit", {{"credit", {{"vendor_id", co.cedar},
                                              {"credit_date", "2024-03-15"},
                                              {"amount", 200},
                                              {"expense_account_id", account_id(db, "6200")}}}});

  // Dana: a credit of 50, refunded by check.
  const auto memo = b.id_of("issue_customer_credit", {{"credit", {{"customer_id", co.dana},
                                                                  {"credit_date", "2024-03-20"},
                                                                  {"amount", 50},
                                                                  {"income_account_id", account_id(db, "4100")}}}});
  // Refunds the whole 50 against the credit's own id, so nothing of it is left for Dana to use.
  b.ok("refund_customer_credit", {{"refund", {{"credit_id", memo},
                                              {"amount", 50},
                                              {"refund_date", "2024-03-20"},
                                              {"bank_account_id", checking},
                                              {"method", "check"},
                                              {"reference", "103"}}}});

  // Cost 1000 less 400 depreciation is a book value of 600; sold for 700, it leaves a gain of 100
  // in 4950. The 400 is all that 1510 held, so the adjusting entry that follows takes it from zero
  // to 500.
  b.post("2024-03-25", {{"1010", 700, 0}, {"1510", 400, 0}, {"1500", 0, 1000}, {"4950", 0, 100}}, "asset_disposal");
  b.post("2024-03-31", {{"6600", 500, 0}, {"1510", 0, 500}}, std::nullopt, /*adjusting=*/true);

  // Lies after the first quarter but in the same fiscal year, so a report for the quarter leaves
  // it out and one for the whole year takes it in.
  sales_receipt("2024-05-10", 300, co.harbor);
  return co;
}

namespace {

// Belong together: the ids are good only for a database that holds this company, and they are zero
// until the first build.
struct ReportSeed {
  SeededCompany company;
  ReportCompany ids;
};

ReportSeed& report_seed() {
  // Made on first use and kept for the process, so the path and the ids that the two functions
  // below give out come from the same company.
  static ReportSeed seed;
  return seed;
}

}  // namespace

// Gives the path without building anything; the first test gets it before report_company() has
// made the file.
const std::filesystem::path& report_company_file() { return report_seed().company.file(); }

ReportCompany report_company(db::Database& db) {
  auto& seed = report_seed();
  if (seed.company.made()) {
    // As the build leaves it: the clock let go.
    clock::set_fixed(std::nullopt);
    // In a database opened some other way the stored ids would point at wrong rows or none, so
    // finding Downtown under its id shows that the copy was used. A mismatch fails the test, but
    // the ids are still returned.
    EXPECT_EQ(query_text(db, "SELECT name FROM locations WHERE id = ?1", seed.ids.downtown), "Downtown")
        << "the company was not opened from report_company_file()";
    return seed.ids;
  }
  seed.ids = build_report_company(db);
  // Kept only after the build has finished, since later tests start from this file and skip the
  // build.
  seed.company.keep(db);
  return seed.ids;
}

}  // namespace velquorn::test
