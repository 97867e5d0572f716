// A paycheck's local taxes: the employee's terms, the figures and their rows.
#include <algorithm>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/row_read.h"
#include "services/payroll/local_tax_service.h"
#include "services/payroll/paycheck_service.h"

namespace velquorn::paycheck_service {

namespace {

using money::round_cents;

// The text ends in "AND " so that a loader can append its own employee condition and sort order.
// Columns are read by position: map_local_tax_terms takes 0 to 5, and the loader for many
// employees takes employee_id from 6.
constexpr std::string_view kLocalTaxTermsColumns =
    "SELECT d.id, d.tax_type, d.default_rate, d.wage_base_limit, et.rate_override, "
    "d.is_employer_paid, et.employee_id FROM employee_local_taxes et JOIN local_tax_definitions d "
    "ON d.id = et.local_tax_id WHERE et.is_active = 1 AND ";

Result<LocalTaxTerms> map_local_tax_terms(const db::Statement& st) {
  using namespace models::rows;
  LocalTaxTerms t;
  VQ_READ(t.local_tax_id, int64(st, 0));
  VQ_READ(t.tax_type, text(st, 1));
  VQ_READ(t.default_rate, amount(st, 2));
  VQ_READ(t.wage_base_limit, opt_amount(st, 3));
  VQ_READ(t.rate_override, opt_amount(st, 4));
  VQ_READ(t.is_employer_paid, flag64_exact(st, 5));
  return t;
}

// Loads a tax's brackets on first use and keeps them in lookups, so paychecks that share a tax
// share one load. An empty list is kept as well. The pointer leads into lookups, which must
// outlive its use.
Result<const std::vector<models::LocalTaxBracket>*> brackets_of(db::Database& db,
                                                               PaycheckLookups& lookups,
                                                               std::int64_t tax_id) {
  auto cached = lookups.local_tax_brackets.find(tax_id);
  if (cached == lookups.local_tax_brackets.end()) {
    auto loaded = local_tax_service::load_local_tax_brackets(db, tax_id);
    if (!loaded) return fail(loaded.error());
    cached = lookups.local_tax_brackets.emplace(tax_id, std::move(*loaded)).first;
  }
  return &cached->second;
}

}  // namespace

Result<std::vector<LocalTaxTerms>> load_local_tax_terms(db::Database& db,
                                                         std::int64_t employee_id) {
  static const std::string sql = std::string(kLocalTaxTermsColumns) +
                                 "et.employee_id = ?1 ORDER BY d.display_order, d.name";
  auto c = db.lock();
  return db::query_all(c, sql, map_local_tax_terms, employee_id);
}

// Employees without active taxes have no key in the map. One unreadable row fails the whole load,
// so no paycheck is figured from a partial list of taxes.
Result<std::map<std::int64_t, std::vector<LocalTaxTerms>>> load_local_tax_terms_of(
    db::Database& db, std::span<const std::int64_t> employee_ids) {
  static const std::string sql =
      std::string(kLocalTaxTermsColumns) +
      "et.employee_id IN (SELECT value FROM json_each(?1)) ORDER BY et.employee_id, "
      "d.display_order, d.name";
  std::map<std::int64_t, std::vector<LocalTaxTerms>> out;
  if (employee_ids.empty()) return out;
  auto c = db.lock();
  auto walked = db::query_each(
      c, sql,
      [&](const db::Statement& row) -> Status {
        auto employee_id = models::rows::int64(row, 6);
        if (!employee_id) return fail(employee_id.error());
        auto terms = map_local_tax_terms(row);
        if (!terms) return fail(terms.error());
        out[*employee_id].push_back(std::move(*terms));
        return {};
      },
      db::id_list(employee_ids));
  if (!walked) return fail(walked.error());
  return out;
}

Result<LocalTaxFigures> figure_local_taxes(db::Database& db, std::span<const LocalTaxTerms> terms,
                                           double gross_pay, double ytd_gross_wages,
                                           PaycheckLookups& lookups) {
  LocalTaxFigures out;
  for (const LocalTaxTerms& t : terms) {
    double taxable = gross_pay;
    // Only the part of the pay still under the yearly limit is taxed. With a limit of 10,000 and
    // 9,500 earned before, a gross of 800 is taxed on 500; once 10,000 is reached, on nothing. The
    // year-to-date figure must therefore exclude this paycheck.
    if (t.wage_base_limit) {
      if (ytd_gross_wages >= *t.wage_base_limit) taxable = 0;
      else if (ytd_gross_wages + gross_pay > *t.wage_base_limit)
        taxable = *t.wage_base_limit - ytd_gross_wages;
    }
    double tax = 0;
    if (taxable > 0) {
      if (t.tax_type == "graduated") {
        auto brackets = brackets_of(db, lookups, t.local_tax_id);
        if (!brackets) return fail(brackets.error());
        double sum = 0;
        // Each bracket taxes its own slice, and the break relies on brackets sorted by rising
        // min_income. With 1% up to 1,000 and 2% above, and no flat amounts, 1,500 gives 10 + 10 =
        // 20. A flat amount is added for each bracket reached, and a missing max_income means no
        // upper end.
        for (const auto& b : **brackets) {
          if (b.min_income >= taxable) break;
          const double top = b.max_income ? std::min(*b.max_income, taxable) : taxable;
          sum += (top - b.min_income) * b.rate + b.flat_amount;
        }
        tax = round_cents(sum);
      } else {
        // Rates are fractions: 0.01 on 1,500 gives 15.00. An override of 0 still counts as set and
        // turns the tax off for this employee; graduated taxes don't look at the override.
        tax = round_cents(t.rate_override.value_or(t.default_rate) * taxable);
      }
    }
    // A tax that comes to nothing gets no row. The totals add up the amounts already rounded, so
    // they agree with the rows written.
    if (tax <= 0) continue;
    out.lines.push_back({t.local_tax_id, gross_pay, tax, t.is_employer_paid});
    (t.is_employer_paid ? out.totals.employer : out.totals.employee) += tax;
  }
  return out;
}

Result<LocalTaxFigures> figure_local_taxes(db::Database& db, std::int64_t employee_id,
                                           double gross_pay, double ytd_gross_wages) {
  auto terms = load_local_tax_terms(db, employee_id);
  if (!terms) return fail(terms.error());
  // The bracket cache lives for this one call; a caller with many paychecks passes its own to the
  // other overload.
  PaycheckLookups lookups;
  return figure_local_taxes(db, *terms, gross_pay, ytd_gross_wages, lookups);
}

Status write_local_taxes(db::Connection& c, std::int64_t payroll_item_id,
                         const LocalTaxFigures& figures) {
  std::vector<PaycheckLocalTax> taxes;
  taxes.reserve(figures.lines.size());
  for (const auto& l : figures.lines) taxes.push_back({payroll_item_id, l});
  return write_local_taxes(c, taxes);
}

Status write_local_taxes(db::Connection& c, std::span<const PaycheckLocalTax> taxes) {
  // A run writes two or so rows for each of hundreds of paychecks; one statement a row would
  // spend more on the statement than on the row. Full statements share one text, so that they
  // are prepared once.
  constexpr std::size_t kRowsPerStatement = 64;
  // Each pass writes up to 64 rows and shrinks the span, so 130 rows go out as 64, 64 and 2, and
  // an empty span writes nothing.
  while (!taxes.empty()) {
    const std::size_t n = std::min(taxes.size(), kRowsPerStatement);
    db::ParamQuery q{
        "INSERT INTO payroll_local_taxes (payroll_item_id, local_tax_id, taxable_wages, "
        "tax_amount, is_employer_paid) VALUES ",
        {}};
    q.params.reserve(n * 5);
    for (std::size_t r = 0; r < n; ++r) {
      const PaycheckLocalTax& t = taxes[r];
      // Each placeholder is added together with its value, so the five per row must follow the
      // column order of the INSERT.
      q.add(r ? ", (?" : "(?", t.payroll_item_id)
          .add(", ?", t.line.local_tax_id)
          .add(", ?", t.line.taxable_wages)
          .add(", ?", t.line.tax_amount)
          .add(", ?)", std::int64_t{t.line.is_employer_paid ? 1 : 0});
    }
    // No transaction is opened here: if a later batch fails, undoing the earlier ones is up to the
    // caller's transaction.
    if (auto r = db::execute(c, q); !r) return r;
    taxes = taxes.subspan(n);
  }
  return {};
}

// Figures everything before the first write, so a failed load leaves no rows. It inserts without
// clearing rows the paycheck already has.
Result<LocalTaxTotals> calculate_local_taxes(db::Database& db, std::int64_t payroll_item_id,
                                             std::int64_t employee_id, double gross_pay,
                                             double ytd_gross_wages) {
  auto figures = figure_local_taxes(db, employee_id, gross_pay, ytd_gross_wages);
  if (!figures) return fail(figures.error());
  auto c = db.lock();
  if (auto r = write_local_taxes(c, payroll_item_id, *figures); !r) return fail(r.error());
  return figures->totals;
}

}  // namespace velquorn::paycheck_service
