#include "services/payroll/paycheck_ytd.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <unordered_map>

#include <fmt/format.h>
#include <sqlite3.h>

#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "models/row_read.h"

namespace velquorn::paycheck_service {

namespace {

// A processed paycheck's wages for the year-to-date sums (gross less the pre-tax premiums and
// HSA), and the year's processed runs; the one employee's sums and every employee's read them
// alike.
#define VQ_YTD_GROSS                                                                      \
  "pi.gross_pay - CASE WHEN e.health_insurance_pretax = 1 THEN pi.health_insurance + "  \
  "pi.dental_insurance + pi.vision_insurance ELSE 0 END - pi.hsa_contribution"
#define VQ_YTD_PROCESSED "pr.status = 'processed' AND strftime('%Y', pr.pay_date) = "

constexpr std::string_view kYtdGrossProcessed =
    "SELECT COALESCE(SUM(" VQ_YTD_GROSS "), 0) FROM payroll_items pi JOIN pay_runs pr ON pr.id = "
    "pi.pay_run_id JOIN employees e ON e.id = pi.employee_id WHERE pi.employee_id = ?1 AND "
    VQ_YTD_PROCESSED "?2";
constexpr std::string_view kYtdGrossPrior =
    "SELECT COALESCE(SUM(gross_wages), 0) FROM prior_payroll WHERE employee_id = ?1 AND "
    "tax_year = ?2";
constexpr std::string_view kYtdMedicareProcessed =
    "SELECT COALESCE(SUM(pi.medicare_taxable_wages), 0) FROM payroll_items pi JOIN pay_runs pr "
    "ON pr.id = pi.pay_run_id WHERE pi.employee_id = ?1 AND " VQ_YTD_PROCESSED "?2";
constexpr std::string_view kYtdMedicarePrior =
    "SELECT COALESCE(SUM(medicare_taxable_wages), 0) FROM prior_payroll WHERE employee_id = ?1 "
    "AND tax_year = ?2";
// Every employee's rows of the same sums, each with its id; they are put in order here rather
// than by a sort in SQL. The gross figure is worked out both ways, with and without the
// premiums, and the employee's pre-tax flag (read once per employee, not joined to every
// paycheck: the employee's row is wide) picks one.
constexpr std::string_view kYtdProcessedRows =
    "SELECT pi.employee_id, pi.id, pi.gross_pay - (pi.health_insurance + pi.dental_insurance + "
    "pi.vision_insurance) - pi.hsa_contribution, pi.gross_pay - 0 - pi.hsa_contribution, "
    "pi.medicare_taxable_wages FROM payroll_items pi JOIN pay_runs pr ON pr.id = pi.pay_run_id "
    "WHERE " VQ_YTD_PROCESSED "?1";
constexpr std::string_view kYtdPretaxFlags =
    "SELECT id, health_insurance_pretax = 1 FROM employees";
constexpr std::string_view kYtdPriorRows =
    "SELECT employee_id, id, gross_wages, medicare_taxable_wages FROM prior_payroll WHERE "
    "tax_year = ?1";

#undef VQ_YTD_GROSS
#undef VQ_YTD_PROCESSED

}  // namespace

Result<YtdWages> query_ytd_wages(db::Database& db, std::int64_t employee_id,
                                 std::string_view year) {
  // The four sums as the four statements they were, so that each is added up as before.
  static const std::string sql = fmt::format("SELECT ({}), ({}), ({}), ({})", kYtdGrossProcessed,
                                             kYtdGrossPrior, kYtdMedicareProcessed, kYtdMedicarePrior);
  auto c = db.lock();
  auto sums = db::one_row(db::query_one(
      c, sql,
      [](const db::Statement& st) -> Result<std::array<double, 4>> {
        std::array<double, 4> v{};
        for (int i = 0; i < 4; ++i) VQ_READ(v[static_cast<std::size_t>(i)], models::rows::amount(st, i));
        return v;
      },
      employee_id, year));
  if (!sums) return fail(sums.error());
  const auto& v = *sums;
  return YtdWages{v[0] + v[1], v[2] + v[3]};
}

namespace {

// A year's wage row, two ids and then amounts, read straight from SQLite: a year holds every
// paycheck of every employee, and the checked readers' work on each field was a third of the
// time a run spent on the year's wages. Answers false, having read nothing that counts, when a
// value is not of the kind the checked readers take (an id that is not an integer, an amount
// that is text or a blob), so that the row is read again through them and fails as they do.
bool read_fast(const db::Statement& row, std::int64_t& employee_id, std::int64_t& id,
               std::initializer_list<std::optional<double>*> amounts) {
  sqlite3_stmt* st = row.raw();
  if (sqlite3_column_type(st, 0) != SQLITE_INTEGER || sqlite3_column_type(st, 1) != SQLITE_INTEGER)
    return false;
  int col = 2;
  for (std::optional<double>* amount : amounts) {
    switch (sqlite3_column_type(st, col)) {
      case SQLITE_FLOAT:
      case SQLITE_INTEGER: *amount = sqlite3_column_double(st, col); break;
      case SQLITE_NULL: amount->reset(); break;
      default: return false;
    }
    ++col;
  }
  employee_id = sqlite3_column_int64(st, 0);
  id = sqlite3_column_int64(st, 1);
  return true;
}

// One paycheck's or prior-payroll row's wages, with its employee and its own id.
struct YtdRow {
  std::int64_t employee_id = 0;
  std::int64_t id = 0;
  std::optional<double> gross, medicare;
};

Result<YtdRow> read_prior_row(const db::Statement& row) {
  YtdRow r;
  if (read_fast(row, r.employee_id, r.id, {&r.gross, &r.medicare})) return r;
  using namespace models::rows;
  VQ_READ(r.employee_id, int64(row, 0));
  VQ_READ(r.id, int64(row, 1));
  VQ_READ(r.gross, opt_amount(row, 2));
  VQ_READ(r.medicare, opt_amount(row, 3));
  return r;
}

// Each employee's pre-tax flag, read once per employee rather than joined to every paycheck.
Result<std::unordered_map<std::int64_t, bool>> read_pretax_flags(db::Connection& c) {
  std::unordered_map<std::int64_t, bool> pretax;
  auto walked = db::query_each(c, kYtdPretaxFlags, [&](db::Statement& row) -> Status {
    using namespace models::rows;
    std::int64_t id = 0;
    std::optional<std::int64_t> flag;
    VQ_READ(id, int64(row, 0));
    VQ_READ(flag, opt_int64(row, 1));
    pretax.emplace(id, flag == 1);
    return {};
  });
  if (!walked) return fail(walked.error());
  return pretax;
}

// As the one employee's: the processed sum plus the prior sum, each 0 when there is none.
void add_prior_wages(std::map<std::int64_t, YtdWages>& out,
                     const std::map<std::int64_t, YtdWages>& before) {
  for (auto& [id, w] : out)
    if (const auto p = before.find(id); p != before.end()) {
      w.gross += p->second.gross;
      w.medicare += p->second.medicare;
    }
  for (const auto& [id, p] : before) out.try_emplace(id, YtdWages{0.0 + p.gross, 0.0 + p.medicare});
}

}  // namespace

Result<std::map<std::int64_t, YtdWages>> query_ytd_wages_of_year(db::Database& db,
                                                                 std::string_view year) {
  // SUM adds the values one after another in double precision, skipping NULL; adding each
  // employee's here in the order the one employee's statement visits them (its index: by row
  // id), with the gross figure worked out by the same expression (and none for a paycheck whose
  // employee is gone), gives the same bits. A year at a wage base then crosses it at the same
  // paycheck either way.
  using Row = YtdRow;
  auto c = db.lock();
  auto flags = read_pretax_flags(c);
  if (!flags) return fail(flags.error());
  const std::unordered_map<std::int64_t, bool>& pretax = *flags;
  auto processed_row = [&](const db::Statement& row) -> Result<Row> {
    Row r;
    std::optional<double> with_premiums, without_premiums;
    if (!read_fast(row, r.employee_id, r.id, {&with_premiums, &without_premiums, &r.medicare})) {
      using namespace models::rows;
      VQ_READ(r.employee_id, int64(row, 0));
      VQ_READ(r.id, int64(row, 1));
      VQ_READ(with_premiums, opt_amount(row, 2));
      VQ_READ(without_premiums, opt_amount(row, 3));
      VQ_READ(r.medicare, opt_amount(row, 4));
    }
    if (const auto employee = pretax.find(r.employee_id); employee != pretax.end())
      r.gross = employee->second ? with_premiums : without_premiums;
    return r;
  };
  auto prior_row = read_prior_row;
  // Each employee's sums of the statement's rows, added in the order of the rows' ids. The
  // processed paychecks come run by run and, within a run, by id, so an employee's are nearly
  // always in id order already and are added as they come, with no list of the year's
  // paychecks held. Only when one comes after a paycheck of the same employee with a higher id
  // (a paycheck added to an earlier run after a later run was made) are the rows read again,
  // listed and sorted.
  auto sums = [&](std::string_view sql, auto map) -> Result<std::map<std::int64_t, YtdWages>> {
    struct Sum {
      YtdWages wages;
      std::int64_t last_id = 0;
    };
    std::unordered_map<std::int64_t, Sum> running;
    running.reserve(pretax.size());
    bool in_order = true;
    {
      auto walked = db::query_each(
          c, sql,
          [&](db::Statement& row) -> Status {
            if (!in_order) return {};
            auto r = map(row);
            if (!r) return fail(r.error());
            auto [at, added] = running.try_emplace(r->employee_id);
            Sum& s = at->second;
            if (!added && r->id < s.last_id) {
              in_order = false;
              return {};
            }
            s.last_id = r->id;
            if (r->gross) s.wages.gross += *r->gross;
            if (r->medicare) s.wages.medicare += *r->medicare;
            return {};
          },
          year);
      if (!walked) return fail(walked.error());
    }
    std::map<std::int64_t, YtdWages> out;
    if (in_order) {
      for (const auto& [id, s] : running) out.emplace(id, s.wages);
      return out;
    }
    auto rows = db::query_all(c, sql, map, year);
    if (!rows) return fail(rows.error());
    std::sort(rows->begin(), rows->end(), [](const Row& a, const Row& b) {
      return a.employee_id != b.employee_id ? a.employee_id < b.employee_id : a.id < b.id;
    });
    for (const Row& r : *rows) {
      YtdWages& w = out[r.employee_id];
      if (r.gross) w.gross += *r.gross;
      if (r.medicare) w.medicare += *r.medicare;
    }
    return out;
  };
  auto out = sums(kYtdProcessedRows, processed_row);
  if (!out) return fail(out.error());
  auto before = sums(kYtdPriorRows, prior_row);
  if (!before) return fail(before.error());
  add_prior_wages(*out, *before);
  return out;
}

}  // namespace velquorn::paycheck_service
