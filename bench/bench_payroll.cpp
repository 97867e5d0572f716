// Payroll set-up and the roster: seeding a new company's built-in state tables against the floor
// of the same rows written with bare prepared statements in one transaction; the employee list
// of a 5,000-employee company (first page, a search, the whole list); and an employee created
// with and without encryption of its three identifying numbers. Pay runs of 500 employees across
// ten states (two local taxes and a garnishment each, 25 runs already processed this year):
// creating a run against the floor of the same rows written with bare prepared statements, and
// against those writes after the bare reads of what the paychecks are figured from, and against
// those reads and writes with every paycheck figured between them by the service's calculation,
// recalculating one paycheck, processing a run, and the paycheck calculation alone. On a year of
// 26 such runs with two wage allocations per paycheck: voiding one paycheck, voiding a whole
// 500-paycheck run, and the prevailing-wage report over the year.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/command_table.h"
#include "app/commands.h"
#include "bench_support.h"
#include "boundary/company_host_records.h"
#include "boundary/request.h"
#include "boundary/wire.h"
#include "common/clock.h"
#include "db/database.h"
#include "models/payroll/direct_deposit.h"
#include "models/payroll/employee.h"
#include "services/documents/pay_statement_pdf.h"
#include "services/documents/tax_form_copies_pdf.h"
#include "services/payroll/efw2_service.h"
#include "services/payroll/w2_service.h"

#include "services/documents/paycheck_pdf.h"
#include "commands/payroll/paycheck_commands.h"
#include "services/documents/print_run_service.h"
#include "services/payroll/paycheck_printing.h"
#include "services/payroll/direct_deposit_service.h"
#include "db/one_row.h"
#include "services/payroll/employee_records_service.h"
#include "services/payroll/employee_service.h"
#include "services/payroll/pay_run_service.h"
#include "services/payroll/paycheck_service.h"
#include "services/payroll/payroll_form_service.h"
#include "services/payroll/payroll_loaders.h"
#include "services/payroll/payroll_void_service.h"
#include "services/payroll/prevailing_wage_service.h"
#include "services/payroll/state_tax_defaults.h"
#include "services/payroll/tax_liability_service.h"
#include "services/payroll/tax_payment_service.h"
#include "services/payroll/termination_service.h"
#include "services/payroll/workers_comp_service.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"

using namespace velquorn;

