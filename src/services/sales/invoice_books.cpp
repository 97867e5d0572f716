/*
 * Brings an invoice's journal entry and sales tax rows into line with the stored invoice, by
 * reversing and reposting rather than editing an entry in place. The two steps meet in
 * invoices.journal_entry_id: the sync sets or clears it, and the tax rebuild reads it to decide
 * whether rows may exist, so the sync has to run first. When a rate moves to another jurisdiction,
 * the same rebuild runs over the invoices under it, followed by the receipt and credit services'
 * own. No function here opens a transaction, so undoing a failure halfway is up to the caller's.
 */
#include "services/sales/invoice_books.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "services/sales_tax/tax_rate_service.h"
#include "services/ledger/ledger_service.h"
#include "services/sales/credit_service.h"
#include "services/sales/customer_service.h"
#include "services/sales/invoice_postings.h"
#include "services/sales/invoice_service.h"
#include "services/sales/sales_receipt_service.h"

namespace velquorn::invoice_service {

namespace {

// Both posting and withdrawing turn on this test. A status not listed, draft and void included,
// counts as not posted, so a new status stays out of the books until it is added here.
bool is_postable(models::InvoiceStatus s) {
  using S = models::InvoiceStatus;
  return s == S::Sent || s == S::Viewed || s == S::Partial || s == S::Paid || s == S::Overdue;
}

// Two entries match when their date and their line signatures agree. A difference in anything else
// does not cause a reversal and a fresh posting.
bool same_entry(const models::JournalEntry& stored, const models::JournalEntry& fresh) {
  if (stored.entry_date != fresh.entry_date || stored.lines.size() != fresh.lines.size())
    return false;
  auto a = ledger_service::journal_line_signatures(stored.lines);
  auto b = ledger_service::journal_line_signatures(fresh.lines);
  // Sorting makes the order of lines irrelevant while repeats still count: x, y matches y, x, but
  // x, x, y does not match x, y, y.
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

// The invoice must carry both its id and an entry id, since both are dereferenced unchecked. The
// link is cleared only once the reversal has succeeded, so a refused reversal leaves the invoice
// still pointing at its entry.
Status withdraw_entry(db::Database& db, const Invoice& inv) {
  if (auto r = ledger_service::reverse_entry_for_correction(
          db, *inv.journal_entry_id, fmt::format("Reversal of Invoice {}", inv.invoice_number));
      !r)
    return fail(r.error());
  return clear_invoice_journal_entry_id(db, *inv.id);
}

Status run_update(db::Database& db, std::string_view sql, std::optional<std::int64_t> a,
                  std::int64_t b) {
  auto c = db.lock();
  return db::execute(c, sql, a, b);
}

}  // namespace

// An empty answer is not a failure: it means no new entry was posted, whether the old one was
// kept, withdrawn or never there.
Result<std::optional<std::int64_t>> sync_invoice_journal_entry(db::Database& db, std::int64_t id) {
  using Posted = std::optional<std::int64_t>;
  auto inv = load_invoice(db, id);
  if (!inv) return fail(inv.error());
  const bool postable = is_postable(inv->status);
  if (inv->journal_entry_id) {
    if (!postable) {
      // Counted before anything is reversed. With even one payment row, a voided one included, the
      // entry stays and the call still succeeds.
      auto payments = count_invoice_payments(db, id);
      if (!payments) return fail(payments.error());
      if (*payments > 0) return Posted{};
      if (auto r = withdraw_entry(db, *inv); !r) return fail(r.error());
      return Posted{};
    }
    auto stored = ledger_service::load_journal_entry(db, *inv->journal_entry_id);
    if (!stored) return fail(stored.error());
    // The entry the invoice would get today is built only to be compared here. The one that is
    // posted further down is built again from a fresh load.
    auto fresh = invoice_postings::build_invoice_journal_entry(db, *inv);
    if (!fresh) return fail(fresh.error());
    if (same_entry(*stored, *fresh)) return Posted{};
    if (auto r = withdraw_entry(db, *inv); !r) return fail(r.error());
  }
  if (!postable) return Posted{};
  // Loaded again because withdraw_entry clears the link in the database, while inv still holds the
  // old entry id.
  auto current = load_invoice(db, id);
  if (!current) return fail(current.error());
  if (current->journal_entry_id) return Posted{};
  auto entry = invoice_postings::build_invoice_journal_entry(db, *current);
  if (!entry) return fail(entry.error());
  auto entry_id = ledger_service::post(db, std::move(*entry), ledger_service::kDocumentEntry);
  if (!entry_id) return fail(entry_id.error());
  // Without this link the next sync would find no entry and post the invoice a second time.
  if (auto r = set_invoice_journal_entry_id(db, *entry_id, id); !r) return fail(r.error());
  return Posted{*entry_id};
}

// An invoice that already has an entry returns early, so its tax rows are not rebuilt and repeated
// calls post nothing more.
Result<bool> ensure_invoice_entry(db::Database& db, std::int64_t id) {
  auto inv = load_invoice(db, id);
  if (!inv) return fail(inv.error());
  if (inv->journal_entry_id || !is_postable(inv->status)) return false;
  auto posted = sync_invoice_journal_entry(db, id);
  if (!posted) return fail(posted.error());
  // Has to follow the sync: the rebuild loads the invoice again and writes no rows unless the
  // entry id is already stored.
  if (auto r = rebuild_invoice_sales_tax(db, id); !r) return fail(r.error());
  return posted->has_value();
}

Status rebuild_invoice_sales_tax(db::Database& db, std::int64_t id) {
  {
    auto c = db.lock();
    // The old rows go before the entry is looked at, so an invoice whose entry was withdrawn ends
    // with none.
    if (auto r = db::execute(c, "DELETE FROM sales_tax_collected WHERE invoice_id = ?1", id); !r) return r;
  }
  auto inv = load_invoice(db, id);
  if (!inv) return fail(inv.error());
  if (!inv->journal_entry_id) return {};
  auto rates = tax_rate_service::query_active_tax_rates(db);
  if (!rates) return fail(rates.error());
  std::map<std::int64_t, std::int64_t> jurisdiction_of;
  // Only active rates that name a jurisdiction get in. A line whose rate is missing from this map
  // adds to no row.
  for (const auto& r : *rates)
    if (r.id && r.jurisdiction_id) jurisdiction_of[*r.id] = *r.jurisdiction_id;
  std::optional<std::int64_t> customer_rate;
  bool customer_exempt = false;
  if (auto customer = customer_service::load_customer(db, inv->customer_id)) {
    customer_rate = customer->tax_rate_id;
    customer_exempt = customer->tax_exempt;
  }

  // The fallback rate for lines without their own, and the rate for freight: the invoice's, else
  // the customer's, else the first active default.
  std::optional<std::int64_t> rate_id = inv->tax_rate_id ? inv->tax_rate_id : customer_rate;
  if (!rate_id) {
    for (const auto& r : *rates)
      if (r.is_default) {
        rate_id = r.id;
        break;
      }
  }
  // Points into rates, which must outlive it. It stays null when the chosen rate is not among the
  // active ones.
  const tax_rate_service::TaxRate* rate = nullptr;
  if (rate_id)
    for (const auto& r : *rates)
      if (r.id == rate_id) rate = &r;

  struct Totals {
    double taxable = 0;
    double tax = 0;
  };
  std::map<std::int64_t, Totals> by_jurisdiction;
  // Read by the same index as line_items, so it must hold one amount per line in the same order.
  const std::vector<double> taxable = discounted_line_amounts(*inv);
  for (std::size_t i = 0; i < inv->line_items.size(); ++i) {
    const auto& line = inv->line_items[i];
    std::optional<std::int64_t> line_rate = line.tax_rate_id;
    // A line that carries tax but names no rate is given the fallback, and the choice is stored on
    // the line. Later rebuilds then read it from there, even if the customer's or the default rate
    // has changed since.
    if (!line_rate && rate && !money::is_zero(line.tax_amount) && line.id) {
      line_rate = rate_id;
      if (auto r = run_update(db, "UPDATE invoice_line_items SET tax_rate_id = ?1 WHERE id = ?2",
                              rate_id, *line.id);
          !r)
        return r;
    }
    if (!line_rate || jurisdiction_of.empty()) continue;
    auto j = jurisdiction_of.find(*line_rate);
    if (j == jurisdiction_of.end()) continue;
    auto& t = by_jurisdiction[j->second];
    // A discounted amount below zero adds nothing to the taxable base, while the line's tax is
    // added with its sign.
    t.taxable += std::max(taxable[i], 0.0);
    t.tax += line.tax_amount;
  }
  // The freight as compute_freight_tax taxed it: never an exempt customer's.
  const bool taxed = !money::is_zero(inv->tax_amount) || inv->tax_rate_id || customer_rate;
  if (taxed && !customer_exempt && !money::within_half_cent(inv->freight_amount) && rate_id &&
      !jurisdiction_of.empty()) {
    auto j = jurisdiction_of.find(*rate_id);
    if (j != jurisdiction_of.end() && rate && is_freight_taxable(db, j->second)) {
      auto& t = by_jurisdiction[j->second];
      t.taxable += inv->freight_amount;
      // The rate is a percentage: 8.25 on freight of 20.00 adds 1.65 of tax, and the 20.00 joins
      // the taxable amount.
      t.tax += money::round_cents(rate->rate * inv->freight_amount / 100);
    }
  }
  // For example, tax of 10.00 at an exchange rate of 1.25 posts 12.50. With 6.00 and 3.00 in two
  // jurisdictions and 1.00 in none, the shares are 7.50, 3.75 and 1.25, and the last gets no row.
  if (inv->exchange_rate != 1.0 && !by_jurisdiction.empty()) {
    // In the company's currency, as the entry posts it: the tax the entry credits (the invoice's
    // tax at its rate, to cents) shared out by each jurisdiction's tax, with any tax of no
    // jurisdiction as a share of its own, so the rows and that share add up to what 2200 got.
    std::vector<ledger_service::WeightedPart<std::int64_t>> parts;
    double assigned = 0;
    for (auto& [jurisdiction, t] : by_jurisdiction) {
      parts.push_back({jurisdiction, t.tax});
      assigned += t.tax;
      t.taxable = money::round_cents(t.taxable * inv->exchange_rate);
    }
    if (!money::within_half_cent(inv->tax_amount - assigned))
      parts.push_back({std::nullopt, inv->tax_amount - assigned});
    const double posted = money::round_cents(inv->exchange_rate * inv->tax_amount);
    double weights = 0;
    for (const auto& p : parts) weights += p.weight;
    // With weights that sum to zero there is nothing to share by, as when the lines have a rate
    // but no tax, so each jurisdiction's tax is converted by itself.
    if (money::is_zero(weights)) {
      for (auto& [jurisdiction, t] : by_jurisdiction) t.tax = money::round_cents(t.tax * inv->exchange_rate);
    } else {
      for (const auto& share : ledger_service::allocate_by_weights(std::move(parts), posted))
        if (share.key) by_jurisdiction[*share.key].tax = share.amount;
    }
  }
  // A jurisdiction whose tax came to zero still gets its row, which keeps its taxable amount on
  // record.
  for (const auto& [jurisdiction, t] : by_jurisdiction) {
    if (auto r = insert_sales_tax_collected(db, {id, jurisdiction, t.taxable, t.tax, inv->invoice_date});
        !r)
      return fail(r.error());
  }
  return {};
}

// Call it once the rate's new jurisdiction is stored, because the invoice rebuild looks the
// jurisdiction up afresh. A null old or new jurisdiction matches no filing, so it holds no
// document back.
Status rebuild_sales_tax_under_rate(db::Database& db, std::int64_t rate_id,
                                    std::optional<std::int64_t> old_jurisdiction,
                                    std::optional<std::int64_t> new_jurisdiction) {
  // The ids are gathered before the first rebuild, because the filing test in the query reads the
  // very rows that a rebuild deletes and rewrites.
  std::vector<std::int64_t> ids;
  {
    auto c = db.lock();
    // Under the rate: a line names it, or the invoice's own rate (else its customer's, else the
    // default) is it. A return already filed for the old or the new jurisdiction, or for one the
    // invoice's rows now name, keeps the figures it was filed with.
    auto rows = db::query_all(
        c,
        "SELECT i.id FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id "
        "WHERE i.journal_entry_id IS NOT NULL AND i.status NOT IN ('draft', 'void') "
        "AND (EXISTS (SELECT 1 FROM invoice_line_items l WHERE l.invoice_id = i.id AND l.tax_rate_id = ?1) "
        "OR COALESCE(i.tax_rate_id, c.tax_rate_id) = ?1 "
        "OR (COALESCE(i.tax_rate_id, c.tax_rate_id) IS NULL "
        "AND EXISTS (SELECT 1 FROM tax_rates r WHERE r.id = ?1 AND r.is_default = 1))) "
        "AND NOT EXISTS (SELECT 1 FROM sales_tax_filings f WHERE f.status IN ('filed', 'paid') "
        "AND i.invoice_date >= f.period_start AND i.invoice_date <= f.period_end "
        "AND (f.jurisdiction_id IN (?2, ?3) OR f.jurisdiction_id IN "
        "(SELECT s.jurisdiction_id FROM sales_tax_collected s WHERE s.invoice_id = i.id))) "
        "ORDER BY i.id",
        [](const db::Statement& row) { return row.get_int64(0); }, rate_id, old_jurisdiction,
        new_jurisdiction);
    if (!rows) return fail(rows.error());
    ids = std::move(*rows);
  }
  for (const auto id : ids)
    if (auto r = rebuild_invoice_sales_tax(db, id); !r) return r;
  // Cash sales and credit memos under the rate: a line of theirs names it. The same filed
  // periods are left alone.
  auto under_rate = [&](std::string_view sql) -> Result<std::vector<std::int64_t>> {
    // The lock is held for the query alone. Each statement passed in shares one numbering: ?1 the
    // rate, ?2 the old jurisdiction, ?3 the new one.
    auto c = db.lock();
    return db::query_all(
        c, sql, [](const db::Statement& row) { return row.get_int64(0); }, rate_id, old_jurisdiction,
        new_jurisdiction);
  };
  auto receipts = under_rate(
      "SELECT r.id FROM sales_receipts r WHERE r.journal_entry_id IS NOT NULL AND r.voided_at IS NULL "
      "AND EXISTS (SELECT 1 FROM sales_receipt_lines l WHERE l.receipt_id = r.id AND l.tax_rate_id = ?1) "
      "AND NOT EXISTS (SELECT 1 FROM sales_tax_filings f WHERE f.status IN ('filed', 'paid') "
      "AND r.receipt_date >= f.period_start AND r.receipt_date <= f.period_end "
      "AND (f.jurisdiction_id IN (?2, ?3) OR f.jurisdiction_id IN "
      "(SELECT s.jurisdiction_id FROM sales_receipt_tax s WHERE s.receipt_id = r.id))) "
      "ORDER BY r.id");
  if (!receipts) return fail(receipts.error());
  for (const auto id : *receipts)
    if (auto r = sales_receipt_service::rebuild_receipt_sales_tax(db, id); !r) return r;
  // A null status or write-off flag reads as not void and not a write-off, so such a credit memo
  // is included. Write-offs are left out.
  auto credits = under_rate(
      "SELECT cc.id FROM customer_credits cc WHERE cc.journal_entry_id IS NOT NULL "
      "AND COALESCE(cc.status, '') <> 'void' AND COALESCE(cc.is_write_off, 0) = 0 "
      "AND EXISTS (SELECT 1 FROM customer_credit_lines l WHERE l.credit_id = cc.id AND l.tax_rate_id = ?1) "
      "AND NOT EXISTS (SELECT 1 FROM sales_tax_filings f WHERE f.status IN ('filed', 'paid') "
      "AND cc.credit_date >= f.period_start AND cc.credit_date <= f.period_end "
      "AND (f.jurisdiction_id IN (?2, ?3) OR f.jurisdiction_id IN "
      "(SELECT s.jurisdiction_id FROM customer_credit_tax s WHERE s.credit_id = cc.id))) "
      "ORDER BY cc.id");
  if (!credits) return fail(credits.error());
  for (const auto id : *credits)
    if (auto r = credit_service::rebuild_customer_credit_sales_tax(db, id); !r) return r;
  return {};
}

Result<std::int64_t> count_invoice_payments(db::Database& db, std::int64_t invoice_id) {
  auto c = db.lock();
  return db::one_row(db::query_int64(c, "SELECT COUNT(*) FROM payments WHERE invoice_id = ?1", invoice_id));
}

Status set_invoice_journal_entry_id(db::Database& db, std::int64_t entry_id, std::int64_t invoice_id) {
  return run_update(db,
                    "UPDATE invoices SET journal_entry_id = ?1, updated_at = datetime('now') WHERE id = ?2",
                    entry_id, invoice_id);
}

Status clear_invoice_journal_entry_id(db::Database& db, std::int64_t invoice_id) {
  auto c = db.lock();
  return db::execute(c, "UPDATE invoices SET journal_entry_id = NULL, updated_at = datetime('now') WHERE id = ?1", invoice_id);
}

// The result is unwrapped in three steps: the read succeeded, a row was found, and its flag is 1.
// A null flag reads as 0.
bool is_freight_taxable(db::Database& db, std::int64_t jurisdiction_id) {
  auto c = db.lock();
  auto v = db::query_int64(c, "SELECT COALESCE(freight_taxable, 0) FROM tax_jurisdictions WHERE id = ?1",
                           jurisdiction_id);
  return v && *v && **v == 1;
}

Result<std::int64_t> insert_sales_tax_collected(db::Database& db, const SalesTaxCollectedRow& row) {
  auto c = db.lock();
  if (auto r = db::execute(c, "INSERT INTO sales_tax_collected (invoice_id, jurisdiction_id, taxable_amount, tax_amount, "
      "invoice_date) VALUES (?1, ?2, ?3, ?4, ?5)", row.invoice_id, row.jurisdiction_id, row.taxable_amount, row.tax_amount, row.invoice_date); !r) return fail(r.error());
  // Read under the same lock hold as the insert, so that another insert on the connection cannot
  // change the id in between.
  return c.last_insert_rowid();
}

}  // namespace velquorn::invoice_service
