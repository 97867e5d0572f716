/*
 * Builds the rows of a pay stub, each with a current and a year-to-date amount, and the leave
 * summary printed with it. build_stub_figures reads the year's sums through read_stub_sums in one
 * go, then pairs each paycheck amount with its sum by column name. Rows that are zero in both
 * columns drop out, and a remainder row makes the earnings and the deductions add up to the stored
 * totals. Leave comes from pto_ledger, as it stood after the run's own last entry. The first
 * failed read ends the build and its error is passed on.
 */
#include "services/payroll/pay_stub_figures.h"

#include <array>
#include <cmath>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"

namespace velquorn::paycheck_service {

namespace stub_figures {

using money::round_cents;

// The columns summed for the year, in the order of the one statement that sums them.
constexpr std::array<std::string_view, 27> kYtdColumns = {
    "regular_pay",      "overtime_pay",      "double_time_pay",    "vacation_pay",
    "sick_pay",         "bonus_pay",         "commission_pay",     "tips",
    "cash_tips",        "gross_pay",         "federal_tax",        "state_tax",
    "social_security",  "medicare",          "other_deductions",   "retirement_employee",
    "health_insurance", "dental_insurance",  "vision_insurance",   "hsa_contribution",
    "total_deductions", "reimbursements",    "advance_amount",     "advance_repayment",
    "garnishment_amount", "net_pay",         "shareholder_health",
};

// Turns a column name into its index in kYtdColumns, which is also its index in StubSums::ytd, so
// callers never depend on the order of the list.
std::size_t col(std::string_view name) {
  for (std::size_t i = 0; i < kYtdColumns.size(); ++i)
    if (kYtdColumns[i] == name) return i;
  std::abort();  // a name missing from the fixed list is a programming error
}

// Built once, on first use. Column names cannot be bound as parameters, so they are spliced in
// from the fixed list, while employee, year and date are bound. COALESCE turns the NULL that SUM
// gives over no rows into 0.
const std::string& ytd_sql() {
  static const std::string sql = [] {
    std::string s = "SELECT ";
    for (std::size_t i = 0; i < kYtdColumns.size(); ++i) {
      if (i) s += ", ";
      s += fmt::format("COALESCE(SUM(pi.{}), 0)", kYtdColumns[i]);
    }
    // Only processed runs count, so draft, approved and void runs add nothing to the year. The pay
    // date limit keeps later paychecks out when an older stub is built again. Dates are compared
    // as text, which needs year-first dates of fixed width.
    s += " FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id WHERE pi.employee_id = "
         "?1 AND pr.status = 'processed' AND substr(pr.pay_date, 1, 4) = ?2 AND pr.pay_date <= ?3";
    return s;
  }();
  return sql;
}

// Amounts are doubles, so they are tested against half a cent, not against exact zero.
bool nonzero(double v) { return !money::within_half_cent(v); }

// The year's sums of every column through the pay date, and the employee's local taxes on this
// paycheck and in the year.
struct StubSums {
  // Slot i holds the sum of kYtdColumns[i]. The size here, the list's size and the loop bound in
  // read_stub_sums must change together.
  std::array<double, 27> ytd{};
  double local_now = 0;
  double local_ytd = 0;
};

// Takes an open connection, so its three queries run under the lock the caller already holds.
Result<StubSums> read_stub_sums(db::Connection& c, const models::PayRun& run,
                                const models::PayrollItem& item, const std::string& year) {
  auto sums = db::one_row(db::query_one(
      c, ytd_sql(),
      [](const db::Statement& st) -> Result<std::array<double, 27>> {
        std::array<double, 27> out{};
        for (int i = 0; i < 27; ++i) {
          auto v = st.get_real(i);
          if (!v) return fail(v.error());
          out[static_cast<std::size_t>(i)] = *v;
        }
        return out;
      },
      item.employee_id, year, run.pay_date));
  if (!sums) return fail(sums.error());
  // Employer-paid local taxes are left out here and in the yearly sum, since they are not withheld
  // from the employee. An item not yet saved is looked up as id 0.
  auto local_now = db::one_row(db::query_one(
      c,
      "SELECT COALESCE(SUM(tax_amount), 0) FROM payroll_local_taxes WHERE payroll_item_id = ?1 "
      "AND is_employer_paid = 0",
      [](const db::Statement& st) { return st.get_real(0); }, item.id.value_or(0)));
  if (!local_now) return fail(local_now.error());
  auto local_ytd = db::one_row(db::query_one(
      c,
      "SELECT COALESCE(SUM(plt.tax_amount), 0) FROM payroll_local_taxes plt JOIN payroll_items pi "
      "ON pi.id = plt.payroll_item_id JOIN pay_runs pr ON pr.id = pi.pay_run_id WHERE "
      "pi.employee_id = ?1 AND plt.is_employer_paid = 0 AND pr.status = 'processed' AND "
      "substr(pr.pay_date, 1, 4) = ?2 AND pr.pay_date <= ?3",
      [](const db::Statement& st) { return st.get_real(0); }, item.employee_id, year,
      run.pay_date));
  if (!local_ytd) return fail(local_ytd.error());
  return StubSums{*sums, *local_now, *local_ytd};
}

}  // namespace stub_figures
using namespace stub_figures;

Result<StubFigures> build_stub_figures(db::Database& db, const models::PayRun& run,
                                       const models::PayrollItem& item) {
  // A date shorter than four characters gives an empty year, not a partial one.
  const std::string year = run.pay_date.size() >= 4 ? run.pay_date.substr(0, 4) : std::string();
  // Held to the end of the function. load_run_pto_summary and pto_balance_after lock again on the
  // same thread meanwhile, so the lock has to allow re-entry.
  auto c = db.lock();
  auto read = read_stub_sums(c, run, item, year);
  if (!read) return fail(read.error());
  const auto& ytd = read->ytd;

  // Pairs a paycheck amount with the year's sum of the named column, both rounded to cents. A
  // misspelled column name aborts the program through col().
  auto line = [&](std::string label, double current, std::string_view column,
                  std::optional<double> hours = std::nullopt) {
    StubLine l{std::move(label), std::nullopt, round_cents(current), round_cents(ytd[col(column)])};
    // Hours stay unset when they are zero, so an unused pay type carries no hours figure.
    if (hours && nonzero(*hours)) l.hours = *hours;
    return l;
  };
  // A row stays when either column has an amount: a bonus paid in March still shows its yearly sum
  // in April, with a current amount of 0.
  auto keep = [](std::vector<StubLine> lines) {
    std::vector<StubLine> kept;
    for (auto& l : lines)
      if (nonzero(l.current) || nonzero(l.ytd)) kept.push_back(std::move(l));
    return kept;
  };

  StubFigures f;
  std::vector<StubLine> earnings = {
      line("Regular", item.regular_pay, "regular_pay", item.regular_hours),
      line("Overtime", item.overtime_pay, "overtime_pay", item.overtime_hours),
      line("Double time", item.double_time_pay, "double_time_pay", item.double_time_hours),
      line("Vacation", item.vacation_pay, "vacation_pay", item.vacation_hours),
      line("Sick", item.sick_pay, "sick_pay", item.sick_hours),
      line("Bonus", item.bonus_pay, "bonus_pay"),
      line("Commission", item.commission_pay, "commission_pay"),
      line("Tips", item.tips, "tips"),
      line("Cash tips reported", item.cash_tips, "cash_tips"),
      line("S-corp health insurance", item.shareholder_health, "shareholder_health"),
  };
  double listed_now = 0, listed_ytd = 0;
  for (const auto& l : earnings) {
    listed_now += l.current;
    listed_ytd += l.ytd;
  }
  // Whatever gross pay holds beyond the named rows. With gross 1000.00, regular 900.00 and cash
  // tips 60.00, this row shows 40.00. It is taken from the rounded rows, so it also absorbs their
  // rounding differences, and must be computed before keep() moves the rows away.
  earnings.push_back({"Other taxable", std::nullopt, round_cents(item.gross_pay - listed_now),
                      round_cents(ytd[col("gross_pay")] - listed_ytd)});
  f.earnings = keep(std::move(earnings));

  // Local tax is built by hand because its sums come from payroll_local_taxes, not from a column
  // in kYtdColumns.
  std::vector<StubLine> deductions = {
      line("Federal income tax", item.federal_tax, "federal_tax"),
      line("State income tax", item.state_tax, "state_tax"),
      line("Social Security", item.social_security, "social_security"),
      line("Medicare", item.medicare, "medicare"),
      {"Local tax", std::nullopt, round_cents(read->local_now), round_cents(read->local_ytd)},
      line("Additional withholding", item.other_deductions, "other_deductions"),
      line("Retirement", item.retirement_employee, "retirement_employee"),
      line("Health insurance", item.health_insurance, "health_insurance"),
      line("Dental insurance", item.dental_insurance, "dental_insurance"),
      line("Vision insurance", item.vision_insurance, "vision_insurance"),
      line("HSA", item.hsa_contribution, "hsa_contribution"),
  };
  // The counters are reused, so without this reset the earnings would be taken off the deductions
  // remainder.
  listed_now = listed_ytd = 0;
  for (const auto& l : deductions) {
    listed_now += l.current;
    listed_ytd += l.ytd;
  }
  deductions.push_back({"Other", std::nullopt, round_cents(item.total_deductions - listed_now),
                        round_cents(ytd[col("total_deductions")] - listed_ytd)});
  f.deductions = keep(std::move(deductions));

  // Flips the sign of amounts that lower the pay, so the adjustments can simply be added: a
  // reimbursement of 50.00 and a garnishment of 120.00 give -70.00.
  auto negated = [](StubLine l) {
    l.current = round_cents(-l.current);
    l.ytd = round_cents(-l.ytd);
    return l;
  };
  // Cash tips and shareholder health insurance appear as earnings above and are taken out again
  // here, because they count towards gross but are not paid out in this check.
  f.adjustments = keep({
      line("Reimbursements", item.reimbursements, "reimbursements"),
      line("Cash advance", item.advance_amount, "advance_amount"),
      negated(line("Cash tips already received", item.cash_tips, "cash_tips")),
      negated(line("Health insurance paid to insurer", item.shareholder_health, "shareholder_health")),
      negated(line("Garnishment", item.garnishment_amount, "garnishment_amount")),
      negated(line("Advance repayment", item.advance_repayment, "advance_repayment")),
  });

  // Totals come from the stored columns, not from adding the rows, and skip keep(), so they are
  // present even at zero.
  f.gross_total = line("Gross pay", item.gross_pay, "gross_pay");
  f.deductions_total = line("Total deductions", item.total_deductions, "total_deductions");
  f.net_total = line("Net pay", item.net_pay, "net_pay");
  // Ledger entries are found by run id, so a run without one leaves the leave summary unset.
  if (run.id) {
    auto pto = load_run_pto_summary(db, *run.id, item.employee_id);
    if (!pto) return fail(pto.error());
    f.pto = *pto;
  }
  return f;
}

// Returns an empty optional when the run has no accrual or used entry for the employee, which
// callers can tell apart from a failed read.
Result<std::optional<PtoSummary>> load_run_pto_summary(db::Database& db, std::int64_t pay_run_id,
                                                       std::int64_t employee_id) {
  auto c = db.lock();
  bool any = false;
  std::int64_t up_to = 0;
  double accrued = 0, vacation_used = 0, sick_used = 0;
  auto walked = db::query_each(
      c,
      "SELECT id, leave_type, kind, hours FROM pto_ledger WHERE pay_run_id = ?1 AND employee_id = "
      "?2 AND kind IN ('accrual', 'used') ORDER BY id",
      [&](const db::Statement& row) -> Status {
        auto id = row.get_int64(0);
        if (!id) return fail(id.error());
        auto type = row.get_opt_text(1);
        if (!type) return fail(type.error());
        auto kind = row.get_opt_text(2);
        if (!kind) return fail(kind.error());
        auto hours = row.get_real(3);
        if (!hours) return fail(hours.error());
        any = true;
        // The highest ledger id of this run marks the point at which both balances are read, so
        // leave booked later does not alter this stub.
        up_to = std::max(up_to, *id);
        // Used leave is stored as negative hours, so subtracting turns it positive: an entry of -8
        // becomes 8 hours used.
        if (*type == "vacation") {
          if (*kind == "accrual")
            accrued += *hours;
          else
            vacation_used -= *hours;
        } else {
          sick_used -= *hours;
        }
        return {};
      },
      pay_run_id, employee_id);
  if (!walked) return fail(walked.error());
  if (!any) return std::optional<PtoSummary>{};
  auto vacation_left = pto_balance_after(db, employee_id, "vacation", up_to);
  if (!vacation_left) return fail(vacation_left.error());
  auto sick_left = pto_balance_after(db, employee_id, "sick", up_to);
  if (!sick_left) return fail(sick_left.error());
  return std::optional(PtoSummary{round_cents(accrued), round_cents(vacation_used), *vacation_left,
                                  round_cents(sick_used), *sick_left});
}

Result<double> pto_balance_after(db::Database& db, std::int64_t employee_id,
                                 std::string_view leave_type, std::int64_t up_to_id) {
  auto c = db.lock();
  // The newest entry at or before up_to_id carries the running balance. With entries 40 (72 hours)
  // and 55 (64 hours), a limit of 50 gives 72.
  auto latest = db::query_one(
      c,
      "SELECT balance_after FROM pto_ledger WHERE employee_id = ?1 AND leave_type = ?2 AND id <= "
      "?3 ORDER BY id DESC LIMIT 1",
      [](const db::Statement& st) { return st.get_real(0); }, employee_id, leave_type, up_to_id);
  // Two layers are tested: first whether the query failed, then whether it found an entry. With
  // none, the balance on the employee record is used.
  if (!latest) return fail(latest.error());
  if (*latest) return **latest;
  // The column name comes from the two fixed choices here.
  const std::string_view column = leave_type == "sick" ? "sick_balance" : "pto_balance";
  return db::one_row(db::query_one(
      c, fmt::format("SELECT COALESCE({}, 0) FROM employees WHERE id = ?1", column),
      [](const db::Statement& st) { return st.get_real(0); }, employee_id));
}

// Accrued and used appear only when positive. With 3.08 accrued, none used, 43.08 left and 16 sick
// hours, the text starts "Vacation: 3.08 accrued, 43.08 hours left" and ends "Sick: 16.00 hours
// left", with a middle dot between. Sick hours used are not printed.
std::string format_pto_summary(const PtoSummary& s) {
  std::vector<std::string> parts;
  if (money::is_positive(s.vacation_accrued)) parts.push_back(fmt::format("{:.2f} accrued", s.vacation_accrued));
  if (money::is_positive(s.vacation_used)) parts.push_back(fmt::format("{:.2f} used", s.vacation_used));
  std::string text = parts.empty()
                         ? fmt::format("Vacation: {:.2f} hours left", s.vacation_left)
                         : fmt::format("Vacation: {}, {:.2f} hours left", fmt::join(parts, ", "),
                                       s.vacation_left);
  return text + fmt::format("  \u00b7  Sick: {:.2f} hours left", s.sick_left);
}

}  // namespace velquorn::paycheck_service