namespace {

using bench::require;

// Size of the shared roster. One employee in ten is written inactive, so 4,500 of the 5,000 are
// active; the list benchmarks leave is_active unset and so filter on neither group.
constexpr int kEmployees = 5'000;

// Empties what a seeding writes so that the next one starts from nothing. It takes the connection
// lock itself and gives it up on return, so both seeding benchmarks call it before they lock, and
// with the timer paused.
void clear_seeded(db::Database& db) {
  auto c = db.lock();
  require(c.exec("DELETE FROM state_tax_tables; DELETE FROM local_tax_definitions;").has_value(),
          "clear the tables");
}

// Times the service's own seeding. Clearing comes first in each iteration, so the first pass
// starts from the same empty tables as the later ones whatever the newly opened company already
// held.
void BM_SeedNewCompany(benchmark::State& state) {
  auto db = bench::open_company("seed.db");
  for (auto _ : state) {
    state.PauseTiming();
    clear_seeded(*db);
    state.ResumeTiming();
    require(state_tax_defaults::seed_default_state_tax_tables(*db).has_value(), "seed");
  }
  // 51 is the number of state tables one seeding writes. BM_SeedFloorBarePreparedInserts checks
  // that count, and both benchmarks report by it so that their per-table rates compare directly.
  bench::report_count(state, "tables", 51.0 * static_cast<double>(state.iterations()));
}

// The same rows, read back from one seeding, written again with nothing but prepared inserts.
struct SeededRows {
  std::vector<std::vector<std::string>> tables;    // every column but id, as text or NULL
  std::vector<std::vector<std::string>> brackets;  // old table id first
  std::vector<std::string> local_tax;
};

// Reads a whole result set into strings, so the floor can replay it later without touching the
// source tables. An integer is tried first, then a real, then text; 17 significant digits are
// enough to bring a double back exactly. The connection comes from the caller, who holds the lock
// for as long as this runs.
std::vector<std::vector<std::string>> read_all(db::Connection& c, const char* sql) {
  std::vector<std::vector<std::string>> out;
  auto st = c.prepare(sql);
  require(st.has_value(), "prepare read");
  for (;;) {
    auto more = st->step();
    require(more.has_value(), "read");
    if (!*more) return out;
    std::vector<std::string> row;
    // Each value as text (the columns' affinity turns numbers back into numbers), NULL marked.
    for (int i = 0; i < st->column_count(); ++i) {
      // The one-character string \x01 stands for NULL, which keeps NULL apart from empty text.
      // bind_texts looks for the same marker, so the two must change together.
      if (st->is_null(i)) row.emplace_back("\x01");
      else if (auto n = st->get_int64(i)) row.push_back(std::to_string(*n));
      else if (auto d = st->get_real(i)) row.push_back(fmt::format("{:.17g}", *d));
      else row.push_back(st->get_text(i).value_or(""));
    }
    out.push_back(std::move(row));
  }
}

// Binds row[from] and everything after it to parameters ?1, ?2 and so on; SQLite numbers
// parameters from 1, hence the + 1. With from = 1, row[1] goes to ?1 and row[0] is left out; with
// from = 0, row[0] goes to ?1.
void bind_texts(db::Statement& st, const std::vector<std::string>& row, std::size_t from) {
  for (std::size_t i = from; i < row.size(); ++i) {
    const int index = static_cast<int>(i - from + 1);
    if (row[i] == "\x01") st.bind(index, nullptr);
    else st.bind(index, row[i]);
  }
}

// Seeds once through the service, copies the rows into memory, then times writing those same rows
// with plain inserts in one transaction. The gap to BM_SeedNewCompany is what the service adds on
// top of the writes.
void BM_SeedFloorBarePreparedInserts(benchmark::State& state) {
  auto db = bench::open_company("seed-floor.db");
  require(state_tax_defaults::seed_default_state_tax_tables(*db).has_value(), "seed once");
  SeededRows rows;
  {
    // The lock lives only in this block, so it is released before the loop, where clear_seeded
    // takes it again.
    auto c = db->lock();
    rows.tables = read_all(c,
                           "SELECT id, state_code, tax_year, tax_type, flat_rate, "
                           "standard_deduction_single, standard_deduction_married, "
                           "standard_deduction_married_separately, "
                           "standard_deduction_head_of_household, allowance_value, "
                           "additional_exemption, minimum_withholding_threshold, "
                           "supplemental_rate, notes, is_active, additional_allowance_value "
                           "FROM state_tax_tables ORDER BY id");
    rows.brackets = read_all(c,
                             "SELECT state_tax_table_id, filing_status, threshold, rate, "
                             "base_tax, bracket_order FROM state_tax_brackets ORDER BY id");
    // Only the first local tax row is kept, and it is the only one the loop writes back. at(0)
    // throws if the seeding left no row here.
    rows.local_tax = read_all(c,
                              "SELECT name, description, jurisdiction, tax_type, default_rate, "
                              "wage_base_limit, is_employer_paid, is_active, display_order "
                              "FROM local_tax_definitions")
                         .at(0);
  }
  // Pins the size of the built-in data. If the defaults gain or lose a table or bracket this check
  // fails, and the 51.0 in both reported counts has to change with it.
  require(rows.tables.size() == 51 && rows.brackets.size() == 312, "the seeded rows");
  for (auto _ : state) {
    state.PauseTiming();
    clear_seeded(*db);
    state.ResumeTiming();
    auto c = db->lock();
    // One transaction covers every insert of the iteration, so the commit cost is paid once and
    // not per row. The lock, the begin and the commit all fall inside the measured time.
    auto tx = db::Transaction::begin(c, "BEGIN");
    require(tx.has_value(), "begin");
    // Maps each table's old id, as text, to the id it gets on this pass. The tables must therefore
    // be written before the brackets that refer to them.
    std::map<std::string, std::int64_t> new_id;
    for (const auto& t : rows.tables) {
      auto st = c.prepare(
          "INSERT INTO state_tax_tables (state_code, tax_year, tax_type, flat_rate, "
          "standard_deduction_single, standard_deduction_married, "
          "standard_deduction_married_separately, standard_deduction_head_of_household, "
          "allowance_value, additional_exemption, minimum_withholding_threshold, "
          "supplemental_rate, notes, is_active, additional_allowance_value) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
      // Column 0 is the old id, so binding starts at column 1 and the other 15 columns fill ?1 to
      // ?15. The id is left to SQLite and read back just below.
      bind_texts(*st, t, 1);
      require(st->run().has_value(), "insert table");
      // Must follow the insert directly, because last_insert_rowid gives the id of the latest
      // insert on this connection.
      new_id[t[0]] = c.last_insert_rowid();
    }
    for (const auto& b : rows.brackets) {
      auto st = c.prepare(
          "INSERT INTO state_tax_brackets (state_tax_table_id, filing_status, threshold, rate, "
          "base_tax, bracket_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
      bind_texts(*st, b, 0);
      // Replaces the old table id that bind_texts has just put in ?1 with the id the table
      // received on this pass. at() throws if a bracket names a table that was not written.
      st->bind(1, new_id.at(b[0]));
      require(st->run().has_value(), "insert bracket");
    }
    {
      auto st = c.prepare(
          "INSERT INTO local_tax_definitions (name, description, jurisdiction, tax_type, "
          "default_rate, wage_base_limit, is_employer_paid, is_active, display_order) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
      bind_texts(*st, rows.local_tax, 0);
      require(st->run().has_value(), "insert local tax");
    }
    require(tx->commit().has_value(), "commit");
  }
  bench::report_count(state, "tables", 51.0 * static_cast<double>(state.iterations()));
}

// Eight first names against ten last names: in the companies that pick both by position, the
// pairing of the two repeats only after 40 employees.
constexpr const char* kFirst[] = {"Ann", "Bob", "Carla", "Dev", "Erin", "Farid", "Gwen", "Hugo"};
// Smith and Smithers both contain the letters BM_EmployeesSearch asks for, so with last names
// drawn evenly about a fifth of the roster carries a matching last name.
constexpr const char* kLast[] = {"Smith", "Jones", "Garcia", "Okafor", "Nguyen", "Larsen",
                                 "Patel", "Rossi", "Kowalski", "Smithers"};

// 5,000 employees written through the row writer, a tenth inactive.
bench::SharedCompany roster([] {
  auto db = bench::open_company("roster.db");
  // The fixed seed gives the same names and pay rates on every execution, so timings from
  // different executions work on the same data.
  std::mt19937_64 rng(bench::kSeed);
  auto c = db->lock();
  // Holds all 5,000 inserts in one transaction; without it each row would be committed on its own
  // and the set-up would take far longer.
  auto tx = db::Transaction::begin(c, "BEGIN");
  require(tx.has_value(), "begin");
  for (int i = 0; i < kEmployees; ++i) {
    models::Employee e;
    e.employee_number = fmt::format("E-{:05}", i);
    e.first_name = kFirst[rng() % std::size(kFirst)];
    e.last_name = kLast[rng() % std::size(kLast)];
    e.email = fmt::format("person{}@example{}.test", i, i % 97);
    e.department = i % 4 == 0 ? "Ops" : "Sales";
    // A whole number from 40,000 to 99,999, drawn after the two names. The order of the draws
    // matters, since another rng() call in between would change every later employee.
    e.pay_rate = 40'000 + static_cast<double>(rng() % 60'000);
    // Employees 0, 10, 20 and so on are inactive. They all have even numbers, so they are split
    // between the two departments, Ops taking every fourth employee.
    e.is_active = i % 10 != 0;
    e.pto_balance = static_cast<double>(i % 40);
    require(employee_service::insert_employee_row(*db, e).has_value(), "insert employee");
  }
  require(tx->commit().has_value(), "commit");
  return db;
});

// Common body of the three list benchmarks. The roster is fetched before the loop, so whatever
// that costs stays outside the measured time, and the row counter shows the size of the last list
// returned.
void run_list(benchmark::State& state, const employee_service::EmployeeFilter& filter) {
  auto& db = roster.get();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = employee_service::query_employees(db, filter);
    require(list.has_value(), "list failed");
    rows = list->size();
    benchmark::DoNotOptimize(list->data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_EmployeesFirstPage(benchmark::State& state) {
  // Both paging fields are set here, unlike in the other two list benchmarks, so the rows counter
  // should read 50 and not the size of the roster.
  run_list(state, {.search = std::nullopt, .department = std::nullopt, .is_active = std::nullopt,
                   .page = 1, .per_page = 50});
}
void BM_EmployeesSearch(benchmark::State& state) {
  // Searches without paging, so the time covers returning every match and not only a first page of
  // them.
  run_list(state, {.search = "smith", .department = std::nullopt, .is_active = std::nullopt,
                   .page = std::nullopt, .per_page = std::nullopt});
}
// A filter with every field left at its default, which makes this the upper end of the three:
// nothing is searched for and nothing is paged.
void BM_EmployeesWholeList(benchmark::State& state) { run_list(state, {}); }

// Creates employees one after another in a company of their own. Nothing is deleted between
// iterations, so the table grows by one row each time; the counter n in the last name keeps the
// new employees distinct.
void run_create(benchmark::State& state, bool encrypted) {
  auto db = bench::open_company(encrypted ? "create-encrypted.db" : "create-plain.db");
  // Left as constructed for the plain company and handed to enable_encryption for the encrypted
  // one. create_employee gets the same variable in both cases, so the two benchmarks run the same
  // code from here on.
  security::SessionKey key;
  if (encrypted)
    require(credential_service::enable_encryption(*db, key, "correct horse battery").has_value(),
            "enable encryption");
  int n = 0;
  for (auto _ : state) {
    models::Employee e;
    e.first_name = "Eve";
    e.last_name = fmt::format("Stone {}", ++n);
    e.pay_rate = 52'000;
    // These three are the identifying numbers whose encryption is being compared; the rest of the
    // record is the same in both benchmarks.
    e.ssn = "123-45-6789";
    e.bank_routing_number = "021000021";
    e.bank_account_number = "000123456789";
    auto created = employee_service::create_employee(*db, key, e);
    require(created.has_value(), "create");
  }
}
void BM_CreateEmployeePlain(benchmark::State& state) { run_create(state, false); }
void BM_CreateEmployeeEncrypted(benchmark::State& state) { run_create(state, true); }

}  // namespace


// --- pay runs -----------------------------------------------------------------------------

constexpr int kPaid = 500;

// A paycheck row with fixed amounts, for the floor of a run's writes.
constexpr const char* kBarePaycheck =
        "INSERT INTO payroll_items (pay_run_id, employee_id, regular_hours, overtime_hours, "
    "regular_pay, overtime_pay, gross_pay, federal_tax, state_tax, social_security, medicare, "
    "other_deductions, total_deductions, net_pay, employer_social_security, "
    "employer_medicare, employer_futa, employer_suta, retirement_employee, "
    "retirement_employer, health_insurance, dental_insurance, vision_insurance, "
    "hsa_contribution, double_time_hours, double_time_pay, vacation_hours, vacation_pay, "
    "sick_hours, sick_pay, work_state, bonus_pay, commission_pay, employer_fringe_cost, tips, "
    "cash_tips, ss_taxable_wages, medicare_taxable_wages, reimbursements, advance_amount, "
    "advance_repayment, garnishment_amount, shareholder_health, supplemental_flat) VALUES "
    "(?1, ?2, 80, 0, 2000, 0, 2000, 150, 80, 124, 29, 0, 383, 1617, 124, 29, 12, 54, 0, 0, "
    "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'CA', 0, 0, 0, 0, 0, 2000, 2000, 0, 0, 0, 0, 0, 0)";
// The position in this list links several things: in the payroll company employee i lives in state
// i % 10 and is assigned the city and county tax made for that same position.
constexpr const char* kStates[] = {"CA", "NY", "NJ", "CT", "GA", "IL", "PA", "OH", "AZ", "CO"};

// A processed-run history: each run created, approved and processed through the services.
std::int64_t run_once(db::Database& db, const std::string& pay_date, bool process) {
  // Period start, period end and pay date are all the one date given, so the caller's date alone
  // decides where the run falls in the year.
  models::PayRunRequest req{pay_date, pay_date, pay_date, std::nullopt, false};
  auto run = pay_run_service::create_pay_run_transaction(db, req);
  require(run.has_value(), "create pay run");
  if (process) {
    // A run goes from draft to approved to processed, and each step needs the one before it. With
    // process false the run stays a draft, which the callers that time creation delete again.
    require(pay_run_service::approve_draft_pay_run(db, *run->id).has_value(), "approve");
    require(pay_run_service::process_approved_pay_run(db, *run->id).has_value(), "process");
  }
  return *run->id;
}

bench::SharedCompany payroll_company([] {
  // The company most pay-run benchmarks share. What one of them leaves behind is seen by the next,
  // so those that time creating a run delete it again, with the timer paused.
  auto db = bench::open_company("payruns.db");
  require(state_tax_defaults::seed_default_state_tax_tables(*db).has_value(), "seed tables");
  auto c = db->lock();
  // Drops the built-in local tax so that only the twenty made below exist. The write floor relies
  // on this when it takes the two lowest ids as a city tax and a county tax.
  require(c.exec("DELETE FROM local_tax_definitions").has_value(), "clear local taxes");
  // Row ids of the taxes by state position, kept for the assignments further down.
  std::int64_t city[10], county[10];
  for (int s = 0; s < 10; ++s) {
    require(c.exec(fmt::format("INSERT INTO local_tax_definitions (name, tax_type, default_rate, "
                               "is_employer_paid, is_active, display_order) VALUES ('{} city', "
                               "'flat', 0.01, 0, 1, 0)",
                               kStates[s]))
                .has_value(),
            "city tax");
    city[s] = c.last_insert_rowid();
    // The default rate is 0 because a graduated tax takes its rates from the brackets written
    // below. s % 2 makes the county tax employer-paid for every second state, NY, CT, IL, OH and
    // CO, so both ways of paying are exercised.
    require(c.exec(fmt::format("INSERT INTO local_tax_definitions (name, tax_type, default_rate, "
                               "wage_base_limit, is_employer_paid, is_active, display_order) "
                               "VALUES ('{} county', 'graduated', 0, 100000, {}, 1, 1)",
                               kStates[s], s % 2))
                .has_value(),
            "county tax");
    county[s] = c.last_insert_rowid();
    // Two brackets per county that meet at 1,000: half a percent below it and one percent above.
    // The NULL upper end leaves the second one open, so no wage falls outside the table.
    require(c.exec(fmt::format(
                       "INSERT INTO local_tax_brackets (local_tax_id, min_income, max_income, "
                       "rate, flat_amount, display_order) VALUES ({0}, 0, 1000, 0.005, 0, 0), "
                       "({0}, 1000, NULL, 0.01, 1, 1)",
                       county[s]))
                .has_value(),
            "brackets");
  }
  std::mt19937_64 rng(bench::kSeed);
  for (int i = 0; i < kPaid; ++i) {
    models::Employee e;
    e.first_name = kFirst[i % 8];
    // The index makes each last name unique, as in Smith000 and Jones001. Runs list employees by
    // last name, so their order in a run is not the order of their ids.
    e.last_name = fmt::format("{}{:03}", kLast[i % 10], i);
    e.state = kStates[i % 10];
    // Every third employee, counting from the first, is hourly. With ids starting at 1 those are
    // ids 1, 4, 7 and so on, a pattern BM_TerminateWithFinalRun depends on to skip them.
    e.pay_type = i % 3 == 0 ? models::PayType::Hourly : models::PayType::Salary;
    // Hourly staff get 18 to 47 an hour from the generator; salaried staff get 40,000 to 79,500 a
    // year in steps of 500 from the index. Only hourly employees draw a random number.
    e.pay_rate = i % 3 == 0 ? 18.0 + static_cast<double>(rng() % 30) : 40000.0 + 500.0 * (i % 80);
    e.pto_accrual_rate = 3;
    auto id = employee_service::insert_employee_row(*db, e);
    require(id.has_value(), "employee");
    // Gives each employee both local taxes of the home state and one garnishment of 10 percent, a
    // child support order for every fourth employee and a creditor order for the others.
    // figure_run fails for an employee who lacks either kind of row.
    require(c.exec(fmt::format("INSERT INTO employee_local_taxes (employee_id, local_tax_id, "
                               "is_active) VALUES ({0}, {1}, 1), ({0}, {2}, 1); INSERT INTO "
                               "garnishments (employee_id, garnishment_type, method, amount, "
                               "percent, max_percent, priority) VALUES ({0}, '{3}', 'percent', 0, "
                               "10, 25, 1)",
                               *id, city[i % 10], county[i % 10],
                               i % 4 == 0 ? "child_support" : "creditor"))
                .has_value(),
            "assignments");
  }
  // Four pay dates a month, on the 1st, 8th, 15th and 22nd: k = 0 gives 2026-01-01, k = 5 gives
  // 2026-02-08 and k = 24 gives 2026-07-01. All fall before 2026-08-01, the date of the runs being
  // measured, so those have a full history behind them.
  for (int k = 0; k < 25; ++k)
    run_once(*db, fmt::format("2026-{:02}-{:02}", 1 + k / 4, 1 + (k % 4) * 7), true);
  return db;
});

// Times making one draft run of 500. It is deleted with the timer paused, so every iteration
// starts from the same history and the company does not grow.
void BM_CreatePayRun500(benchmark::State& state) {
  auto& db = payroll_company.get();
  for (auto _ : state) {
    const auto id = run_once(db, "2026-08-01", false);
    state.PauseTiming();
    require(pay_run_service::delete_pay_run(db, id).has_value(), "delete");
    state.ResumeTiming();
  }
  bench::report_count(state, "paychecks", kPaid * static_cast<double>(state.iterations()));
}

// What any way of making the run must read, with bare statements: the active employees' rows,
// each processed paycheck of the year (its wages summed by employee), and the employees' local
// taxes and garnishment orders. Nothing is figured from them.
void read_what_a_run_needs(db::Connection& c) {
  // Runs one query and hands each row to the callback. It binds the year to ?1 every time, which
  // is why queries that need no year still carry ?1 = ?1: SQLite rejects a binding for a parameter
  // the statement does not have.
  auto walk = [&](std::string_view sql, auto&& row) {
    auto st = c.prepare(sql);
    require(st.has_value(), "prepare read");
    st->bind_all(std::string("2026"));
    for (;;) {
      auto more = st->step();
      require(more.has_value(), "read");
      if (!*more) return;
      row(*st);
    }
  };
  // Sums something from the rows read, so the compiler cannot drop the reads as unused. The total
  // itself means nothing.
  std::size_t touched = 0;
  walk(std::string(models::kEmployeeSelect) + " WHERE is_active = 1 AND ?1 = ?1 ORDER BY "
           "last_name, first_name",
       [&](db::Statement& st) {
         // Every value as SQLite holds it: numbers as numbers, text as its bytes.
         sqlite3_stmt* row = st.raw();
         // Goes through the raw statement and asks for each value in the type SQLite already
         // holds, so no conversion or string copy is added to the floor.
         for (int i = 0; i < sqlite3_column_count(row); ++i) {
           switch (sqlite3_column_type(row, i)) {
             case SQLITE_INTEGER: touched += static_cast<std::size_t>(sqlite3_column_int64(row, i)); break;
             case SQLITE_FLOAT: touched += static_cast<std::size_t>(sqlite3_column_double(row, i)); break;
             case SQLITE_TEXT: touched += static_cast<std::size_t>(sqlite3_column_bytes(row, i)); break;
             default: break;
           }
         }
       });
  std::map<std::int64_t, std::pair<double, double>> wages;
  walk("SELECT pi.employee_id, pi.gross_pay - pi.hsa_contribution, pi.medicare_taxable_wages "
       "FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id WHERE pr.status = "
       "'processed' AND strftime('%Y', pr.pay_date) = ?1",
       [&](db::Statement& st) {
         // A first visit creates the entry with both sums at zero, so after the walk there is
         // exactly one entry per employee with a processed paycheck this year.
         auto& w = wages[st.get_int64(0).value_or(0)];
         w.first += st.get_real(1).value_or(0);
         w.second += st.get_real(2).value_or(0);
       });
  walk("SELECT et.employee_id, d.id, d.tax_type, d.default_rate, d.wage_base_limit, "
       "et.rate_override, d.is_employer_paid FROM employee_local_taxes et JOIN "
       "local_tax_definitions d ON d.id = et.local_tax_id WHERE et.is_active = 1 AND ?1 = ?1",
       [&](db::Statement& st) { touched += static_cast<std::size_t>(st.get_int64(1).value_or(0)); });
  walk("SELECT employee_id, garnishment_type, method, amount, percent, max_percent, priority, "
       "is_active FROM garnishments WHERE ?1 = ?1",
       [&](db::Statement& st) { touched += static_cast<std::size_t>(st.get_int64(0).value_or(0)); });
  // Fails if the history is missing or covers only some of the 500 employees, in which case this
  // floor would be measuring too little reading.
  require(wages.size() == kPaid, "a year of wages for every employee");
  benchmark::DoNotOptimize(touched);
}

// What the paychecks are figured from, as records: the employees in the run's order, their
// year's wages, local taxes and garnishment orders.
struct RunInputs {
  // Kept in the order the loader gives them. The three maps below are keyed by employee id, so
  // they do not depend on that order.
  std::vector<models::Employee> employees;
  std::map<std::int64_t, paycheck_service::YtdWages> ytd;
  std::map<std::int64_t, std::vector<paycheck_service::LocalTaxTerms>> local_taxes;
  std::map<std::int64_t, std::vector<models::Garnishment>> orders;
};

// Loads the inputs through the service's own loaders, once and before the measured loop. The floor
// times the bare reads separately, so repeating this inside the loop would count the reading
// twice.
RunInputs run_inputs(db::Database& db) {
  RunInputs in;
  auto employees = payroll_loaders::load_active_employees(db);
  require(employees.has_value() && employees->size() == kPaid, "employees");
  in.employees = std::move(*employees);
  std::vector<std::int64_t> ids;
  // The ids let the local taxes and garnishments of all 500 be fetched with one call each, not one
  // per employee.
  for (const auto& e : in.employees) ids.push_back(e.id.value_or(0));
  auto ytd = paycheck_service::query_ytd_wages_of_year(db, "2026");
  auto local_taxes = paycheck_service::load_local_tax_terms_of(db, ids);
  auto orders = paycheck_service::load_garnishments_of(db, ids);
  require(ytd.has_value() && local_taxes.has_value() && orders.has_value(), "inputs");
  in.ytd = std::move(*ytd);
  in.local_taxes = std::move(*local_taxes);
  in.orders = std::move(*orders);
  return in;
}

// Every paycheck of a regular run figured by the service's own calculation (withholding,
// employer taxes, local taxes, garnishments) from records already in memory; the tax tables and
// brackets are read afresh, as a run reads them. Gives the run's net pay.
double figure_run(db::Database& db, const RunInputs& in) {
  // One lookup object serves all 500 paychecks and is made new on every call, so nothing it holds
  // carries over from one measured run to the next.
  paycheck_service::PaycheckLookups lookups;
  double net = 0;
  for (const auto& e : in.employees) {
    const std::int64_t id = e.id.value_or(0);
    // An employee with no earlier wages this year gets a default YtdWages in place of a failure;
    // missing local taxes or garnishments, in contrast, stop the benchmark.
    const auto ytd = in.ytd.contains(id) ? in.ytd.at(id) : paycheck_service::YtdWages{};
    models::PayrollInput input;
    input.regular_hours = 80;
    input.ytd_gross_wages = ytd.gross;
    input.ytd_fica_wages = ytd.medicare;
    auto item = paycheck_service::calculate_paycheck(db, e, input, 2026, "2026-08-01", lookups);
    require(item.has_value(), "calculate");
    const auto terms = in.local_taxes.find(id);
    require(terms != in.local_taxes.end(), "local taxes");
    auto local = paycheck_service::figure_local_taxes(db, terms->second, item->gross_pay,
                                                      ytd.gross, lookups);
    require(local.has_value(), "figure local taxes");
    // The employee's local tax has to be in the total deductions before the garnishments are
    // applied, since those are worked out on the paycheck as it then stands. net_pay is read last,
    // after both.
    item->total_deductions += local->totals.employee;
    const auto orders = in.orders.find(id);
    require(orders != in.orders.end(), "orders");
    paycheck_service::apply_garnishments(orders->second, e, *item, local->totals.employee, 0, 0);
    net += item->net_pay;
  }
  return net;
}

// The floor: the same 500 paychecks and 1,000 local-tax rows, nothing computed; with `reads`,
// after reading what the paychecks are figured from; with `inputs` as well, after figuring every
// paycheck from them, which is what any way of making the run must do beyond its reads and
// writes (short of turning the rows read into records: the reads above touch every value).
void create_pay_run_floor(benchmark::State& state, bool reads, const RunInputs* inputs = nullptr) {
  // Writes what a run of 500 consists of, in one transaction: the run, 500 paychecks and two local
  // tax rows for each. The two optional stages come before the writes, so each benchmark built on
  // this adds one cost to the one before it.
  auto& db = payroll_company.get();
  for (auto _ : state) {
    auto c = db.lock();
    auto tx = db::Transaction::begin(c, "BEGIN");
    require(tx.has_value(), "begin");
    if (reads) read_what_a_run_needs(c);
    // The records are passed in ready-made, but the calculation is done again in every iteration.
    // DoNotOptimize keeps the net pay alive, so the work behind it cannot be removed.
    if (inputs) benchmark::DoNotOptimize(figure_run(db, *inputs));
    // The fixed run number is what the clean-up below finds the row by, so no other run may use
    // it.
    require(c.exec("INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, "
                   "pay_date) VALUES ('PR-FLOOR', '2026-08-01', '2026-08-01', '2026-08-01')")
                .has_value(),
            "run");
    const auto run_id = c.last_insert_rowid();
    std::int64_t taxes[2] = {0, 0};
    {
      // The two lowest ids are the CA city and county taxes, the first ones made for this company.
      // The block closes the statement before the writes start.
      auto ids = c.prepare("SELECT id FROM local_tax_definitions ORDER BY id LIMIT 2");
      require(ids.has_value(), "tax ids");
      for (auto& t : taxes) {
        auto more = ids->step();
        require(more.has_value() && *more, "tax id");
        t = ids->get_int64(0).value_or(0);
      }
    }
    // Uses 1 to 500 directly as employee ids. That holds because the company was new when its 500
    // employees were inserted and none has been deleted.
    for (int i = 1; i <= kPaid; ++i) {
      auto item = c.prepare(kBarePaycheck);
      require(item.has_value(), "prepare paycheck");
      // Only the run and the employee vary; every amount is a constant in the SQL, so no time goes
      // into figuring or binding them.
      item->bind_all(run_id, static_cast<std::int64_t>(i));
      require(item->run().has_value(), "paycheck");
      const auto item_id = c.last_insert_rowid();
      // Two rows per paycheck, 1,000 for the run, the same number of taxes the real run has to
      // record for each employee.
      for (std::int64_t tax : {taxes[0], taxes[1]}) {
        auto row = c.prepare(
            "INSERT INTO payroll_local_taxes (payroll_item_id, local_tax_id, taxable_wages, "
            "tax_amount, is_employer_paid) VALUES (?1, ?2, 2000, 20, 0)");
        require(row.has_value(), "prepare local tax");
        row->bind_all(item_id, tax);
        require(row->run().has_value(), "local tax");
      }
    }
    require(tx->commit().has_value(), "commit");
    state.PauseTiming();
    // Runs after the commit, as a transaction of its own, while the lock is still held and the
    // timer is paused.
    require(c.exec("DELETE FROM pay_runs WHERE pay_run_number = 'PR-FLOOR'").has_value(), "clear");
    state.ResumeTiming();
  }
  bench::report_count(state, "paychecks", kPaid * static_cast<double>(state.iterations()));
}
void BM_CreatePayRunFloorBareInserts(benchmark::State& state) {
  create_pay_run_floor(state, false);
}
void BM_CreatePayRunFloorBareReadsAndInserts(benchmark::State& state) {
  create_pay_run_floor(state, true);
}
void BM_CreatePayRunFloorBareReadsFiguresAndInserts(benchmark::State& state) {
  // Loaded before the loop, so turning rows into records is left out of the measured time. The
  // pointer passed on refers to this local, which lives until the benchmark returns.
  const RunInputs inputs = run_inputs(payroll_company.get());
  create_pay_run_floor(state, true, &inputs);
}

void BM_UpdatePayrollItem(benchmark::State& state) {
  auto& db = payroll_company.get();
  // A draft made for this benchmark alone and deleted at the end. It is neither approved nor
  // processed, so its paychecks can still be changed.
  const auto id = run_once(db, "2026-08-01", false);
  auto run = payroll_loaders::load_pay_run_with_items(db, id);
  require(run.has_value(), "load");
  models::PayrollInput input;
  input.regular_hours = 80;
  input.overtime_hours = 4;
  input.bonus = 250;
  for (auto _ : state) {
    // Recalculates the same paycheck with the same hours and bonus each time, so each iteration
    // overwrites its own earlier result and the amount of work stays level.
    auto item = paycheck_service::recalculate_payroll_item(db, id, run->items[0].employee_id, input);
    require(item.has_value(), "recalculate");
  }
  require(pay_run_service::delete_pay_run(db, id).has_value(), "delete");
}

// Times only the processing step; creating and approving the run are paused. The processed runs
// stay in the shared company and lengthen its history, one more reason for the small fixed number
// of iterations this is registered with.
void BM_ProcessPayRun500(benchmark::State& state) {
  auto& db = payroll_company.get();
  for (auto _ : state) {
    state.PauseTiming();
    const auto id = run_once(db, "2026-08-01", false);
    require(pay_run_service::approve_draft_pay_run(db, id).has_value(), "approve");
    state.ResumeTiming();
    require(pay_run_service::process_approved_pay_run(db, id).has_value(), "process");
  }
  bench::report_count(state, "paychecks", kPaid * static_cast<double>(state.iterations()));
}

// Times the calculation alone and writes nothing. Ids 1 to 50 cover each of the ten states five
// times and include both hourly and salaried staff.
void BM_CalculatePaycheck(benchmark::State& state) {
  auto& db = payroll_company.get();
  std::vector<models::Employee> staff;
  for (std::int64_t id = 1; id <= 50; ++id) {
    auto e = payroll_loaders::load_employee(db, id);
    require(e.has_value(), "employee");
    staff.push_back(std::move(*e));
  }
  models::PayrollInput input;
  input.regular_hours = 80;
  input.ytd_fica_wages = 30000;
  // Shared by all iterations, unlike in figure_run, so whatever it keeps from the first paychecks
  // is there for the later ones.
  paycheck_service::PaycheckLookups lookups;
  std::size_t i = 0;
  for (auto _ : state) {
    auto item = paycheck_service::calculate_paycheck(db, staff[i++ % staff.size()], input, 2026,
                                                     "2026-08-01", lookups);
    require(item.has_value(), "calculate");
    benchmark::DoNotOptimize(item->net_pay);
  }
  bench::report_count(state, "paychecks", static_cast<double>(state.iterations()));
}

namespace {

// --- voids and the prevailing-wage report ---------------------------------------------------
// The same company with a 26th processed run and two prevailing-wage allocations on every
// paycheck of the year (26 runs of 500: 13,000 paychecks).

std::int64_t year_with_allocations(db::Database& db) {
  // A static local runs its initialiser once, so the extra run and the allocations are added on
  // the first call and later calls only return the id. The database of that first call is the one
  // used, so every caller has to pass the same company.
  static const std::int64_t last_run = [&db] {
    const auto id = run_once(db, "2026-08-01", true);
    auto c = db.lock();
    require(c.exec("INSERT INTO projects (name) VALUES ('Bridge'), ('Depot')").has_value(), "projects");
    // The cross join pairs every paycheck in the table at that moment with both projects, so 500
    // paychecks give 1,000 rows. The pension counts as cash for paychecks with an odd id. Runs
    // created later get no allocations.
    require(c.exec("INSERT INTO payroll_wage_allocations (payroll_item_id, project_id, work_state, hours, "
                   "rate, base_rate, health_welfare_rate, pension_rate, pension_as_cash, training_rate) "
                   "SELECT pi.id, p.id, 'CA', 40, 52, 40, 6, 4, pi.id % 2, 2 FROM payroll_items pi "
                   "CROSS JOIN projects p")
                .has_value(),
            "allocations");
    return id;
  }();
  return last_run;
}

void BM_VoidPaycheck(benchmark::State& state) {
  auto& db = payroll_company.get();
  const auto run_id = year_with_allocations(db);
  auto run = payroll_loaders::load_pay_run_with_items(db, run_id);
  // Each iteration uses up one paycheck of this run, so the run must hold more of them than there
  // are iterations; the benchmark is registered with 50.
  require(run.has_value() && run->items.size() > 100, "run");
  std::size_t next = 0;
  for (auto _ : state) {
    // next moves on every time because a paycheck voided once cannot serve as the next iteration's
    // subject.
    auto r = payroll_void_service::void_single_paycheck(db, run_id, run->items[next++].employee_id, "bench");
    require(r.has_value(), "void paycheck");
  }
  bench::report_count(state, "voids", static_cast<double>(state.iterations()));
}

void BM_VoidPayRun500(benchmark::State& state) {
  auto& db = payroll_company.get();
  // Called for what it adds to the year, not for the id it returns.
  year_with_allocations(db);
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh processed run for every iteration, since voiding consumes it. Making it costs far
    // more than is to be measured here, so the timer is paused around it.
    const auto id = run_once(db, "2026-08-01", true);
    state.ResumeTiming();
    require(payroll_void_service::void_whole_pay_run(db, id, "bench").has_value(), "void run");
  }
  bench::report_count(state, "paychecks", kPaid * static_cast<double>(state.iterations()));
}

void BM_PrevailingWageReportYear(benchmark::State& state) {
  auto& db = payroll_company.get();
  year_with_allocations(db);
  std::size_t lines = 0;
  for (auto _ : state) {
    auto report = prevailing_wage_service::build_prevailing_wage_report(db, "2026-01-01", "2026-12-31");
    require(report.has_value(), "report");
    // Reset on each pass, so the counter shows the lines of one report and not the sum over all
    // iterations.
    lines = 0;
    for (const auto& e : report->employees) lines += e.projects.size();
    benchmark::DoNotOptimize(report->totals.total_package);
  }
  state.counters["lines"] = static_cast<double>(lines);
}

}  // namespace
// --- direct deposit and pay statements ------------------------------------------------------
// One processed run of 500 employees with bank details: the 500 pay statements, and the run's
// NACHA file for all 500 (made and recorded with its posting, then taken back outside the
// measured time) with the bank numbers stored plain and stored encrypted. Encrypted numbers are
// opened under one key derived once per file; BM_DeriveKey is that one derivation.

namespace deposit_bench {

// Builds a company with one processed run and returns the run and bank account ids through the
// references. The order inside matters: employees, then bank numbers, then settings, then
// encryption, then the run.
std::unique_ptr<db::Database> deposit_company(const char* name, bool encrypted,
                                              security::SessionKey& key, std::int64_t& run_id,
                                              std::int64_t& bank_id) {
  auto db = bench::open_company(name);
  require(state_tax_defaults::seed_default_state_tax_tables(*db).has_value(), "seed tables");
  for (int i = 0; i < kPaid; ++i) {
    models::Employee e;
    e.first_name = kFirst[i % 8];
    e.last_name = fmt::format("{}{:03}", kLast[i % 10], i);
    e.state = "TX";
    e.pay_rate = 40000.0 + 250.0 * (i % 80);
    auto id = employee_service::insert_employee_row(*db, e);
    require(id.has_value(), "employee");
  }
  {
    auto c = db->lock();
    // Derives the bank details from the id: employee 7 gets account 000000007 with last four 0007,
    // and every third account is a savings account. The bank account row is made from ledger
    // account 1000, so the new company's chart of accounts must contain it.
    require(c.exec("UPDATE employees SET bank_routing_number = '021000021', bank_account_number = "
                   "printf('%09d', id), bank_account_last_four = printf('%04d', id % 10000), "
                   "bank_account_type = CASE WHEN id % 3 = 0 THEN 'savings' ELSE 'checking' END; "
                   "INSERT INTO bank_accounts (name, account_type, ledger_account_id) SELECT "
                   "'Operating', 'checking', id FROM accounts WHERE account_number = '1000'")
                .has_value(),
            "bank details");
    // Has to be read straight after the insert and under the same lock, before another insert on
    // the connection replaces the value.
    bank_id = c.last_insert_rowid();
  }
  models::DirectDepositSettings s;
  s.odfi_routing = "011000015";
  s.odfi_name = "First Bench Bank";
  s.company_name = "Bench Payroll";
  s.company_identification = "1123456789";
  s.immediate_origin = "123456789";
  s.immediate_origin_name = "Bench Company";
  // With balanced set, the file also carries an offsetting entry, which is what the offset routing
  // and account numbers below are for.
  s.balanced = true;
  s.offset_routing = "021000021";
  s.offset_account = "7654321";
  // Stored while nothing is encrypted yet, so in the encrypted company the settings are already in
  // place when encryption is turned on.
  require(direct_deposit_service::store_direct_deposit_settings(*db, key, s).has_value(), "settings");
  // Turning encryption on re-encrypts every stored bank number under the one new key.
  if (encrypted)
    require(credential_service::enable_encryption(*db, key, "correct horse battery").has_value(),
            "enable encryption");
  run_id = run_once(*db, "2026-03-13", true);
  return db;
}

// The order of the members matters. Members are initialised in the order they are declared, and db
// is filled by a call that writes key, run_id and bank_id through references. Declared after db,
// they would be initialised after that call and the ids would fall back to 0.
struct DepositCompany {
  security::SessionKey key;
  std::int64_t run_id = 0;
  std::int64_t bank_id = 0;
  std::unique_ptr<db::Database> db;
  DepositCompany(const char* name, bool encrypted)
      : db(deposit_company(name, encrypted, key, run_id, bank_id)) {}
};

// Built on first use and then shared by the pay statements and the plain deposit file. Callers
// fetch it before their loop, so the set-up is not measured.
DepositCompany& plain_company() {
  static DepositCompany c("deposit-plain.db", false);
  return c;
}
DepositCompany& encrypted_company() {
  static DepositCompany c("deposit-encrypted.db", true);
  return c;
}

// Times making and recording one file of 500 deposits. Both companies go through the same code, so
// a difference between the two benchmarks comes from how the bank numbers are stored.
void run_file(benchmark::State& state, DepositCompany& co) {
  models::DirectDepositRequest request;
  request.pay_run_id = co.run_id;
  request.bank_account_id = co.bank_id;
  request.effective_date = "2026-03-13";
  // Employee ids run from 1 to 500 because the company was new when its employees were inserted.
  for (std::int64_t id = 1; id <= kPaid; ++id) request.employee_ids.push_back(id);
  for (auto _ : state) {
    auto made = direct_deposit_service::build_payroll_ach_file(*co.db, co.key, request, nullptr);
    require(made.has_value(), "direct deposit file");
    benchmark::DoNotOptimize(made->text.size());
    state.PauseTiming();
    // Takes the recorded file back with the timer paused, so the next iteration finds the same
    // paychecks still undeposited.
    require(direct_deposit_service::remove_direct_deposit_file(*co.db, made->file.id).has_value(),
            "take back");
    state.ResumeTiming();
  }
  bench::report_count(state, "deposits", kPaid * static_cast<double>(state.iterations()));
}

}  // namespace deposit_bench

void BM_PayStatements500(benchmark::State& state) {
  auto& co = deposit_bench::plain_company();
  for (auto _ : state)
    for (std::int64_t id = 1; id <= kPaid; ++id) {
      // One separate document per employee, built from the database each time, so an iteration is
      // 500 complete statements and not one document of 500 pages.
      auto pdf = pdf_service::build_pay_stub_pdf(*co.db, co.run_id, id);
      require(pdf.has_value(), "pay statement");
      benchmark::DoNotOptimize(pdf->size());
    }
  bench::report_count(state, "statements", kPaid * static_cast<double>(state.iterations()));
}

void BM_NachaFile500Plain(benchmark::State& state) {
  deposit_bench::run_file(state, deposit_bench::plain_company());
}

void BM_NachaFile500Encrypted(benchmark::State& state) {
  deposit_bench::run_file(state, deposit_bench::encrypted_company());
}

// Fixed inputs, so each iteration repeats the same derivation. Comparing it with the gap between
// the two deposit file benchmarks shows how much of that gap is the key and how much the 500
// numbers.
void BM_DeriveKey(benchmark::State& state) {
  for (auto _ : state) {
    auto key = credential_service::derive_key("correct horse battery", "abcdefghijklmnopqrstuv");
    require(key.has_value(), "derive");
  }
}

BENCHMARK(BM_PayStatements500)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_NachaFile500Plain)->Unit(benchmark::kMillisecond)->Iterations(5);
// Fixed at 5, the same as the plain file, so the two averages rest on equally many files.
BENCHMARK(BM_NachaFile500Encrypted)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DeriveKey)->Unit(benchmark::kMillisecond)->Iterations(5);

// --- printed paychecks ------------------------------------------------------------------------
// A processed run of 500 printed as 500 checks from number 1001: the whole command (numbering,
// 500 splits of the net-pay line, the 500-page Letter PDF, 500 stored copies and the file), and
// apart from it the books (numbering and splits alone) and the PDF (the run's pages and the 500
// single-check copies drawn, on checks already numbered). Each iteration runs inside a
// transaction rolled back outside the measured time, so every one prints the same unprinted run.

namespace paycheck_bench {

// A database file of its own. The printing done through the host is not rolled back, and the check
// numbers it leaves must not reach the company used for deposits and statements.
deposit_bench::DepositCompany& company() {
  static deposit_bench::DepositCompany c("paychecks.db", false);
  return c;
}

// Asks for all 500 employees with 1001 as the first number, so the checks run from 1001 to 1500.
models::PrintPaychecksRequest request_for(const deposit_bench::DepositCompany& co) {
  models::PrintPaychecksRequest r;
  r.pay_run_id = co.run_id;
  r.bank_account_id = co.bank_id;
  r.first_check_number = "1001";
  for (std::int64_t id = 1; id <= kPaid; ++id) r.employee_ids.push_back(id);
  return r;
}

// `measured` inside a transaction begun (and `prepared`) before the measured time and rolled
// back after it.
template <class Prepare, class Measured>
void rolled_back(benchmark::State& state, db::Database& db, Prepare&& prepare, Measured&& measured) {
  // The lock is held for the whole iteration, so everything measured joins the one open
  // transaction. SQLite refuses a second BEGIN while a transaction is open, so code measured here
  // must be able to run inside one.
  for (auto _ : state) {
    auto c = db.lock();
    state.PauseTiming();
    require(c.exec("BEGIN").has_value(), "begin");
    prepare();
    state.ResumeTiming();
    measured();
    state.PauseTiming();
    // Undoes the check numbers, splits and stored copies. Without it the second iteration would be
    // printing a run that is already numbered.
    require(c.exec("ROLLBACK").has_value(), "rollback");
    state.ResumeTiming();
  }
  bench::report_count(state, "checks", kPaid * static_cast<double>(state.iterations()));
}

}  // namespace paycheck_bench

void BM_PrintPaychecks500(benchmark::State& state) {
  auto& co = paycheck_bench::company();
  const auto request = paycheck_bench::request_for(co);
  // The PDF goes to the scratch directory under one fixed name. A rollback does not reach files,
  // so the document stays there between iterations.
  const std::string file = (bench::scratch_dir() / "paychecks.pdf").string();
  paycheck_bench::rolled_back(state, *co.db, [] {}, [&] {
    auto printed = print_run_service::print_paychecks(*co.db, request, file);
    require(printed.has_value() && printed->size() == kPaid, "print paychecks");
  });
}

// The same numbering that BM_PrintPaychecks500 does, without drawing anything. Together with
// BM_PrintPaychecks500Pdf it shows how the full command's time divides.
void BM_PrintPaychecks500Books(benchmark::State& state) {
  auto& co = paycheck_bench::company();
  const auto request = paycheck_bench::request_for(co);
  paycheck_bench::rolled_back(state, *co.db, [] {}, [&] {
    auto printed = paycheck_service::assign_paycheck_numbers(*co.db, request);
    require(printed.has_value() && printed->size() == kPaid, "numbering");
  });
}

// Numbering happens in the prepare step, outside the measured time, because the sheets are loaded
// from checks that already have their numbers.
void BM_PrintPaychecks500Pdf(benchmark::State& state) {
  auto& co = paycheck_bench::company();
  const auto request = paycheck_bench::request_for(co);
  paycheck_bench::rolled_back(
      state, *co.db,
      [&] { require(paycheck_service::assign_paycheck_numbers(*co.db, request).has_value(), "numbering"); },
      [&] {
        auto sheets = pdf_service::load_paycheck_sheets(*co.db, co.run_id, request.employee_ids);
        require(sheets.has_value(), "sheets");
        // The last two arguments are the first sheet and how many to draw: here all 500 in one
        // document, then each sheet alone in the loop below. An iteration therefore draws 1,000
        // checks but loads the sheets once.
        auto pdf = pdf_service::draw_paychecks(*sheets, 0, sheets->sheets.size());
        require(pdf.has_value(), "document");
        for (std::size_t i = 0; i < sheets->sheets.size(); ++i) {
          auto copy = pdf_service::draw_paychecks(*sheets, i, 1);
          require(copy.has_value(), "copy");
          benchmark::DoNotOptimize(copy->size());
        }
      });
}

BENCHMARK(BM_PrintPaychecks500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrintPaychecks500Books)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrintPaychecks500Pdf)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- through the host -------------------------------------------------------------------------
// The run of 500 asked for by a remote client, from the request's body to the reply's body,
// beside the same run made by the page's command; and 100 of the printed run's paychecks printed
// through the host: time, the reply's bytes, and the number of checks at which the reply would
// pass the frame's limit (and be refused as too large). The first print numbers the checks, the
// later ones renumber them: the same numbering, drawing and copies each time.

