/*
 * Takes a pay run from draft through approval to its ledger entry, or deletes it before it is
 * posted. Creation picks the employees, checks the date, writes the run's row, figures and writes
 * a paycheck for each employee from data read for the whole run, and stores the totals last.
 * Approval and processing both go through post_pay_run, the first in a transaction that is undone,
 * so both meet the same refusals. Posting fixes classes and splits on the paychecks before the
 * journal lines are built from them. The remaining functions answer lists, leave and advance
 * questions, and keep a paycheck's splits.
 */
#include "services/payroll/pay_run_service.h"
#include "common/text_cut.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/kept_statement.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/row_read.h"
#include "services/ledger/ledger_service.h"
#include "services/payroll/pay_run_journal.h"
#include "services/payroll/paycheck_service.h"
#include "services/payroll/payroll_loaders.h"
#include "services/payroll/pto_service.h"

namespace velquorn::pay_run_service {

namespace {

using models::Employee;
using models::PayFrequency;
using models::PayRunStatus;

// At 40 hours a week a year has 2080 hours: 2080 / 24 = 86.67 and 2080 / 12 = 173.33. A frequency
// not named here gets 80.
double default_hours(PayFrequency f) {
  switch (f) {
    case PayFrequency::Weekly: return 40;
    case PayFrequency::Semimonthly: return 86.67;
    case PayFrequency::Monthly: return 173.33;
    default: return 80;
  }
}

// True for a date still to come as well, so callers compare the date with the period before
// turning anyone away. An empty text counts as no date.
bool has_left(const Employee& e) { return e.termination_date && !e.termination_date->empty(); }

// MAX over no rows still gives one row, holding null; that null leaves through the last return as
// an empty optional, the same answer as no row.
std::optional<std::string> max_date(db::Database& db, std::string_view sql, std::string_view year) {
  auto c = db.lock();
  auto v = db::query_one(c, sql, [](const db::Statement& st) { return models::rows::opt_text(st, 0); },
                         year);
  if (!v || !*v) return std::nullopt;
  return **v;
}

// Without a list, people who can't be paid are dropped quietly; with a list, the first one who
// can't be paid refuses the whole run, since the caller asked for that person by id.
Result<std::vector<Employee>> choose_employees(db::Database& db, const PayRunRequest& req) {
  std::vector<Employee> chosen;
  if (!req.employee_ids) {
    auto active = payroll_loaders::load_active_employees(db);
    if (!active) return fail(active.error());
    if (active->empty()) return fail(AppError::validation("No active employees found"));
    // Dates are YYYY-MM-DD text, so comparing text compares days. For a period starting
    // 2024-03-01, someone who left on 2024-03-05 stays in and someone who left on 2024-02-28 is
    // dropped. This holds for off-cycle runs too: there, an earlier leaver has to be named by id.
    std::erase_if(*active, [&](const Employee& e) {
      return e.employment_type == models::EmploymentType::Contractor ||
             (has_left(e) && *e.termination_date < req.pay_period_start);
    });
    if (active->empty())
      return fail(AppError::validation(
          "No one to pay: every active employee is set up as a contractor or has left."));
    return active;
  }
  // An empty list is not the same as no list: it is refused instead of paying everyone.
  if (req.employee_ids->empty())
    return fail(AppError::validation("Choose at least one employee to pay."));
  // Repeats are dropped and the first mention keeps its place: {7, 3, 7} becomes {7, 3}. A
  // repeated id would otherwise get two paychecks on the run.
  std::vector<std::int64_t> seen;
  for (const std::int64_t id : *req.employee_ids)
    if (std::find(seen.begin(), seen.end(), id) == seen.end()) seen.push_back(id);
  auto loaded = payroll_loaders::load_employees(db, seen);
  if (!loaded) return fail(loaded.error());
  chosen.reserve(seen.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const AppError inactive = AppError::validation(fmt::format(
        "Employee {} isn't an active employee, so they can't be paid on a run.", seen[i]));
    // The loaded records line up with `seen` by index, and an empty slot means that the id has no
    // employee.
    auto& e = (*loaded)[i];
    if (!e) return fail(inactive);
    const std::string name = e->first_name + " " + e->last_name;
    if (e->employment_type == models::EmploymentType::Contractor)
      return fail(AppError::validation(fmt::format(
          "{} is set up as a contractor. Contractors aren't paid through payroll — no "
          "withholding and no W-2. Pay them as a vendor, and their payments go on a 1099-NEC.",
          unicode::echoed(name))));
    // An inactive employee passes only with a termination date and on an off-cycle run, which is
    // how a last amount owed is paid after someone has left.
    if (!e->is_active && !(has_left(*e) && req.off_cycle)) return fail(inactive);
    // Only employees still marked active reach this on a regular run, as inactive ones were
    // refused just above. It catches a leaver whose record hasn't been made inactive.
    if (!req.off_cycle && has_left(*e) && *e->termination_date < req.pay_period_start)
      return fail(AppError::validation(fmt::format(
          "{} left on {}, before this pay period. Pay anything still owed on an off-cycle run.",
          unicode::echoed(name), unicode::echoed(*e->termination_date))));
    chosen.push_back(std::move(*e));
  }
  return chosen;
}

// The employee's entries of what was read for the whole run; none when it has no entry.
template <class T>
std::span<const T> entries_of(const std::map<std::int64_t, std::vector<T>>& by_employee,
                              std::int64_t employee_id) {
  // The span points into the map's own vector and copies nothing, so it holds only while the map
  // lives and that vector is unchanged.
  const auto found = by_employee.find(employee_id);
  return found == by_employee.end() ? std::span<const T>() : std::span<const T>(found->second);
}

// The 44 placeholders are filled by position from the argument list in insert_paycheck. A new
// column needs its name, its placeholder and its argument at the same place in both; two amounts
// swapped would be stored without an error.
Result<db::KeptStatement> keep_paycheck_insert(db::Connection& c) {
  return db::KeptStatement::keep(c,
      "INSERT INTO payroll_items (pay_run_id, employee_id, regular_hours, overtime_hours, "
      "regular_pay, overtime_pay, gross_pay, federal_tax, state_tax, social_security, medicare, "
      "other_deductions, total_deductions, net_pay, employer_social_security, employer_medicare, "
      "employer_futa, employer_suta, retirement_employee, retirement_employer, health_insurance, "
      "dental_insurance, vision_insurance, hsa_contribution, double_time_hours, double_time_pay, "
      "vacation_hours, vacation_pay, sick_hours, sick_pay, work_state, bonus_pay, "
      "commission_pay, employer_fringe_cost, tips, cash_tips, ss_taxable_wages, "
      "medicare_taxable_wages, reimbursements, advance_amount, advance_repayment, "
      "garnishment_amount, shareholder_health, supplemental_flat) VALUES (?1, ?2, ?3, ?4, ?5, "
      "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, "
      "?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32, ?33, ?34, ?35, ?36, ?37, ?38, ?39, ?40, ?41, ?42, "
      "?43, ?44)");
}

// Writes the paycheck with the run's insert, prepared once for all its paychecks: the statement
// is long, and taking it from the connection's cache for each paycheck copied its text each
// time.
Status insert_paycheck(db::KeptStatement& st, std::int64_t run_id, models::PayrollItem& p) {
  // Checked before the statement runs, so a paycheck with a refused figure writes no row.
  if (auto r = paycheck_service::check_paycheck_figures(p); !r) return r;
  auto id = st.insert(run_id, p.employee_id, p.regular_hours, p.overtime_hours, p.regular_pay,
               p.overtime_pay, p.gross_pay, p.federal_tax, p.state_tax, p.social_security,
               p.medicare, p.other_deductions, p.total_deductions, p.net_pay,
               p.employer_social_security, p.employer_medicare, p.employer_futa, p.employer_suta,
               p.retirement_employee, p.retirement_employer, p.health_insurance,
               p.dental_insurance, p.vision_insurance, p.hsa_contribution, p.double_time_hours,
               p.double_time_pay, p.vacation_hours, p.vacation_pay, p.sick_hours, p.sick_pay,
               p.work_state, p.bonus_pay, p.commission_pay, p.employer_fringe_cost, p.tips,
               p.cash_tips, p.ss_taxable_wages, p.medicare_taxable_wages, p.reimbursements,
               p.advance_amount, p.advance_repayment, p.garnishment_amount, p.shareholder_health,
               static_cast<std::int64_t>(p.supplemental_flat ? 1 : 0));
  if (!id) return fail(std::move(id.error()));
  // add_paycheck needs this id straight after the insert to tie the local tax lines to their
  // paycheck.
  p.id = *id;
  p.pay_run_id = run_id;
  return {};
}

// A status other than Approved stamps processed_at, so this fits just the two statuses it is
// called with, Approved and Processed.
Status set_pay_run_status(db::Database& db, std::int64_t run_id, PayRunStatus status) {
  auto c = db.lock();
  // The stamp is one of two fixed column names, never outside text.
  const std::string stamp = status == PayRunStatus::Approved ? "approved_at" : "processed_at";
  return db::execute(c,
                     "UPDATE pay_runs SET status = ?1, updated_at = datetime('now'), " + stamp +
                         " = datetime('now') WHERE id = ?2",
                     std::string(models::as_str(status)), run_id);
}

Status run_statement(db::Database& db, std::string_view sql, std::int64_t run_id) {
  auto c = db.lock();
  return db::execute(c, sql, run_id);
}

// Pay runs go in date order within a year, after any prior payroll's opening balances.
Status check_run_date(db::Database& db, const PayRunRequest& req, const std::string& year) {
  // Only processed runs hold a date back; drafts and approved runs don't. The test is strict, so
  // with a latest run of 2024-06-14 another on that day passes and one on 2024-06-13 is refused.
  // An earlier year is compared only with its own runs.
  if (auto latest = max_date(db,
                             "SELECT MAX(pay_date) FROM pay_runs WHERE status = 'processed' AND "
                             "substr(pay_date, 1, 4) = ?1",
                             year);
      latest && req.pay_date < *latest)
    return fail(AppError::validation(fmt::format(
        "Pay runs must be entered in chronological order: a processed run dated {} already "
        "exists this year. To back-enter earlier payroll (e.g. history from a previous system), "
        "enter it oldest-first before processing later runs.",
        unicode::echoed(*latest))));
  // Here the same day is refused too, since the opening balances already include it: with balances
  // through 2024-06-30 the first date accepted is 2024-07-01.
  if (auto as_of = max_date(db,
                            "SELECT MAX(as_of) FROM prior_payroll WHERE substr(as_of, 1, 4) = ?1",
                            year);
      as_of && req.pay_date <= *as_of)
    return fail(AppError::validation(fmt::format(
        "Prior-payroll opening balances cover wages through {}. New pay runs must be dated "
        "after that date, or year-to-date wages would be double-counted.",
        unicode::echoed(*as_of))));
  return {};
}

}  // namespace

namespace {

// Sorted by reference: the records are large, and a run has hundreds of them.
std::vector<const Employee*> by_name(const std::vector<Employee>& employees) {
  std::vector<const Employee*> out;
  out.reserve(employees.size());
  // The pointers lead into `employees`, so that vector must outlive the result and must not grow
  // or be reordered meanwhile.
  for (const Employee& e : employees) out.push_back(&e);
  // A stable sort, so people with the same first and last name keep the order in which they were
  // chosen.
  std::stable_sort(out.begin(), out.end(), [](const Employee* a, const Employee* b) {
    if (a->last_name != b->last_name) return a->last_name < b->last_name;
    return a->first_name < b->first_name;
  });
  return out;
}

// The run's own row: a draft with no totals yet.
Result<PayRun> insert_draft_run(db::Connection& c, const PayRunRequest& req, std::string number) {
  PayRun run;
  run.pay_run_number = std::move(number);
  run.pay_period_start = req.pay_period_start;
  run.pay_period_end = req.pay_period_end;
  run.pay_date = req.pay_date;
  run.status = PayRunStatus::Draft;
  run.run_type = req.off_cycle ? "off_cycle" : "regular";
  // The totals go in as zero because the paychecks need this row's id before they can be written;
  // create_pay_run_with_items stores the real sums at the end.
  auto inserted = db::insert(
      c,
      "INSERT INTO pay_runs (pay_run_number, pay_period_start, pay_period_end, pay_date, "
      "status, total_gross_pay, total_deductions, total_net_pay, total_employer_taxes, "
      "run_type) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      run.pay_run_number, run.pay_period_start, run.pay_period_end, run.pay_date,
      std::string("draft"), 0.0, 0.0, 0.0, 0.0, run.run_type);
  if (!inserted) return fail(inserted.error());
  run.id = *inserted;
  return run;
}

// What the paychecks read, read once for the whole run rather than once per employee: the
// year's wages, the local taxes and the garnishment orders of everyone paid. The tax tables and
// rates are read into the run's lookups by the first paycheck that needs them.
struct RunReads {
  // Holds whoever the year's query returned, not just the people on this run. Someone without an
  // entry has no wages yet this year, and add_paycheck gives them zeros.
  std::map<std::int64_t, paycheck_service::YtdWages> ytd_of;
  std::map<std::int64_t, std::vector<paycheck_service::LocalTaxTerms>> local_taxes_of;
  std::map<std::int64_t, std::vector<models::Garnishment>> orders_of;
  // Filled while paychecks are being figured, which is why add_paycheck takes the whole struct by
  // non-const reference.
  paycheck_service::PaycheckLookups lookups;
};

Result<RunReads> read_for_run(db::Database& db, const std::string& year,
                              std::span<const Employee* const> employees) {
  std::vector<std::int64_t> ids;
  ids.reserve(employees.size());
  // A record without an id becomes 0 here, and add_paycheck uses the same 0 for its lookups, so
  // the two agree.
  for (const Employee* e : employees) ids.push_back(e->id.value_or(0));
  RunReads reads;
  auto ytd_of = paycheck_service::query_ytd_wages_of_year(db, year);
  if (!ytd_of) return fail(ytd_of.error());
  reads.ytd_of = std::move(*ytd_of);
  auto local_taxes_of = paycheck_service::load_local_tax_terms_of(db, ids);
  if (!local_taxes_of) return fail(local_taxes_of.error());
  reads.local_taxes_of = std::move(*local_taxes_of);
  auto orders_of = paycheck_service::load_garnishments_of(db, ids);
  if (!orders_of) return fail(orders_of.error());
  reads.orders_of = std::move(*orders_of);
  return reads;
}

// Figures one employee's paycheck and writes it with the run's insert; adds it to the run and
// its totals, and its local taxes to `local_taxes` (written together once every paycheck is).
Status add_paycheck(db::Database& db, db::KeptStatement& insert,
                    const PayRunRequest& req, std::int32_t tax_year, const Employee& e,
                    RunReads& reads, PayRun& run,
                    std::vector<paycheck_service::PaycheckLocalTax>& local_taxes) {
  const std::int64_t eid = e.id.value_or(0);
  const auto found_ytd = reads.ytd_of.find(eid);
  const paycheck_service::YtdWages ytd =
      found_ytd == reads.ytd_of.end() ? paycheck_service::YtdWages{} : found_ytd->second;
  models::PayrollInput input;
  // A regular run starts from the full hours of the pay period; an off-cycle run starts from none,
  // so it doesn't pay the period a second time.
  input.regular_hours = req.off_cycle ? 0 : default_hours(e.pay_frequency);
  input.ytd_gross_wages = ytd.gross;
  input.ytd_fica_wages = ytd.medicare;
  input.off_cycle = req.off_cycle;
  auto item =
      paycheck_service::calculate_paycheck(db, e, input, tax_year, req.pay_date, reads.lookups);
  if (!item) return fail(item.error());
  // The local taxes and garnishments are in the paycheck's figures before it is written, so
  // that it is written once.
  auto local = paycheck_service::figure_local_taxes(db, entries_of(reads.local_taxes_of, eid),
                                                    item->gross_pay, ytd.gross, reads.lookups);
  if (!local) return fail(local.error());
  const double employee_local = local->totals.employee;
  // Has to come before the garnishments, which are worked out on the paycheck with the employee's
  // local taxes already among its deductions. The employer's share is no deduction and goes into
  // the run's employer taxes below.
  if (employee_local > 0) item->total_deductions += employee_local;
  paycheck_service::apply_garnishments(entries_of(reads.orders_of, eid), e, *item, employee_local,
                                       0, 0);
  if (auto r = insert_paycheck(insert, *run.id, *item); !r) return r;
  // Possible only after the insert, which gives the paycheck its id.
  for (const auto& line : local->lines) local_taxes.push_back({*item->id, line});
  // Summed before the paycheck is moved into the run; `item` must not be read after that move.
  run.total_gross_pay += item->gross_pay;
  run.total_deductions += item->total_deductions;
  run.total_net_pay += item->net_pay;
  // The employer's local taxes are added from `local`, as they are not among the paycheck's own
  // employer figures.
  run.total_employer_taxes += local->totals.employer + item->employer_social_security +
                              item->employer_medicare + item->employer_futa + item->employer_suta;
  run.items.push_back(std::move(*item));
  return {};
}

}  // namespace

// Opens no transaction of its own: a failure partway leaves the rows written so far to the
// caller's transaction, which create_pay_run_transaction supplies.
Result<PayRun> create_pay_run_with_items(db::Database& db, const PayRunRequest& req) {
  // The length is tested first so that index 4 exists. "2024-06-14" passes; "06/14/2024" is
  // refused because its fifth character is a digit. The year taken from this text then picks the
  // tax year and the runs to compare with.
  if (req.pay_date.size() < 10 || req.pay_date[4] != '-')
    return fail(AppError::validation("Pay date must be in YYYY-MM-DD format"));
  const std::string year = paycheck_service::year_text_of(req.pay_date);
  const std::int32_t tax_year = paycheck_service::tax_year_of(year);
  auto employees = choose_employees(db, req);
  if (!employees) return fail(employees.error());
  // Points into `employees`, which therefore has to stay alive and unchanged to the end of this
  // function.
  const std::vector<const Employee*> paid = by_name(*employees);
  // The last refusal that depends only on the request; it comes before the first write.
  if (auto r = check_run_date(db, req, year); !r) return fail(r.error());

  auto c = db.lock();
  // A number that repeats an earlier run's is drawn again: the row is the first thing the run
  // writes, so a refused try leaves nothing behind.
  auto run = ledger_service::write_numbered("PR-", "pay run number", [&](std::string number) {
    return insert_draft_run(c, req, std::move(number));
  });
  if (!run) return fail(run.error());
  // Read before any paycheck of this run is written, so the year-to-date wages don't include the
  // run itself.
  auto reads = read_for_run(db, year, paid);
  if (!reads) return fail(reads.error());
  std::vector<paycheck_service::PaycheckLocalTax> local_taxes;
  run->items.reserve(paid.size());
  auto insert = keep_paycheck_insert(c);
  if (!insert) return fail(insert.error());
  for (const Employee* e : paid)
    if (auto r = add_paycheck(db, *insert, req, tax_year, *e, *reads, *run, local_taxes); !r)
      return fail(r.error());
  if (auto r = paycheck_service::write_local_taxes(c, local_taxes); !r) return fail(r.error());
  // These are the sums add_paycheck built up in memory, so the stored row and the returned run
  // carry the same totals.
  if (auto r = db::execute(
          c,
          "UPDATE pay_runs SET total_gross_pay = ?1, total_deductions = ?2, total_net_pay = ?3, "
          "total_employer_taxes = ?4, updated_at = datetime('now') WHERE id = ?5",
          run->total_gross_pay, run->total_deductions, run->total_net_pay,
          run->total_employer_taxes, *run->id);
      !r)
    return fail(r.error());
  return run;
}

Result<PayRun> create_pay_run_transaction(db::Database& db, const PayRunRequest& request) {
  // The callback can answer only a Status, so the run travels out through this variable. It starts
  // as a failure, which is replaced once the callback runs.
  Result<PayRun> out = fail(AppError::other("not run"));
  auto done = db::in_transaction(db, [&](db::Connection&) -> Status {
    out = create_pay_run_with_items(db, request);
    // Passing the failure on is what makes the transaction undo the rows already written.
    if (!out) return fail(out.error());
    return {};
  });
  // Tested before `out` is returned: if the commit fails, `out` still holds a run that was not
  // stored.
  if (!done) return fail(done.error());
  return out;
}

Status approve_draft_pay_run(db::Database& db, std::int64_t run_id) {
  auto run = payroll_loaders::load_pay_run_with_items(db, run_id);
  if (!run) return fail(run.error());
  if (run->status != PayRunStatus::Draft)
    return fail(AppError::business_rule("Pay run must be in draft status to approve"));
  // Approval promises that the run can be processed: the run is posted as processing will post
  // it, in a transaction that is then undone, and any refusal of that posting refuses approval.
  auto c = db.lock();
  {
    // The inner block ends the trial before the status is set; otherwise the approval would be
    // undone with the trial. An early return ends it the same way. The trial even marks the run
    // processed, and that goes too.
    auto trial = db::Transaction::begin(c);
    if (!trial) return fail(trial.error());
    if (auto r = post_pay_run(db, run_id); !r) return r;
  }
  return set_pay_run_status(db, run_id, PayRunStatus::Approved);
}

Status process_approved_pay_run(db::Database& db, std::int64_t run_id) {
  // This first test refuses the plain cases without opening a transaction.
  auto run = payroll_loaders::load_pay_run_with_items(db, run_id);
  if (!run) return fail(run.error());
  if (run->status != PayRunStatus::Approved)
    return fail(AppError::business_rule("Pay run must be approved before processing"));
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    // Tested again under the lock: a second call that passed the test above while the first
    // was posting finds the run processed here.
    auto status = db::found_or(
        db::query_one(
            c, "SELECT status FROM pay_runs WHERE id = ?1",
            [](const db::Statement& st) { return models::rows::text_or(st, 0, "draft"); }, run_id),
        AppError::not_found(fmt::format("Pay run {} not found", run_id)));
    if (!status) return fail(status.error());
    if (*status != "approved")
      return fail(AppError::business_rule("Pay run must be approved before processing"));
    // The splits, the ledger entry, the leave and the status are kept together or not at all,
    // since post_pay_run leaves the transaction to this function.
    return post_pay_run(db, run_id);
  });
}

