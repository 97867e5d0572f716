/*
 * Turns processed pay runs, recorded deposits and the company settings into filled federal return
 * records, and stores the hand-entered quarterly adjustments. A quarterly return starts from the
 * tax liability summary, gets its common lines from fill_return_lines, adds the stored
 * adjustments, and only then squares deposits, months and Schedule B with the adjusted total. The
 * annual builders start from the same summary's year totals. Helpers that take a Connection work
 * under their caller's lock, while functions that take the Database lock it themselves, so the
 * builders keep each lock in a short block and release it before calling them. Pay dates are text,
 * and most queries pick a period by comparing strings, both ends included.
 */
#include "services/payroll/payroll_form_service.h"

#include <cmath>

#include <fmt/format.h>

#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/company/company_settings.h"
#include "models/purchases/form_1099.h"
#include "models/row_read.h"
#include "services/company/company_settings_service.h"
#include "services/payroll/tax_liability_service.h"
#include "services/purchases/vendor_1099_service.h"

namespace velquorn::payroll_form_service {

using money::round_cents;
namespace rows = models::rows;

namespace {

// A paycheck's share of the federal deposit: income tax withheld and both halves of Social
// Security and Medicare.
constexpr const char* kLiabilitySum =
    "COALESCE(SUM(pi.federal_tax + pi.social_security + pi.employer_social_security "
    "+ pi.medicare + pi.employer_medicare), 0)";

// An employee with six paychecks in the period counts once, because the count is over distinct
// employee ids. Runs in a status other than 'processed' contribute nobody.
Result<std::int64_t> count_paid_employees(db::Connection& c, std::string_view start,
                                          std::string_view end) {
  return db::one_row(db::query_int64(
      c,
      "SELECT COUNT(DISTINCT pi.employee_id) "
      "FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id "
      "WHERE pr.pay_date >= ?1 AND pr.pay_date <= ?2 AND pr.status = 'processed'",
      start, end));
}

// The sum comes back unrounded, so callers round it to cents. COALESCE turns the NULL that SUM
// gives over no rows into 0, so a period without paychecks reads as no liability rather than as a
// missing figure.
Result<double> federal_liability(db::Connection& c, std::string_view start, std::string_view end) {
  return db::one_row(db::query_one(
      c,
      fmt::format("SELECT {} FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id "
                  "WHERE pr.status = 'processed' AND pr.pay_date >= ?1 AND pr.pay_date <= ?2",
                  kLiabilitySum),
      [](const db::Statement& st) { return rows::amount(st, 0); }, start, end));
}

// The employees paid and the deposits of one tax type in a period, read under one lock.
struct PeriodCounts {
  std::int64_t employees = 0;
  double deposits = 0;
};
// The tax type narrows only the deposits; the head count comes from the paychecks whatever the
// type. Both helpers get the same locked connection, so no payment or run can be recorded through
// this lock between the two reads.
Result<PeriodCounts> period_counts(db::Database& db, std::string_view tax_type,
                                   std::string_view start, std::string_view end) {
  auto c = db.lock();
  auto employees = count_paid_employees(c, start, end);
  if (!employees) return fail(std::move(employees.error()));
  auto deposits = tax_liability_service::tax_payments_in_period(c, tax_type, start, end);
  if (!deposits) return fail(std::move(deposits.error()));
  return PeriodCounts{*employees, *deposits};
}

// Lines 1 to 7 and 13 to 15 of a period, shared by the quarter and the year.
void fill_return_lines(models::Form941Data& f, const models::TaxLiabilityPeriod& p,
                       const models::CompanySettings& settings) {
  f.company_name = settings.company_name;
  f.ein = settings.tax_id.value_or("");
  f.depositor_status = settings.federal_depositor_status;
  // Pre-tax retirement and section 125 amounts come off gross wages, and the result stops at 0:
  // 10,000 gross less 600 and 400 gives 9,000, while deductions larger than the gross give 0
  // instead of a negative line.
  f.wages = std::max(p.total_gross_wages - p.pretax_retirement - p.sec125, 0.0);
  f.federal_income_tax = p.employee_federal_tax;
  // The cast assigns only the SsMedicareLines base part of the record, so the name, wages and
  // income tax set above keep their values. It has to come before the next line, which adds
  // total_ss_medicare to the income tax.
  static_cast<models::SsMedicareLines&>(f) = tax_liability_service::compute_ss_medicare_lines(p);
  f.total_taxes_before = round_cents(f.federal_income_tax + f.total_ss_medicare);
}

// At most one of the two results is above 0. A total of 1,200 with 1,000 paid gives 200 due and no
// overpayment; 1,000 with 1,200 paid gives the reverse; equal amounts give 0 for both.
void settle(double total, double paid, double& balance_due, double& overpayment) {
  balance_due = total - paid > 0 ? total - paid : 0;
  overpayment = paid - total > 0 ? paid - total : 0;
}

// Two digits of a date text at `at`, or -1.
int two_digits(std::string_view date, std::size_t at) {
  // In "2024-05-17" offset 5 gives 5 and offset 8 gives 17. A text too short for both digits gives
  // -1 before either is read, so a caller can pass a malformed date.
  if (date.size() < at + 2) return -1;
  const char a = date[at], b = date[at + 1];
  // Without this check a character such as '-' would go into the arithmetic below and come out as
  // a plausible number.
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

// Gives no note unless some prior payroll has its as-of date inside the quarter. If one does, the
// wording depends on whether a processed run also falls in the quarter: with none the previous
// system covers it all, otherwise the quarter is split between the two systems.
Result<std::optional<std::string>> quarter_prior_payroll_note(db::Connection& c, std::int32_t year,
                                                              std::int32_t quarter,
                                                              const std::string& first,
                                                              const std::string& last) {
  auto as_of = db::one_row(db::query_one(
      c, "SELECT MAX(as_of) FROM prior_payroll WHERE as_of >= ?1 AND as_of <= ?2",
      [](const db::Statement& st) { return rows::opt_text(st, 0); }, first, last));
  if (!as_of) return fail(std::move(as_of.error()));
  // MAX over no rows still returns one row holding NULL, so a quarter without prior payroll
  // arrives here as an empty optional and not as a missing row.
  if (!*as_of) return std::optional<std::string>{};
  const std::string& through = **as_of;
  auto runs = db::one_row(db::query_int64(c,
                                          "SELECT COUNT(*) FROM pay_runs WHERE status = 'processed' "
                                          "AND pay_date >= ?1 AND pay_date <= ?2",
                                          first, last));
  if (!runs) return fail(std::move(runs.error()));
  const std::int64_t processed = *runs;
  // The first full quarter is the one after the transition, rolling over at year end: a transition
  // in Q3 2024 names Q4 2024, one in Q4 2024 names Q1 2025.
  const std::int32_t next_quarter = quarter >= 4 ? 1 : quarter + 1;
  const std::int32_t next_year = quarter >= 4 ? year + 1 : year;
  if (processed == 0)
    return fmt::format(
        "Your previous payroll system covers this entire quarter (its last pay date was {}, and "
        "no payroll has been processed in Velquorn this quarter). File this quarter's Form 941 "
        "from the previous system and disregard this form. Q{} {} is the first quarter this "
        "app's 941 covers in full.",
        through, next_quarter, next_year);
  // The placeholders are numbered because the as-of date {0} appears twice; changing the argument
  // order below changes which date or quarter the text names.
  return fmt::format(
      "This quarter is split across two systems: your previous system paid wages through {0}, "
      "and Velquorn processed payroll after that. A quarter's Form 941 must report ALL wages "
      "paid under this EIN, so neither system's form is complete on its own \u2014 for this one "
      "transition quarter, add the previous system's figures for {1} through {0} to each line "
      "(and its deposits and monthly liabilities) before filing; your accountant can combine "
      "the two registers. Q{2} {3} is the first quarter this app's 941 covers in full.",
      through, first, next_quarter, next_year);
}

}  // namespace

// The closing days can be constants because no quarter ends in February. The default branch also
// takes 0 and negative quarters, so a caller that must refuse those has to check first, as
// build_form_941_summary does.
std::pair<std::string, std::string> quarter_date_range(std::int32_t year, std::int32_t quarter) {
  switch (quarter) {
    case 1: return {fmt::format("{}-01-01", year), fmt::format("{}-03-31", year)};
    case 2: return {fmt::format("{}-04-01", year), fmt::format("{}-06-30", year)};
    case 3: return {fmt::format("{}-07-01", year), fmt::format("{}-09-30", year)};
    default: return {fmt::format("{}-10-01", year), fmt::format("{}-12-31", year)};
  }
}

Result<models::Form941Data> build_form_941_summary(db::Database& db, std::int32_t year,
                                                   std::int32_t quarter) {
  if (quarter < 1 || quarter > 4) return fail(AppError::validation("Quarter must be 1\u20134"));
  const auto [first, last] = quarter_date_range(year, quarter);
  auto summary = tax_liability_service::compute_tax_liability_summary(db, year);
  if (!summary) return fail(summary.error());
  // Guards the index below: the quarters are held from position 0, so quarter 3 reads entry 2 and
  // needs at least three entries.
  if (summary->quarters.size() < static_cast<std::size_t>(quarter))
    return fail(AppError::not_found("Quarter not found"));
  const auto& period = summary->quarters[static_cast<std::size_t>(quarter - 1)];
  auto settings = company_settings_service::load_company_settings(db);
  if (!settings) return fail(settings.error());

  models::Form941Data f;
  f.year = year;
  f.quarter = quarter;
  auto counts = period_counts(db, "federal_941", first, last);
  if (!counts) return fail(std::move(counts.error()));
  f.employee_count = counts->employees;
  f.total_deposits = counts->deposits;
  fill_return_lines(f, period, *settings);
  auto adjustments = load_941_adjustments(db, year, quarter);
  if (!adjustments) return fail(adjustments.error());
  f.sick_pay_adjustment = adjustments->sick_pay;
  f.tips_gtl_adjustment = adjustments->tips_gtl;
  f.adjustment_note = adjustments->note;
  // Everything below is measured against this adjusted total, so the adjustments must be loaded
  // first. For example, 5,000.00 before adjustments with sick pay of -120.50 and nothing else
  // gives 4,879.50.
  f.total_taxes_after = round_cents(f.total_taxes_before + f.fractions_adjustment +
                                    f.sick_pay_adjustment + f.tips_gtl_adjustment);
  settle(f.total_taxes_after, f.total_deposits, f.balance_due, f.overpayment);

  {
    auto c = db.lock();
    for (int i = 0; i < 3; ++i) {
      // Gives the quarter's three months in order: quarter 2 yields 4, 5 and 6.
      const int month = 3 * quarter - 2 + i;
      // Day 31 works as the upper bound for short months too, since the dates are compared as
      // text: "2024-02-29" sorts before "2024-02-31", and no March date does.
      auto liability = federal_liability(c, fmt::format("{}-{:02}-01", year, month),
                                         fmt::format("{}-{:02}-31", year, month));
      if (!liability) return fail(std::move(liability.error()));
      f.monthly_liabilities[i] = round_cents(*liability);
    }
  }
  // Line 16 must add up to line 12: the cents of rounding and the adjustments go to the month
  // with the largest liability (the later one of equals).
  const double months = f.monthly_liabilities[0] + f.monthly_liabilities[1] + f.monthly_liabilities[2];
  // With no liability in the quarter the months stay at 0, even if the adjustments make the total
  // differ, because there is no paid month to carry the amount.
  if (months > 0) {
    // Months of 1,000.01, 1,000.01 and 999.99 add up to 3,000.01. Against a total of 3,000.00 the
    // difference is -0.01, and the second month, the later of the two largest, becomes 1,000.00.
    const double difference = round_cents(f.total_taxes_after - months);
    if (difference != 0) {
      std::size_t largest = 0;
      for (std::size_t i = 1; i < 3; ++i)
        if (f.monthly_liabilities[i] >= f.monthly_liabilities[largest]) largest = i;
      f.monthly_liabilities[largest] = round_cents(f.monthly_liabilities[largest] + difference);
    }
  }

  {
    auto c = db.lock();
    auto note = quarter_prior_payroll_note(c, year, quarter, first, last);
    if (!note) return fail(std::move(note.error()));
    f.prior_payroll_note = std::move(*note);
  }
  // Only a semiweekly depositor gets the daily schedule. It is built from the adjusted total, so
  // this has to follow the adjustments, and it runs after the block above has released its lock
  // because build_schedule_b takes its own.
  if (f.depositor_status && *f.depositor_status == "semiweekly") {
    auto schedule = build_schedule_b(db, year, quarter, f.total_taxes_after);
    if (!schedule) return fail(std::move(schedule.error()));
    f.schedule_b = std::move(*schedule);
  }
  return f;
}

Result<models::ScheduleB> build_schedule_b(db::Database& db, std::int32_t year,
                                           std::int32_t quarter, double total_after) {
  models::ScheduleB b;
  b.year = year;
  b.quarter = quarter;
  const auto [first, last] = quarter_date_range(year, quarter);
  // Points into b.months, so b must stay in place until the adjustment below has been written. It
  // stays null when no pay date found a cell.
  double* last_cell = nullptr;
  {
    auto c = db.lock();
    auto walked = db::query_each(
        c,
        fmt::format("SELECT pr.pay_date, {} FROM payroll_items pi JOIN pay_runs pr ON pr.id = "
                    "pi.pay_run_id "
                    "WHERE pr.status = 'processed' AND pr.pay_date >= ?1 AND pr.pay_date <= ?2 "
                    "GROUP BY pr.pay_date ORDER BY pr.pay_date",
                    kLiabilitySum),
        [&](const db::Statement& row) -> Status {
          std::string date;
          double amount = 0;
          VQ_READ(date, rows::text(row, 0));
          VQ_READ(amount, rows::amount(row, 1));
          // A pay date the text comparison let in but that names no day of the quarter has no
          // cell; its liability still reaches the schedule through the adjustment below.
          const int month = two_digits(date, 5), day = two_digits(date, 8);
          // Position of the month within the quarter: for quarter 2 the first month is 4, so a May
          // date gives 1. A date outside the quarter falls below 0 or above 2 and is skipped by
          // the next line, which keeps both array indexes in range.
          const int position = month - (3 * quarter - 2);
          if (month < 0 || day < 1 || day > 31 || position < 0 || position > 2) return {};
          double& cell =
              b.months[static_cast<std::size_t>(position)][static_cast<std::size_t>(day - 1)];
          // Adds instead of assigning, because rows are grouped by the full date text and two
          // texts that agree in month and day share one cell.
          cell = round_cents(cell + amount);
          // Rows arrive in ascending date order, so the last one stored here is the latest pay
          // date; dropping the ORDER BY would put the adjustment on an arbitrary day.
          last_cell = &cell;
          return {};
        },
        first, last);
    if (!walked) return fail(walked.error());
  }
  // Without a filled cell the schedule stays empty whatever total_after is, as there is no pay
  // date to hold the difference.
  if (last_cell) {
    double cells = 0;
    for (const auto& month : b.months)
      for (double v : month) cells += v;
    // The rounding and the adjustments land on the latest pay date, so the schedule ties to
    // line 12.
    const double difference = round_cents(total_after - cells);
    // Cells adding up to 1,500.25 against a total of 1,500.20 lower the latest pay date by 0.05.
    // The month totals are summed afterwards so that they include this change.
    if (difference != 0) *last_cell = round_cents(*last_cell + difference);
  }
  double total = 0;
  for (std::size_t m = 0; m < 3; ++m) {
    double sum = 0;
    for (double v : b.months[m]) sum += v;
    b.month_totals[m] = round_cents(sum);
    total += b.month_totals[m];
  }
  b.total = round_cents(total);
  return b;
}

Result<models::Form941Adjustments> load_941_adjustments(db::Database& db, std::int32_t year,
                                                        std::int32_t quarter) {
  auto c = db.lock();
  // The query may find no row, which is not an error: the default record below stands for a
  // quarter with nothing stored. Only a failed read is returned as a failure.
  auto row = db::query_one(
      c, "SELECT sick_pay, tips_gtl, note FROM form_941_adjustments WHERE year = ?1 AND quarter = ?2",
      [](const db::Statement& st) -> Result<models::Form941Adjustments> {
        models::Form941Adjustments a;
        VQ_READ(a.sick_pay, rows::amount(st, 0));
        VQ_READ(a.tips_gtl, rows::amount(st, 1));
        VQ_READ(a.note, rows::opt_text(st, 2));
        return a;
      },
      year, quarter);
  if (!row) return fail(row.error());
  return row->value_or(models::Form941Adjustments{});
}

Status store_941_adjustments(db::Database& db, std::int32_t year, std::int32_t quarter,
                             double sick_pay, double tips_gtl, std::optional<std::string> note) {
  if (quarter < 1 || quarter > 4) return fail(AppError::validation("Quarter must be 1\u20134"));
  // Both amounts are checked before the lock is taken and before any write, so a refused value
  // leaves the stored row as it was.
  if (auto r = money::check_amount(sick_pay, "The sick pay adjustment"); !r) return r;
  if (auto r = money::check_amount(tips_gtl, "The tips and group-term life adjustment"); !r) return r;
  std::optional<std::string> kept;
  // A note of nothing but white space counts as no note, so it can't keep an otherwise empty row
  // alive.
  if (note) {
    const auto trimmed = unicode::trim_white_space(*note);
    if (!trimmed.empty()) kept = std::string(trimmed);
  }
  auto c = db.lock();
  // A quarter without adjustments keeps no row, so "no row" is the one form of "nothing".
  if (money::is_zero(sick_pay) && money::is_zero(tips_gtl) && !kept)
    return db::execute(c, "DELETE FROM form_941_adjustments WHERE year = ?1 AND quarter = ?2",
                       year, quarter);
  // Storing a quarter again replaces all three values, and an absent note clears the earlier one.
  // The ON CONFLICT clause needs a unique key on year and quarter; SQLite rejects the statement
  // without one.
  return db::execute(c,
                     "INSERT INTO form_941_adjustments (year, quarter, sick_pay, tips_gtl, note) "
                     "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(year, quarter) DO UPDATE SET "
                     "sick_pay = ?3, tips_gtl = ?4, note = ?5",
                     year, quarter, round_cents(sick_pay), round_cents(tips_gtl), kept);
}

Result<models::Form941Data> build_form_94x_summary(db::Database& db, std::int32_t year) {
  auto summary = tax_liability_service::compute_tax_liability_summary(db, year);
  if (!summary) return fail(summary.error());
  auto settings = company_settings_service::load_company_settings(db);
  if (!settings) return fail(settings.error());
  const auto start = fmt::format("{}-01-01", year), end = fmt::format("{}-12-31", year);
  models::Form941Data f;
  f.year = year;
  f.quarter = 0;
  // The annual return reads its deposits under the same "federal_941" type as the quarterly one,
  // over the whole calendar year.
  auto counts = period_counts(db, "federal_941", start, end);
  if (!counts) return fail(std::move(counts.error()));
  f.employee_count = counts->employees;
  f.total_deposits = counts->deposits;
  fill_return_lines(f, summary->ytd_totals, *settings);
  // No stored adjustments enter here, so the total differs from the one before adjustments only by
  // the fractions line.
  f.total_taxes_after = round_cents(f.fractions_adjustment + f.total_taxes_before);
  settle(f.total_taxes_after, f.total_deposits, f.balance_due, f.overpayment);
  auto note = tax_liability_service::build_prior_payroll_note(db, year);
  if (!note) return fail(std::move(note.error()));
  f.prior_payroll_note = std::move(*note);
  return f;
}

Result<models::Form940Data> build_form_940_summary(db::Database& db, std::int32_t year) {
  auto summary = tax_liability_service::compute_tax_liability_summary(db, year);
  if (!summary) return fail(summary.error());
  auto settings = company_settings_service::load_company_settings(db);
  if (!settings) return fail(settings.error());
  const auto& ytd = summary->ytd_totals;
  models::Form940Data f;
  f.year = year;
  f.company_name = settings->company_name;
  f.ein = settings->tax_id.value_or("");
  f.total_payments = ytd.total_gross_wages;
  // Line 8 is the FUTA the paychecks carry; line 7 is the wages that tax covers at the net 0.6 %.
  f.futa_tax = f.total_futa_after = ytd.futa;
  // Works back from tax to wages: 84.00 of FUTA at 0.006 stands for 14,000.00 of taxable wages.
  // The figure therefore follows the tax on the paychecks and not a wage cap applied here.
  f.taxable_futa_wages = round_cents(ytd.futa / 0.006);
  {
    // The two sums never overlap. For an employee who is not FUTA exempt, the first takes HSA
    // contributions and, if health insurance is pre-tax, the health, dental and vision premiums; a
    // NULL exempt flag counts as not exempt. For an exempt employee the second takes the whole
    // gross pay. So 200 of pre-tax premiums and 50 of HSA give 250 in the first, and an exempt
    // employee's 3,000 gross goes to the second alone.
    auto c = db.lock();
    auto exempt = db::one_row(db::query_one(
        c,
        "SELECT COALESCE(SUM(CASE WHEN COALESCE(e.futa_exempt, 0) = 0 "
        "THEN CASE WHEN e.health_insurance_pretax = 1 "
        "THEN pi.health_insurance + pi.dental_insurance + pi.vision_insurance "
        "ELSE 0 END + pi.hsa_contribution ELSE 0 END), 0), "
        "COALESCE(SUM(CASE WHEN COALESCE(e.futa_exempt, 0) = 1 THEN pi.gross_pay ELSE 0 END), 0) "
        "FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id "
        "JOIN employees e ON e.id = pi.employee_id "
        "WHERE pr.status = 'processed' AND substr(pr.pay_date, 1, 4) = ?1",
        [](const db::Statement& st) -> Result<std::pair<double, double>> {
          std::pair<double, double> v;
          VQ_READ(v.first, rows::amount(st, 0));
          VQ_READ(v.second, rows::amount(st, 1));
          return v;
        },
        std::to_string(year)));
    if (!exempt) return fail(std::move(exempt.error()));
    f.exempt_fringe_benefits = round_cents(exempt->first);
    f.exempt_other = round_cents(exempt->second);
    auto deposits = tax_liability_service::tax_payments_in_period(
        c, "futa_940", fmt::format("{}-01-01", year), fmt::format("{}-12-31", year));
    if (!deposits) return fail(std::move(deposits.error()));
    f.deposits = *deposits;
  }
  f.exempt_payments = round_cents(f.exempt_fringe_benefits + f.exempt_other);
  // What is left of total payments after taxable and exempt wages: 50,000 less 14,000 and 3,250
  // gives 32,750. The floor of 0 matters when rounding, or wages derived from the tax, make the
  // parts exceed the total.
  f.excess_payments =
      round_cents(std::max(f.total_payments - f.taxable_futa_wages - f.exempt_payments, 0.0));
  f.subtotal = f.exempt_payments + f.excess_payments;
  settle(f.futa_tax, f.deposits, f.balance_due, f.overpayment);
  // Both bounds are needed: the form holds four quarters, and the summary is not assumed to hold
  // as many.
  for (std::size_t q = 0; q < 4 && q < summary->quarters.size(); ++q)
    f.quarterly_futa[q] = summary->quarters[q].futa;
  auto note = tax_liability_service::build_prior_payroll_note(db, year);
  if (!note) return fail(std::move(note.error()));
  f.prior_payroll_note = std::move(*note);
  return f;
}

Result<models::EfileMandateStatus> count_information_returns(db::Database& db,
                                                             std::int32_t tax_year) {
  models::EfileMandateStatus s;
  s.tax_year = tax_year;
  {
    auto c = db.lock();
    // The union counts an employee paid in the year and carried over from a prior system once.
    auto n = db::one_row(db::query_int64(c,
                             "SELECT COUNT(*) FROM (SELECT pi.employee_id "
                             "FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id "
                             "WHERE pr.status = 'processed' "
                             "AND pr.pay_date >= ?1 AND pr.pay_date <= ?2 "
                             "UNION SELECT employee_id FROM prior_payroll WHERE tax_year = ?3)",
                             fmt::format("{}-01-01", tax_year), fmt::format("{}-12-31", tax_year),
                             tax_year));
    // A count that can't be read counts none: the 1099s still say how near the mandate is.
    s.w2_count = n ? *n : 0;
  }
  // Runs after the lock above is released, as it takes the Database itself. The threshold depends
  // on the tax year, so the same vendor payments can count in one year and not in another.
  auto vendors = vendor_1099_service::compute_1099_vendor_amounts(
      db, tax_year, vendor_1099_service::default_1099_threshold(tax_year));
  if (!vendors) return fail(vendors.error());
  s.form1099_count = vendors->vendors_above_threshold;
  s.total = s.w2_count + s.form1099_count;
  s.mandate_threshold = 10;
  // W-2s and 1099s count together and the threshold itself is included: 7 and 3 make 10 and are
  // mandated, 6 and 3 make 9 and are not.
  s.mandated = s.total >= s.mandate_threshold;
  return s;
}

}  // namespace velquorn::payroll_form_service