namespace remote_bench {

// Built once and shared. The remote benchmarks call it before their loops only so that building
// the table is not part of the first measured request.
const app::CommandTable& commands() {
  static const app::CommandTable table = app::build_command_table();
  return table;
}

// A session for one user with the payroll area's bit in both grant masks. It stores plain pointers
// to the host and the database, so both must outlive it.
boundary::RemoteSession payroll_writer(boundary::CompanyHostRecords& host, db::Database& db) {
  boundary::RemoteSession s;
  s.user_id = 1;
  s.display_name = "Bench Payroll";
  s.grants = boundary::AreaGrants{false, boundary::AreaGrants::bit(Area::payroll),
                                  boundary::AreaGrants::bit(Area::payroll)};
  s.host = &host;
  s.database = &db;
  // The callers that loop over requests set this again before each one, so a long benchmark does
  // not go on with the time at which the session was made.
  s.now = clock::steady_now();
  return s;
}

// Takes the run as JSON because both callers have only a reply to work from. The id is checked
// first, so an unexpected reply fails with a clear message before anything is deleted.
void delete_run(db::Database& db, const json& run) {
  require(run.is_object() && run["id"].is_number_integer(), "the new run");
  require(pay_run_service::delete_pay_run(db, run["id"].get<std::int64_t>()).has_value(), "delete");
}

}  // namespace remote_bench