// Neither tests the run's status nor opens a transaction: both callers do that first. Without an
// open transaction, a refusal halfway would leave stamped paychecks, or a ledger entry, beside a
// run that isn't processed.
Status post_pay_run(db::Database& db, std::int64_t run_id) {
  // Copies each employee's present class onto the paycheck, so a later change of the employee's
  // class doesn't alter what this run was posted to.
  if (auto r = run_statement(db,
                             "UPDATE payroll_items SET class_id = (SELECT class_id FROM "
                             "employees e WHERE e.id = payroll_items.employee_id) WHERE "
                             "pay_run_id = ?1",
                             run_id);
      !r)
    return r;
  // A version above 1 makes the journal read the classes stored on the paychecks, and one above 2
  // makes it read their splits. It has to be set before the run is loaded below, because the
  // journal takes the version from the loaded run.
  if (auto r = run_statement(db, "UPDATE pay_runs SET posting_version = 3 WHERE id = ?1", run_id);
      !r)
    return r;
  // Fills in the employee's wage account only where a split names none. If the employee has none
  // either, it stays null and the journal charges the wages to the run's general wages account.
  if (auto r = run_statement(
          db,
          "UPDATE payroll_item_splits SET account_id = (SELECT e.wage_account_id FROM "
          "payroll_items i JOIN employees e ON e.id = i.employee_id WHERE i.id = "
          "payroll_item_splits.payroll_item_id) WHERE account_id IS NULL AND payroll_item_id IN "
          "(SELECT id FROM payroll_items WHERE pay_run_id = ?1)",
          run_id);
      !r)
    return r;
  // A paycheck without splits gets one, holding the employee's class, wage account and all its
  // hours: 80 regular, 4 overtime and 8 sick hours give 92. A bonus alone gives 0 hours, which the
  // journal weighs as 1 so that the amount is still charged. Paychecks that have splits are left
  // alone, so repeating this adds nothing.
  if (auto r = run_statement(
          db,
          "INSERT INTO payroll_item_splits (payroll_item_id, class_id, account_id, hours, "
          "sort_order) SELECT i.id, e.class_id, e.wage_account_id, COALESCE(i.regular_hours, 0) "
          "+ COALESCE(i.overtime_hours, 0) + COALESCE(i.double_time_hours, 0) + "
          "COALESCE(i.vacation_hours, 0) + COALESCE(i.sick_hours, 0), 0 FROM payroll_items i "
          "JOIN employees e ON e.id = i.employee_id WHERE i.pay_run_id = ?1 AND NOT EXISTS "
          "(SELECT 1 FROM payroll_item_splits s WHERE s.payroll_item_id = i.id)",
          run_id);
      !r)
    return r;
  // Loaded after the updates above, so that it carries the stored classes and the posting version.
  auto run = payroll_loaders::load_pay_run_with_items(db, run_id);
  if (!run) return fail(run.error());
  std::vector<const models::PayrollItem*> items;
  // Pointers into run->items, which must not change before the lines are built.
  for (const auto& item : run->items) items.push_back(&item);
  auto lines = pay_run_journal::build_pay_run_journal_lines(db, *run, items);
  if (!lines) return fail(lines.error());
  models::JournalEntry entry;
  entry.entry_date = run->pay_date;
  entry.description = fmt::format("Payroll - Pay Run {} ({} to {})", run->pay_run_number,
                                  run->pay_period_start, run->pay_period_end);
  entry.source_type = "payroll";
  // The source fields lead from the ledger entry back to the run; journal_entry_id, set below,
  // leads the other way.
  entry.source_id = run_id;
  entry.is_posted = true;
  entry.lines = std::move(*lines);
  auto entry_id = ledger_service::post(db, std::move(entry), ledger_service::kDocumentEntry);
  if (!entry_id) return fail(entry_id.error());
  {
    auto c = db.lock();
    if (auto r = db::execute(
            c,
            "UPDATE pay_runs SET journal_entry_id = ?1, updated_at = datetime('now') WHERE id = ?2",
            *entry_id, run_id);
        !r)
      return r;
  }
  if (auto r = accrue_pay_run_leave(db, *run); !r) return r;
  // Set last, so a run reads as processed only once its entry and leave are recorded.
  return set_pay_run_status(db, run_id, PayRunStatus::Processed);
}

