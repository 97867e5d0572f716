/*
 * Works out the sales tax figures of a period, both ends included, from sales documents and their
 * tax rows. Gross sales are netted and split by jurisdiction in one query, and both report
 * builders set them against the taxable and tax sums of sales_tax_activity. The full report also
 * shows tax that no jurisdiction holds and the rates behind it, while the filing report returns
 * one jurisdiction's figures as an unsaved draft. Each builder keeps the lock across its reads so
 * the parts describe the same state; the helpers lock again inside it, so the lock must be
 * re-entrant.
 */
#include "services/sales_tax/sales_tax_report_service.h"

#include <algorithm>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "models/record_io.h"
#include "models/row_read.h"
#include "services/sales_tax/tax_jurisdiction_service.h"
#include "services/sales/invoice_books.h"

namespace velquorn::sales_tax_report_service {

namespace {

// A document's home jurisdiction: the first rate id that is set decides (its own, its
// customer's, the default with the lowest id), whether or not that rate still exists or names a
// jurisdiction; a rate's active flag does not matter here.
#define VQ_HOME(rates)                                                                   \
  "(SELECT tr.jurisdiction_id FROM tax_rates tr WHERE tr.id = COALESCE(" rates           \
  ", (SELECT d.id FROM tax_rates d WHERE d.is_default = 1 ORDER BY d.id LIMIT 1)))"

// The taxable amounts a document's tax rows give jurisdictions other than its home move there
// from the home: each such row adds to its jurisdiction and takes the same from the home, which
// sums to "home gets net less what went away" without a correlated look-up per document.
constexpr std::string_view kGrossSalesSql =
    "WITH inv AS ("
    " SELECT i.id AS doc, ROUND((COALESCE(i.total, 0) - COALESCE(i.tax_amount, 0)"
    " - COALESCE(i.late_fee_amount, 0)) * COALESCE(NULLIF(i.exchange_rate, 0), 1), 2) AS net, " VQ_HOME("i.tax_rate_id, c.tax_rate_id") " AS home"
    " FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id"
    " WHERE i.status NOT IN ('void', 'draft') AND i.journal_entry_id IS NOT NULL"
    " AND i.invoice_date >= ?1 AND i.invoice_date <= ?2),"
    " away AS (SELECT inv.home, s.jurisdiction_id AS j, s.taxable_amount AS amt"
    " FROM inv JOIN sales_tax_collected s ON s.invoice_id = inv.doc"
    " WHERE inv.home IS NULL OR s.jurisdiction_id <> inv.home),"
    " rec AS ("
    " SELECT r.id AS doc, ROUND(COALESCE(r.amount, 0) - COALESCE(r.tax_amount, 0), 2) AS net, "
    VQ_HOME("c.tax_rate_id") " AS home"
    " FROM sales_receipts r LEFT JOIN customers c ON c.id = r.customer_id"
    " WHERE r.voided_at IS NULL AND r.receipt_date >= ?1 AND r.receipt_date <= ?2),"
    " away_r AS (SELECT rec.home, s.jurisdiction_id AS j, s.taxable_amount AS amt"
    " FROM rec JOIN sales_receipt_tax s ON s.receipt_id = rec.doc"
    " WHERE rec.home IS NULL OR s.jurisdiction_id <> rec.home),"
    " cred AS ("
    " SELECT cc.id AS doc, ROUND(COALESCE(cc.amount, 0) - COALESCE(cc.tax_amount, 0), 2) AS net, "
    VQ_HOME("c.tax_rate_id") " AS home"
    " FROM customer_credits cc LEFT JOIN customers c ON c.id = cc.customer_id"
    " WHERE COALESCE(cc.is_write_off, 0) = 0 AND COALESCE(cc.status, '') <> 'void'"
    " AND cc.credit_date >= ?1 AND cc.credit_date <= ?2),"
    " away_c AS (SELECT cred.home, s.jurisdiction_id AS j, s.taxable_amount AS amt"
    " FROM cred JOIN customer_credit_tax s ON s.credit_id = cred.doc"
    " WHERE cred.home IS NULL OR s.jurisdiction_id <> cred.home),"
    " sales(j, amt) AS ("
    " SELECT home, net FROM inv UNION ALL SELECT j, amt FROM away UNION ALL SELECT home, -amt FROM away"
    " UNION ALL SELECT home, net FROM rec UNION ALL SELECT j, amt FROM away_r"
    " UNION ALL SELECT home, -amt FROM away_r"
    " UNION ALL SELECT home, -net FROM cred UNION ALL SELECT j, -amt FROM away_c"
    " UNION ALL SELECT home, amt FROM away_c)"
    " SELECT j, ROUND(SUM(amt), 2) FROM sales GROUP BY j";
#undef VQ_HOME

// Each posted sales document of the period with the tax its entry credited to sales tax payable
// (an invoice's at its exchange rate, to cents) and the tax its jurisdiction rows hold; a credit
// counts against both.
constexpr std::string_view kTaxWithoutJurisdictionSql =
    "SELECT i.tax_amount, COALESCE(NULLIF(i.exchange_rate, 0), 1), 1,"
    " (SELECT COALESCE(SUM(s.tax_amount), 0) FROM sales_tax_collected s WHERE s.invoice_id = i.id)"
    " FROM invoices i WHERE i.status NOT IN ('void', 'draft') AND i.journal_entry_id IS NOT NULL"
    " AND i.invoice_date >= ?1 AND i.invoice_date <= ?2"
    " UNION ALL SELECT r.tax_amount, 1, 1,"
    " (SELECT COALESCE(SUM(s.tax_amount), 0) FROM sales_receipt_tax s WHERE s.receipt_id = r.id)"
    " FROM sales_receipts r WHERE r.voided_at IS NULL AND r.receipt_date >= ?1 AND r.receipt_date <= ?2"
    " UNION ALL SELECT cc.tax_amount, 1, -1,"
    " (SELECT COALESCE(SUM(s.tax_amount), 0) FROM customer_credit_tax s WHERE s.credit_id = cc.id)"
    " FROM customer_credits cc WHERE COALESCE(cc.is_write_off, 0) = 0"
    " AND COALESCE(cc.status, '') <> 'void' AND cc.credit_date >= ?1 AND cc.credit_date <= ?2";

// Adds up, per document, the tax booked minus the tax its jurisdiction rows hold. An invoice with
// 10.00 tax at rate 1.25 books 12.50; if its rows hold 8.00, it adds 4.50. A credit with 2.00 tax
// and no rows then takes the sum to 2.50. The result is negative when the rows hold more than was
// booked.
Result<double> tax_without_jurisdiction(db::Database& db, std::string_view start,
                                        std::string_view end) {
  auto c = db.lock();
  double sum = 0;
  auto walked = db::query_each(
      c, kTaxWithoutJurisdictionSql,
      [&](const db::Statement& row) -> Status {
        // The document's tax may be NULL and then counts as 0; the other three columns cannot be
        // NULL by the way the query builds them.
        auto tax = row.get_opt_real(0);
        auto rate = row.get_real(1);
        auto sign = row.get_int64(2);
        auto held = row.get_real(3);
        if (!tax || !rate || !sign || !held)
          return fail(AppError::database("unreadable sales tax"));
        // The converted tax is rounded before the subtraction because the ledger entry was made in
        // whole cents; rounding only the final sum could leave stray cents over many invoices.
        sum += static_cast<double>(*sign) * (money::round_cents(tax->value_or(0) * *rate) - *held);
        return {};
      },
      start, end);
  if (!walked) return fail(walked.error());
  // Clears the binary fraction residue that adding many cent amounts leaves behind.
  return money::round_cents(sum);
}

// The rates without a jurisdiction that taxed lines of the period's posted invoices (at their
// exchange rate) and cash sales, with what they charged, by name: the rates the tax above came
// from, for the report to name.
constexpr std::string_view kRatesWithoutJurisdictionSql =
    "WITH charged AS ("
    " SELECT l.tax_rate_id AS rate_id, l.tax_amount * COALESCE(NULLIF(i.exchange_rate, 0), 1) AS tax"
    " FROM invoice_line_items l JOIN invoices i ON i.id = l.invoice_id"
    " WHERE i.status NOT IN ('void', 'draft') AND i.journal_entry_id IS NOT NULL"
    " AND i.invoice_date >= ?1 AND i.invoice_date <= ?2"
    " UNION ALL SELECT l.tax_rate_id, l.tax_amount FROM sales_receipt_lines l"
    " JOIN sales_receipts r ON r.id = l.receipt_id"
    " WHERE r.voided_at IS NULL AND r.receipt_date >= ?1 AND r.receipt_date <= ?2)"
    " SELECT t.id, t.name, t.rate, SUM(c.tax) FROM charged c JOIN tax_rates t ON t.id = c.rate_id"
    " WHERE t.jurisdiction_id IS NULL GROUP BY t.id HAVING ABS(SUM(c.tax)) >= " VELQUORN_SQL_HALF_CENT
    " ORDER BY t.name COLLATE NOCASE, t.id";

// Explains the figure above but need not add up to it: credits are not counted here, and a taxed
// line without a rate, or with a rate that no longer exists, drops out in the join. Rates whose
// charges cancel to less than half a cent are left out.
Result<std::vector<models::RateWithoutJurisdiction>> rates_without_jurisdiction(db::Database& db,
                                                                                std::string_view start,
                                                                                std::string_view end) {
  auto c = db.lock();
  return db::query_all(
      c, kRatesWithoutJurisdictionSql,
      [](const db::Statement& row) -> Result<models::RateWithoutJurisdiction> {
        models::RateWithoutJurisdiction r;
        VQ_READ(r.rate_id, row.get_int64(0));
        VQ_READ(r.name, row.get_text(1));
        VQ_READ(r.rate, row.get_real(2));
        VQ_READ(r.tax_charged, row.get_real(3));
        // The query sums unrounded line amounts, so rounding comes once, at the end: three lines
        // of 0.333 give 0.999 and are shown as 1.00.
        r.tax_charged = money::round_cents(r.tax_charged);
        return r;
      },
      start, end);
}

}  // namespace

Result<std::vector<models::SalesTaxCollected>> query_sales_tax_collected(
    db::Database& db, std::string_view start, std::string_view end,
    std::optional<std::int64_t> jurisdiction_id) {
  // Both joins are inner, so a row is listed only while its invoice and its jurisdiction exist.
  // The table read here is the invoice one; cash sales are not part of this list.
  constexpr std::string_view kSelect =
      "SELECT stc.id, stc.invoice_id, stc.jurisdiction_id, stc.taxable_amount, stc.tax_amount, "
      "stc.invoice_date, stc.collected_at, tj.name, i.invoice_number FROM sales_tax_collected stc "
      "JOIN tax_jurisdictions tj ON tj.id = stc.jurisdiction_id "
      "JOIN invoices i ON i.id = stc.invoice_id "
      "WHERE stc.invoice_date >= ?1 AND stc.invoice_date <= ?2";
  auto c = db.lock();
  // The third parameter exists only in this form of the statement, so the two calls differ in both
  // text and bound values.
  if (jurisdiction_id)
    return db::query_all(c, std::string(kSelect) +
                                " AND stc.jurisdiction_id = ?3 ORDER BY stc.invoice_date DESC",
                         models::map_row<models::SalesTaxCollected>, start, end, *jurisdiction_id);
  return db::query_all(c, std::string(kSelect) + " ORDER BY stc.invoice_date DESC", models::map_row<models::SalesTaxCollected>,
                       start, end);
}

Result<std::int64_t> record_sales_tax_collected(db::Database& db,
                                                const models::SalesTaxCollected& row) {
  // The values are matched by position, so their order must follow the fields of the target type.
  // The id, the collection time and the joined names in the row are not passed on.
  return invoice_service::insert_sales_tax_collected(
      db, {row.invoice_id, row.jurisdiction_id, row.taxable_amount, row.tax_amount, row.invoice_date});
}

// Gives each document's net amount to its home jurisdiction, then moves the parts taxed elsewhere.
// An invoice of 110 with 8 tax and 2 late fee nets to 100; if a tax row gives another jurisdiction
// 40, the home keeps 60 and the other gets 40, with the total still 100. Credits enter with the
// signs reversed, and write-off credits are left out.
Result<models::GrossSalesByJurisdiction> gross_sales_by_jurisdiction(db::Database& db,
                                                                     std::string_view start,
                                                                     std::string_view end) {
  auto c = db.lock();
  models::GrossSalesByJurisdiction out;
  double total = 0;
  auto walked = db::query_each(
      c, kGrossSalesSql,
      [&](const db::Statement& row) -> Status {
        auto j = row.get_opt_int64(0);
        if (!j) return fail(j.error());
        auto amount = row.get_opt_real(1);
        if (!amount) return fail(amount.error());
        const double a = amount->value_or(0);
        // The group without a jurisdiction has no entry in the map, yet its amount still counts in
        // the total, so the total may differ from the sum of the entries.
        if (*j) out.by_jurisdiction[**j] = a;
        total += a;
        return {};
      },
      start, end);
  if (!walked) return fail(walked.error());
  out.total = money::round_cents(total);
  return out;
}

Result<models::SalesTaxReport> build_sales_tax_report(db::Database& db, std::string_view start,
                                                      std::string_view end) {
  // Filled by position: the two dates, an empty jurisdiction list, six zero figures and an empty
  // rate list. A change to the field order of the report type has to be followed here.
  models::SalesTaxReport report{std::string(start), std::string(end), {}, 0, 0, 0, 0, 0, 0, {}};
  auto c = db.lock();
  // The date limits sit in the join condition, not in WHERE, so an active jurisdiction without
  // sales still gets a row of zeros. Invoices and receipts are counted apart because their ids may
  // coincide: three tax rows of invoice 7 and one of receipt 7 count as 2. The last column is true
  // only for a jurisdiction that has rates, none of them above zero; one with no rates at all is
  // not zero-rate.
  auto rows = db::query_all(
      c,
      "SELECT tj.id, tj.name, tj.jurisdiction_type, tj.state_code, tj.tax_rate, "
      "COALESCE(SUM(stc.taxable_amount), 0), COALESCE(SUM(stc.tax_amount), 0), "
      "COUNT(DISTINCT stc.invoice_id) + COUNT(DISTINCT stc.sales_receipt_id), "
      "EXISTS (SELECT 1 FROM tax_rates r WHERE r.jurisdiction_id = tj.id) AND "
      "NOT EXISTS (SELECT 1 FROM tax_rates r WHERE r.jurisdiction_id = tj.id AND r.rate > 0) "
      "FROM tax_jurisdictions tj LEFT JOIN sales_tax_activity stc ON stc.jurisdiction_id = tj.id "
      "AND stc.sale_date >= ?1 AND stc.sale_date <= ?2 "
      "WHERE tj.is_active = 1 GROUP BY tj.id ORDER BY tj.name",
      [](const db::Statement& st) -> Result<models::SalesTaxReportRow> {
        auto id = st.get_int64(0);
        auto name = st.get_text(1);
        auto kind = st.get_opt_text(2);
        auto state_code = st.get_opt_text(3);
        auto rate = st.get_real(4);
        auto taxable = st.get_real(5);
        auto tax = st.get_real(6);
        auto count = st.get_int64(7);
        auto zero = st.get_int64(8);
        // Returns the first failed read in column order, before any value is used.
        for (const AppError* e :
             {id ? nullptr : &id.error(), name ? nullptr : &name.error(),
              kind ? nullptr : &kind.error(), state_code ? nullptr : &state_code.error(),
              rate ? nullptr : &rate.error(), taxable ? nullptr : &taxable.error(),
              tax ? nullptr : &tax.error(), count ? nullptr : &count.error(),
              zero ? nullptr : &zero.error()})
          if (e) return fail(*e);
        models::SalesTaxReportRow r;
        r.jurisdiction_id = *id;
        r.jurisdiction_name = std::move(*name);
        // A NULL type is parsed as empty text rather than failing the report.
        r.jurisdiction_type = models::parse_jurisdiction_type(kind->value_or(""));
        r.state_code = std::move(*state_code);
        r.tax_rate = *rate;
        r.zero_rate = *zero == 1;
        // A zero-rate jurisdiction's sales are moved out of the taxable figure: 500 recorded as
        // taxable becomes 0 taxable and 500 untaxed. Exactly one of the two fields can be nonzero.
        r.total_taxable_sales = r.zero_rate ? 0 : *taxable;
        r.total_untaxed_sales = r.zero_rate ? *taxable : 0;
        r.total_tax_collected = *tax;
        r.invoice_count = *count;
        return r;
      },
      start, end);
  if (!rows) return fail(rows.error());
  // One call covers all jurisdictions, so the loop below only looks up its share; a jurisdiction
  // missing from the map had no sales in the period.
  auto gross = gross_sales_by_jurisdiction(db, start, end);
  if (!gross) return fail(gross.error());
  for (auto& r : *rows) {
    auto found = gross->by_jurisdiction.find(r.jurisdiction_id);
    r.gross_sales = found == gross->by_jurisdiction.end() ? 0 : found->second;
    // Exempt is what remains of gross after taxable, never below zero: 500 gross with 350 taxable
    // gives 150, while 300 gross with 350 taxable gives 0. For a zero-rate jurisdiction the whole
    // gross lands here.
    r.exempt_sales = money::round_cents(std::max(r.gross_sales - r.total_taxable_sales, 0.0));
    report.total_taxable_sales += r.total_taxable_sales;
    report.total_tax_collected += r.total_tax_collected;
    report.total_zero_rate_sales += r.total_untaxed_sales;
  }
  report.jurisdictions = std::move(*rows);
  // Taken from the gross query rather than summed over the rows, so it includes sales of inactive
  // jurisdictions and sales with no jurisdiction, neither of which has a row.
  report.total_gross_sales = gross->total;
  // Derived from the totals, so it can differ from the sum of the rows' exempt figures. Rows with
  // gross 100 and taxable 120, and gross 200 and taxable 150, show 0 and 50, but the total is 300
  // minus 270, or 30.
  report.total_exempt_sales =
      money::round_cents(std::max(report.total_gross_sales - report.total_taxable_sales, 0.0));
  auto unassigned = tax_without_jurisdiction(db, start, end);
  if (!unassigned) return fail(unassigned.error());
  report.tax_without_jurisdiction = *unassigned;
  auto unassigned_rates = rates_without_jurisdiction(db, start, end);
  if (!unassigned_rates) return fail(unassigned_rates.error());
  report.rates_without_jurisdiction = std::move(*unassigned_rates);
  return report;
}

Result<models::SalesTaxFiling> build_sales_tax_filing_report(db::Database& db,
                                                             std::int64_t jurisdiction_id,
                                                             std::string_view start,
                                                             std::string_view end) {
  // Loaded first so that a failed lookup ends the call before any sums are run; the name is also
  // needed for the result.
  auto jurisdiction = tax_jurisdiction_service::load_tax_jurisdiction(db, jurisdiction_id);
  if (!jurisdiction) return fail(jurisdiction.error());
  auto c = db.lock();
  // Computed for all jurisdictions even though one is wanted, because documents whose home is
  // elsewhere can move part of their sales here. Unlike the two reads below, a failure here fails
  // the whole report.
  auto gross = gross_sales_by_jurisdiction(db, start, end);
  if (!gross) return fail(gross.error());
  auto found = gross->by_jurisdiction.find(jurisdiction_id);
  const double gross_sales = found == gross->by_jurisdiction.end() ? 0 : found->second;
  // The rates check and the sums never fail the figures: a failed read counts as a jurisdiction
  // that is not zero-rate, with nothing collected.
  auto zero = db::query_int64(
      c,
      "SELECT EXISTS (SELECT 1 FROM tax_rates WHERE jurisdiction_id = ?1) AND "
      "NOT EXISTS (SELECT 1 FROM tax_rates WHERE jurisdiction_id = ?1 AND rate > 0)",
      jurisdiction_id);
  // True only when the read worked, returned a row and the value is 1.
  const bool zero_rate = zero && *zero && **zero == 1;
  struct Sums {
    double taxable = 0, tax = 0;
  };
  auto sums = db::query_one(
      c,
      "SELECT COALESCE(SUM(taxable_amount), 0), COALESCE(SUM(tax_amount), 0) "
      "FROM sales_tax_activity WHERE jurisdiction_id = ?1 AND sale_date >= ?2 AND sale_date <= ?3",
      [](const db::Statement& st) -> Result<Sums> {
        auto taxable = st.get_real(0);
        auto tax = st.get_real(1);
        if (!taxable || !tax) return fail(AppError::database("unreadable sums"));
        return Sums{*taxable, *tax};
      },
      jurisdiction_id, start, end);
  // A failed read and a missing row both fall back to the zeros of the struct's defaults.
  const Sums s = sums && *sums ? **sums : Sums{};
  // The filing is only built, not stored, and carries no id; saving it is a separate insert.
  models::SalesTaxFiling f;
  f.jurisdiction_id = jurisdiction_id;
  f.period_start = std::string(start);
  f.period_end = std::string(end);
  f.gross_sales = gross_sales;
  // Follows the same zero-rate rule as the full report, so for such a jurisdiction the gross sales
  // become the exempt figure on the next line.
  f.taxable_sales = zero_rate ? 0 : s.taxable;
  f.exempt_sales = money::round_cents(std::max(gross_sales - f.taxable_sales, 0.0));
  f.tax_collected = s.tax;
  // The tax due starts out equal to the tax collected, with adjustments at zero; it is a stored
  // figure of its own and does not follow later changes to the adjustments by itself.
  f.tax_due = s.tax;
  f.adjustments = 0;
  f.status = models::SalesTaxFilingStatus::Draft;
  f.jurisdiction_name = std::move(jurisdiction->name);
  return f;
}

}  // namespace velquorn::sales_tax_report_service