void BM_CommandCreatePayRun500(benchmark::State& state) {
  auto& db = payroll_company.get();
  app::StateRegistry states;
  // The aliasing constructor with an empty owner makes a shared_ptr that points at the database
  // but does not own it. payroll_company keeps ownership, and nothing is freed when states goes
  // away.
  states.manage<db::Database>(std::shared_ptr<db::Database>(std::shared_ptr<void>(), &db));
  const app::CommandEntry* entry = remote_bench::commands().find("create_pay_run");
  app::CommandCall call;
  // This command takes camelCase names, while the remote request further down spells the same
  // three fields with underscores.
  call.payload = json{{"payPeriodStart", "2026-08-01"}, {"payPeriodEnd", "2026-08-01"}, {"payDate", "2026-08-01"}};
  for (auto _ : state) {
    auto reply = entry->run(call, states);
    state.PauseTiming();
    // Checking, parsing and deleting are done with the timer paused; only the command, including
    // the writing of its reply body, is measured.
    require(reply.ok, reply.body.c_str());
    remote_bench::delete_run(db, json::parse(reply.body));
    state.ResumeTiming();
  }
  bench::report_count(state, "paychecks", kPaid * static_cast<double>(state.iterations()));
}

void BM_RemoteCreatePayRun500(benchmark::State& state) {
  auto& db = payroll_company.get();
  (void)remote_bench::commands();
  // Declared before the session that points to it, so it is destroyed after it.
  boundary::CompanyHostRecords host;
  auto session = remote_bench::payroll_writer(host, db);
  // The text is built once, so the measured time starts from a finished request body, as it would
  // arrive from a client.
  const std::string body =
      json{{"id", 1},
           {"command", "create_pay_run"},
           {"args", {{"pay_period_start", "2026-08-01"}, {"pay_period_end", "2026-08-01"}, {"pay_date", "2026-08-01"}}}}
          .dump();
  for (auto _ : state) {
    session.now = clock::steady_now();
    std::string reply = boundary::answer_request(session, body);
    state.PauseTiming();
    const json answered = json::parse(reply);
    // A successful reply carries its result under ok. For any other reply the first 300 characters
    // become the message, enough to see the error without printing a whole run.
    require(answered.contains("ok"), reply.substr(0, 300).c_str());
    remote_bench::delete_run(db, answered["ok"]);
    state.ResumeTiming();
  }
  bench::report_count(state, "paychecks", kPaid * static_cast<double>(state.iterations()));
}