// The prefix picks the span: "2024" looks through a year, "2024-06" through a month. An accrual
// whose run has a vacation reversal for the same employee doesn't count, so the leave can be
// granted again after that. An accrual without a run id matches no reversal and keeps counting.
Result<bool> vacation_accrual_exists(db::Database& db, std::int64_t employee_id,
                                     std::string_view date_prefix) {
  auto c = db.lock();
  auto found = db::query_int64(
      c,
      "SELECT 1 FROM pto_ledger WHERE employee_id = ?1 AND leave_type = 'vacation' AND kind = "
      "'accrual' AND entry_date LIKE ?2 || '%' AND NOT EXISTS (SELECT 1 FROM pto_ledger r WHERE "
      "r.kind = 'reversal' AND r.pay_run_id = pto_ledger.pay_run_id AND r.employee_id = "
      "pto_ledger.employee_id AND r.leave_type = 'vacation') LIMIT 1",
      employee_id, date_prefix);
  if (!found) return fail(found.error());
  return found->has_value();
}

Status accrue_pay_run_leave(db::Database& db, const PayRun& run) {
  const std::int64_t run_id = run.id.value_or(0);
  const std::string_view note = run.pay_run_number;
  for (const auto& item : run.items) {
    auto e = payroll_loaders::load_employee(db, item.employee_id);
    if (!e) return fail(e.error());
    double accrual = 0;
    // An off-cycle run grants no leave, but the vacation and sick hours on it are still taken off
    // below.
    if (run.run_type != "off_cycle" && e->pto_accrual_rate > 0) {
      const std::string& period = e->pto_accrual_period;
      if (period == "annually" || period == "monthly") {
        // The first 4 characters of 2024-06-14 are its year and the first 7 its year and month.
        // The first run in that span grants the whole rate and later ones grant 0.
        auto exists = vacation_accrual_exists(
            db, item.employee_id,
            std::string_view(run.pay_date).substr(0, period == "annually" ? 4 : 7));
        if (!exists) return fail(exists.error());
        accrual = *exists ? 0 : e->pto_accrual_rate;
      } else if (period == "per_hour_worked") {
        // Only hours worked count, not vacation or sick hours: a rate of 0.05 with 80 regular and
        // 4 overtime hours grants 4.2.
        accrual = e->pto_accrual_rate *
                  (item.regular_hours + item.overtime_hours + item.double_time_hours);
      } else {
        // Any other period text grants the full rate on each run.
        accrual = e->pto_accrual_rate;
      }
    }
    // Read before this run's own entries are written, so vacation taken on this run doesn't make
    // room under the cap until the next one.
    auto balance = pto_service::read_leave_balance(db, item.employee_id, "vacation");
    if (!balance) return fail(balance.error());
    // A maximum of 0 or less means no cap. With a maximum of 120 and a balance of 116, an accrual
    // of 8 is cut to 4; at a balance of 125 the room would be -5, and the inner max turns that
    // into 0 so the accrual can't take leave away.
    if (e->pto_max_accrual > 0)
      accrual = std::min(accrual, std::max(e->pto_max_accrual - *balance, 0.0));
    // Used hours go in negated, so the ledger's hours can simply be added up to a balance.
    const struct {
      const char* leave;
      const char* kind;
      double hours;
    } moves[] = {{"vacation", "accrual", accrual},
                 {"vacation", "used", -item.vacation_hours},
                 {"sick", "used", -item.sick_hours}};
    for (const auto& m : moves) {
      auto r = pto_service::insert_pto_entry(db, item.employee_id, run_id, run.pay_date, m.leave,
                                             m.kind, m.hours, note);
      if (!r) return fail(r.error());
    }
  }
  return {};
}