void BM_RemotePrintHundredPaychecks(benchmark::State& state) {
  auto& co = paycheck_bench::company();
  (void)remote_bench::commands();
  boundary::CompanyHostRecords host;
  auto session = remote_bench::payroll_writer(host, *co.db);
  // Part of the run is enough: the reply's size per check is what is wanted, and checks_at_limit
  // scales it up.
  constexpr int kChecks = 100;
  json ids = json::array();
  for (std::int64_t id = 1; id <= kChecks; ++id) ids.push_back(id);
  std::size_t bytes = 0;
  bool first = true;
  for (auto _ : state) {
    // Built inside the loop because renumber differs: false on the first pass, when the checks
    // have no numbers yet, and true afterwards, since nothing here is rolled back. Building so
    // small a text hardly shows beside drawing 100 checks.
    const std::string body = json{{"id", 1},
                                  {"command", "render_paychecks_pdf"},
                                  {"args", {{"request", {{"pay_run_id", co.run_id},
                                                         {"bank_account_id", co.bank_id},
                                                         {"first_check_number", "1001"},
                                                         {"employee_ids", ids},
                                                         {"renumber", !first}}}}}}
                                 .dump();
    first = false;
    session.now = clock::steady_now();
    std::string reply = boundary::answer_request(session, body);
    // Searches the text for ok and does not parse it, since the reply carries a whole PDF and
    // parsing would add to the measured time.
    if (reply.find("\"ok\"") == std::string::npos) state.SkipWithError(reply.substr(0, 300).c_str());
    bytes = reply.size();
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
  // Scales the limit by the size per check, treating the reply as growing evenly with the checks.
  // If 100 checks gave 2,000,000 bytes and the limit were 10,000,000, the result would be 500.
  // With no reply at all it is 0, which avoids dividing by zero.
  state.counters["checks_at_limit"] =
      bytes ? static_cast<double>(boundary::wire::kMaxFrameBytes) * kChecks / static_cast<double>(bytes) : 0;
}

BENCHMARK(BM_CommandCreatePayRun500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoteCreatePayRun500)->Unit(benchmark::kMillisecond);
// With a fixed count the library does not call the function several times to find a suitable one,
// so the flag for the first print matches the state of the checks.
BENCHMARK(BM_RemotePrintHundredPaychecks)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- employee records on the pay-run company: the year's liability by quarter, the workers'
// comp report and the new-hire report over its 25 processed runs, and a termination with its
// final off-cycle run.

// Hire dates through the year and five workers' comp classes, added once.
db::Database& records_company() {
  // Adds what the record reports need to the shared payroll company. The workers' comp classes
  // double as the sign that this was done, so a later call returns at once and nothing is inserted
  // twice.
  auto& db = payroll_company.get();
  auto c = db.lock();
  auto has = db::query_int64(c, "SELECT COUNT(*) FROM workers_comp_classes");
  if (has && *has && **has > 0) return db;
  // Spreads the hire dates by id: employee 1 starts on 2026-01-02 and employee 500 on 2026-05-16.
  // All 500 fall within 2026, which BM_NewHireReport relies on when it expects a row for every
  // employee.
  require(c.exec("UPDATE employees SET hire_date = date('2026-01-01', '+' || (id % 365) || ' "
                 "days'), address_line1 = '1 Main St', city = 'Dayton', postal_code = '45402'")
              .has_value(),
          "hire dates");
  // Codes 8800 to 8804 with rates from 0.5 to 4.5. Class k takes the employees whose id leaves k
  // when divided by 6; a remainder of 5 gets no class, so 83 of the 500 stay unassigned.
  for (int k = 0; k < 5; ++k) {
    models::WorkersCompClass cls;
    cls.code = fmt::format("88{:02}", k);
    cls.rate_per_100 = 0.5 + k;
    auto id = workers_comp_service::upsert_workers_comp_class(db, cls);
    require(id.has_value(), "class");
    require(c.exec(fmt::format("INSERT INTO employee_workers_comp (employee_id, class_id) SELECT "
                               "id, {} FROM employees WHERE id % 6 = {}",
                               *id, k))
                .has_value(),
            "assign");
  }
  return db;
}

void BM_TaxLiabilitySummary(benchmark::State& state) {
  auto& db = records_company();
  for (auto _ : state) {
    auto s = tax_liability_service::compute_tax_liability_summary(db, 2026);
    // A lower bound and not an exact count, because other benchmarks add processed runs to this
    // same company.
    require(s.has_value() && s->ytd_totals.pay_run_count >= 25, "summary");
  }
}

void BM_WorkersCompReport(benchmark::State& state) {
  auto& db = records_company();
  for (auto _ : state) {
    auto r = workers_comp_service::build_workers_comp_report(db, "2026-01-01", "2026-12-31", false);
    require(r.has_value() && r->lines.size() == 6, "report");
  }
}

void BM_NewHireReport(benchmark::State& state) {
  auto& db = records_company();
  for (auto _ : state) {
    // The range is the whole year, so the result holds all 500 employees and the check below can
    // ask for exactly that number.
    auto rows = employee_records_service::load_new_hire_report_rows(db, "2026-01-01",
                                                                    "2026-12-31", "2026-06-15");
    require(rows.has_value() && rows->size() == kPaid, "new hires");
  }
}

// Each iteration terminates the next salaried employee with a final run; the run is removed
// and the employee rehired outside the measured time.
void BM_TerminateWithFinalRun(benchmark::State& state) {
  auto& db = records_company();
  // Employee 1 is hourly, so the first salaried one is employee 2.
  std::int64_t next = 2;
  for (auto _ : state) {
    models::TerminationRequest req;
    req.employee_id = next;
    req.termination_date = "2026-12-04";
    req.final_pay_date = "2026-12-11";
    req.pay_out_vacation = true;
    auto run = termination_service::apply_termination(db, req);
    // The service's result can hold no run at all, so both layers are checked before the single
    // paycheck of the final run is counted.
    require(run.has_value() && *run && (*run)->items.size() == 1, "terminate");
    state.PauseTiming();
    // Deleting the final run and rehiring put the employee back into a state that can be
    // terminated again. The library may call this function several times, each time starting from
    // employee 2, so nothing may be left half undone.
    require(pay_run_service::delete_pay_run(db, *(*run)->id).has_value(), "delete final run");
    require(employee_records_service::apply_rehire(db, next, "2026-01-05").has_value(), "rehire");
    // Moves to the next id and wraps after 500, then steps over hourly staff, whose ids leave 1
    // when divided by 3. From 2 it goes to 3, then past 4 to 5; from 500 it wraps to 1 and moves
    // on to 2. Id 499 is skipped to 500, so the step never leaves the range.
    next = next % kPaid + 1;
    if (next % 3 == 1) ++next;  // hourly staff every third; keep to the salaried
    state.ResumeTiming();
  }
}

// --- year-end W-2 work: 500 employees with SSNs, 26 processed runs written as bare rows, prior
// payroll for 50 of them. The year's W-2 data with the numbers stored plain and encrypted (one
// key derived per report), the 500 W-2 copies, and the EFW2 file (made in memory, not written).

namespace w2_bench {

struct W2Company {
  // Declared before db, so it is destroyed after the database. The benchmarks hand it to each
  // report by address.
  security::SessionKey key;
  std::unique_ptr<db::Database> db;
  W2Company(const char* name, bool encrypted) : db(bench::open_company(name)) {
    auto c = db->lock();
    // Fills in the employer's name, tax id and address in the single settings row, the details a
    // W-2 and an EFW2 file have to show.
    require(c.exec("UPDATE company_settings SET company_name = 'Bench Payroll', tax_id = "
                   "'12-3456789', address_line1 = '1 Main St', city = 'Dayton', state = 'OH', "
                   "postal_code = '45402' WHERE id = 1")
                .has_value(),
            "company");
    for (int i = 0; i < kPaid; ++i) {
      models::Employee e;
      e.first_name = kFirst[i % 8];
      e.last_name = fmt::format("{}{:03}", kLast[i % 10], i);
      e.state = kStates[i % 10];
      e.pay_rate = 40000.0 + 250.0 * (i % 80);
      auto id = employee_service::insert_employee_row(*db, e);
      require(id.has_value(), "employee");
    }
    // The numbers are stored as plain digits, employee 7 getting 100000007 with last four 0007,
    // and are encrypted only if encryption is turned on below. A quarter of the staff get a 401k
    // and a quarter a simple_ira, the same ids that have a retirement deduction on their
    // paychecks.
    require(c.exec("UPDATE employees SET ssn_encrypted = printf('%09d', 100000000 + id), "
                   "ssn_last_four = printf('%04d', id % 10000), address_line1 = '9 Elm St', city = "
                   "'Dayton', postal_code = '45402', retirement_plan_type = CASE id % 4 WHEN 0 THEN "
                   "'401k' WHEN 1 THEN 'simple_ira' ELSE 'none' END")
                .has_value(),
            "numbers");
    // A run every 14 days from 2026-01-02. The last, k = 25, falls 350 days later on 2026-12-18,
    // so all 26 belong to the one tax year.
    for (int k = 0; k < 26; ++k) {
      require(c.exec(fmt::format("INSERT INTO pay_runs (pay_run_number, pay_period_start, "
                                 "pay_period_end, pay_date, status) VALUES ('W2-{0}', "
                                 "date('2026-01-02', '+{1} days'), date('2026-01-02', '+{1} days'), "
                                 "date('2026-01-02', '+{1} days'), 'processed')",
                                 k, 14 * k))
                  .has_value(),
              "run");
      const auto run = c.last_insert_rowid();
      // One statement writes the run's 500 paychecks, which makes 13,000 over the year without any
      // calculation. The amounts agree with each other: on 2,000 of wages, 6.2 percent is 124 and
      // 1.45 percent is 29. Retirement, HSA and tips vary by id so that several W-2 boxes get
      // filled.
      require(c.exec(fmt::format("INSERT INTO payroll_items (pay_run_id, employee_id, gross_pay, "
                                 "federal_tax, state_tax, social_security, medicare, "
                                 "retirement_employee, hsa_contribution, tips, cash_tips, "
                                 "ss_taxable_wages, medicare_taxable_wages) SELECT {}, id, 2000, "
                                 "150, 80, 124, 29, CASE WHEN id % 4 < 2 THEN 100 ELSE 0 END, "
                                 "CASE WHEN id % 5 = 0 THEN 25 ELSE 0 END, CASE WHEN id % 7 = 0 "
                                 "THEN 40 ELSE 0 END, 0, 2000, 2000 FROM employees",
                                 run))
                  .has_value(),
              "paychecks");
    }
    // Earlier payroll for the first 50 employees only, so the report handles people with and
    // without it. The taxes fit the wages: 6.2 percent of 9,000 is 558 and 1.45 percent is 130.5.
    require(c.exec("INSERT INTO prior_payroll (employee_id, tax_year, as_of, gross_wages, "
                   "box1_wages, federal_tax, state_tax, state_wages, ss_taxable_wages, "
                   "employee_ss_tax, medicare_taxable_wages, employee_medicare_tax, ss_tips, "
                   "employer_ss_tax, employer_medicare_tax, employer_futa) SELECT id, 2026, "
                   "'2026-03-31', 9000, 9000, 900, 300, 9000, 9000, 558, 9000, 130.5, 0, 558, "
                   "130.5, 42 FROM employees WHERE id <= 50")
                .has_value(),
            "prior payroll");
    // Turning encryption on re-encrypts every stored number under the one new key.
    if (encrypted)
      require(credential_service::enable_encryption(*db, key, "correct horse battery").has_value(),
              "enable encryption");
  }
};

// Shared by the plain report and the W-2 copies, both of which only read it, so neither changes
// what the other measures.
W2Company& plain_w2() {
  static W2Company c("w2-plain.db", false);
  return c;
}
W2Company& encrypted_w2() {
  static W2Company c("w2-encrypted.db", true);
  return c;
}

// The same report for both companies, so the difference in time is the cost of opening the
// encrypted numbers.
void run_report(benchmark::State& state, W2Company& co) {
  for (auto _ : state) {
    auto r = w2_service::build_w2_report(*co.db, 2026, &co.key,
                                         w2_service::SsnReading::refuse_when_locked);
    require(r.has_value() && r->employees.size() == kPaid, "W-2 report");
    // Nine characters show that the last employee's number came back whole, not as its last four
    // digits or as encrypted text.
    require(r->employees.back().employee_ssn && r->employees.back().employee_ssn->size() == 9,
            "full numbers");
  }
}

}  // namespace w2_bench

void BM_W2ReportPlain(benchmark::State& state) { w2_bench::run_report(state, w2_bench::plain_w2()); }
void BM_W2ReportEncrypted(benchmark::State& state) {
  w2_bench::run_report(state, w2_bench::encrypted_w2());
}

void BM_W2Copies500(benchmark::State& state) {
  auto& co = w2_bench::plain_w2();
  for (auto _ : state) {
    // Builds the report and draws all the copies as one document, starting again from the database
    // in every iteration.
    auto pdf = pdf_service::build_w2_pdf(*co.db, 2026, &co.key);
    require(pdf.has_value(), "W-2 copies");
    benchmark::DoNotOptimize(pdf->size());
  }
}

void BM_Efw2File500(benchmark::State& state) {
  // The encrypted company, so opening the 500 numbers is part of what is measured here, unlike for
  // the W-2 copies.
  auto& co = w2_bench::encrypted_w2();
  models::Efw2Options options{"ABCD1234", "R", "Pat Lee", "555 010 4477", "pat@example.test", false, ""};
  for (auto _ : state) {
    auto file = efw2_service::build_efw2_file(*co.db, 2026, options, &co.key);
    require(file.has_value() && file->employee_records == kPaid, "EFW2 file");
    benchmark::DoNotOptimize(file->text.size());
  }
  bench::report_count(state, "records", kPaid * static_cast<double>(state.iterations()));
}

BENCHMARK(BM_W2ReportPlain)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_W2ReportEncrypted)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_W2Copies500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Efw2File500)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(BM_SeedNewCompany)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeedFloorBarePreparedInserts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmployeesFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmployeesSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmployeesWholeList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateEmployeePlain)->Unit(benchmark::kMillisecond);
// A fixed 20 iterations, while the plain version lets the library choose how many it needs.
BENCHMARK(BM_CreateEmployeeEncrypted)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_CreatePayRun500)->Unit(benchmark::kMillisecond);
// The three floors follow the real creation in order of growing work: writes alone, then reads as
// well, then the figuring too. Read together they show where the time of BM_CreatePayRun500 goes.
BENCHMARK(BM_CreatePayRunFloorBareInserts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreatePayRunFloorBareReadsAndInserts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreatePayRunFloorBareReadsFiguresAndInserts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdatePayrollItem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessPayRun500)->Unit(benchmark::kMillisecond)->Iterations(3);
// Reported in microseconds, since one calculation is far shorter than the other operations here.
BENCHMARK(BM_CalculatePaycheck)->Unit(benchmark::kMicrosecond);
// Each iteration uses up one paycheck, so this count must stay below the number of paychecks in
// the run.
BENCHMARK(BM_VoidPaycheck)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_VoidPayRun500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrevailingWageReportYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TaxLiabilitySummary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkersCompReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewHireReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminateWithFinalRun)->Unit(benchmark::kMillisecond);

// --- the federal returns on the pay-run company: 500 employees and 26 processed runs, with a
// few deposits and payments recorded, each return read in full.
namespace {

db::Database& returns_company() {
  auto& db = records_company();
  {
    // This block holds the lock just for the count and gives it up before the run is made and the
    // payments are recorded.
    auto c = db.lock();
    auto runs = db::query_int64(c, "SELECT COUNT(*) FROM pay_runs WHERE status = 'processed' "
                                   "AND voids_run_id IS NULL");
    require(runs.has_value() && runs->has_value(), "count runs");
    if (**runs >= 26) return db;
  }
  run_once(db, "2026-12-18", true);
  // Four kinds of payment in each of four quarters, 16 payments of 1,000 in all. For q = 2 the
  // payment date is 2026-06-15 and the period runs from 2026-04-01 to 2026-06-28; day 28 exists in
  // every month, so the text is a valid date for any quarter.
  for (const char* type : {"federal_941", "futa_940", "retirement_plan", "health_insurance"})
    for (int q = 1; q <= 4; ++q) {
      models::TaxPayment p;
      p.tax_type = type;
      p.payment_date = fmt::format("2026-{:02}-15", 3 * q);
      p.amount = 1000;
      p.period_start = fmt::format("2026-{:02}-01", 3 * q - 2);
      p.period_end = fmt::format("2026-{:02}-28", 3 * q);
      require(tax_payment_service::record_tax_payment(db, p).has_value(), "payment");
    }
  auto c = db.lock();
  // Semiweekly depositors attach Schedule B to Form 941, the daily record of tax liability, and
  // BM_Form941Quarter checks that one is present.
  require(c.exec("UPDATE company_settings SET federal_depositor_status = 'semiweekly'").has_value(),
          "depositor");
  return db;
}

void BM_Form941Quarter(benchmark::State& state) {
  auto& db = returns_company();
  for (auto _ : state) {
    // Asks for the first quarter, in which all 500 employees were paid, so the employee count can
    // be checked exactly.
    auto f = payroll_form_service::build_form_941_summary(db, 2026, 1);
    require(f.has_value() && f->employee_count == kPaid && f->schedule_b, "941");
  }
}

void BM_Form940Year(benchmark::State& state) {
  auto& db = returns_company();
  for (auto _ : state) {
    auto f = payroll_form_service::build_form_940_summary(db, 2026);
    // A positive tax shows that the summary found taxable wages, so an empty year cannot pass for
    // a fast one.
    require(f.has_value() && f->futa_tax > 0, "940");
  }
}

void BM_WithholdingsOwedYear(benchmark::State& state) {
  auto& db = returns_company();
  for (auto _ : state) {
    // Covers all of 2026, so the owed amounts are worked out over every processed run of the year.
    auto rows = tax_payment_service::compute_withholdings_owed(db, "2026-01-01", "2026-12-31");
    require(rows.has_value() && !rows->empty(), "owed");
  }
}

}  // namespace

BENCHMARK(BM_Form941Quarter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Form940Year)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WithholdingsOwedYear)->Unit(benchmark::kMillisecond);