Status delete_pay_run(db::Database& db, std::int64_t run_id) {
  auto run = payroll_loaders::load_pay_run_with_items(db, run_id);
  if (!run) return fail(run.error());
  // Draft and approved runs pass: approval undoes its trial posting, so neither has an entry in
  // the ledger.
  if (run->status == PayRunStatus::Processed || run->status == PayRunStatus::Void)
    return fail(AppError::other(
        run->status == PayRunStatus::Processed
            ? "Cannot delete a processed pay run. It has already been recorded in the ledger."
            : "Cannot delete a voided pay run. It has already been recorded in the ledger."));
  return run_statement(db, "DELETE FROM pay_runs WHERE id = ?1", run_id);
}

Result<std::vector<models::PayRunListRow>> query_pay_runs(db::Database& db,
                                                          const models::PayRunFilter& f) {
  db::ParamQuery q;
  // Runs made to void another run are left out by voids_run_id; a run that was itself voided stays
  // in the list with its status.
  q.sql =
      "SELECT pr.id, pr.pay_run_number, pr.pay_period_start, pr.pay_period_end,\n"
      "       pr.pay_date, pr.status, pr.total_gross_pay, pr.total_net_pay,\n"
      "       (SELECT COUNT(*) FROM payroll_items WHERE pay_run_id = pr.id) as employee_count\n"
      "       FROM pay_runs pr WHERE pr.voids_run_id IS NULL";
  // Each filter adds its condition together with its value, so text and values stay in step
  // whichever filters are given. Both date limits include their own day.
  if (f.status) q.add(" AND pr.status = ?", *f.status);
  if (f.date_from) q.add(" AND pr.pay_date >= ?", *f.date_from);
  if (f.date_to) q.add(" AND pr.pay_date <= ?", *f.date_to);
  // The id breaks ties between runs of the same date, so the order is fixed and a run can't show
  // up on two pages. Paging is added after this, as SQL wants it behind the ordering.
  q.sql += " ORDER BY pr.pay_date DESC, pr.id DESC";
  q.paging(f.page, f.per_page);
  auto c = db.lock();
  return db::query_all(c, q, models::map_row<models::PayRunListRow>);
}

// What the employee still owes: 500 advanced and 150 repaid leave 350. Every run that isn't void
// counts, drafts included, so an advance on an unprocessed run is already in the balance. No
// paychecks gives 0.
double advance_balance(db::Database& db, std::int64_t employee_id) {
  auto c = db.lock();
  auto v = db::query_one(
      c,
      "SELECT COALESCE(SUM(pi.advance_amount - pi.advance_repayment), 0)\n"
      "FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id\n"
      "WHERE pi.employee_id = ?1 AND pr.status != 'void'",
      [](const db::Statement& st) { return models::rows::amount(st, 0); }, employee_id);
  if (!v || !*v) return 0;
  return money::round_cents(**v);
}

// Gives the hours as stored, unlike load_posting_splits, which replaces hours that add up to
// nothing with equal weights.
Result<std::vector<models::PayrollItemSplit>> load_payroll_item_splits(db::Database& db,
                                                                       std::int64_t item_id) {
  auto c = db.lock();
  return db::query_all(
      c,
      "SELECT class_id, account_id, hours FROM payroll_item_splits WHERE payroll_item_id = ?1 "
      "ORDER BY sort_order, id",
      [](const db::Statement& row) -> Result<models::PayrollItemSplit> {
        using namespace models::rows;
        models::PayrollItemSplit s;
        VQ_READ(s.class_id, opt_int64(row, "class_id"));
        VQ_READ(s.account_id, opt_int64(row, "account_id"));
        VQ_READ(s.hours, amount(row, "hours"));
        return s;
      },
      item_id);
}

Result<std::vector<models::PayrollItemSplit>> replace_payroll_item_splits(
    db::Database& db, std::int64_t item_id, const std::vector<models::PayrollItemSplit>& splits) {
  {
    auto c = db.lock();
    // The join finds the status only through a run, so an unknown paycheck id ends as not found.
    // Draft and approved runs both pass the test that follows.
    auto status = db::found_or(
        db::query_one(
            c,
            "SELECT r.status FROM payroll_items i JOIN pay_runs r ON r.id = i.pay_run_id "
            "WHERE i.id = ?1",
            [](const db::Statement& st) { return models::rows::text_or(st, 0, "draft"); }, item_id),
        AppError::not_found("That paycheck isn't on a pay run."));
    if (!status) return fail(status.error());
    if (*status == "processed" || *status == "void")
      return fail(AppError::business_rule(
          "This pay run has been processed: its checks have posted where they were charged."));
  }
  // All splits are tested before the old ones are deleted, so a refused list leaves the stored
  // splits as they were.
  for (const auto& s : splits) {
    if (s.hours < 0) return fail(AppError::validation("Hours on a split can't be negative."));
    if (auto r = money::check_hours(s.hours, "Hours on a split"); !r) return fail(r.error());
  }
  auto written = db::in_transaction(db, [&](db::Connection& c) -> Status {
    if (auto r =
            db::execute(c, "DELETE FROM payroll_item_splits WHERE payroll_item_id = ?1", item_id);
        !r)
      return r;
    std::int64_t order = 0;
    for (const auto& s : splits) {
      // Splits without hours are left out. If none is left, the paycheck ends up with no splits,
      // and post_pay_run later gives it one from the employee's record.
      if (!(s.hours > 0)) continue;
      // `order` advances only for the splits written, so the numbers have no gaps: hours of 4, 0
      // and 3.5 are stored as 0 for the 4 and 1 for the 3.5.
      if (auto r = db::execute(
              c,
              "INSERT INTO payroll_item_splits (payroll_item_id, class_id, account_id, hours, "
              "sort_order) VALUES (?1, ?2, ?3, ?4, ?5)",
              item_id, s.class_id, s.account_id, money::round_cents(s.hours), order++);
          !r)
        return r;
    }
    return {};
  });
  if (!written) return fail(written.error());
  // Read back so that the caller gets the rounded hours and the splits that were kept, not the
  // list it sent.
  return load_payroll_item_splits(db, item_id);
}

}  // namespace velquorn::pay_run_service
