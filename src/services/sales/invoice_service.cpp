/*
 * Keeps invoices from first check to deletion: it figures totals and tax, numbers and stores
 * invoices, and moves stock, time entries, sales orders and ledger entries along with them.
 * Creating and updating go through check_invoice, then settle_invoice, which overwrites the
 * caller's totals and rate, and then a transaction that writes the rows and posts. The Invoice is
 * passed by reference down that path and gathers its id, number and entry id on the way. Voiding
 * undoes the effects one by one and keeps the row, while deletion is left to invoices with no
 * entry or payments. Loading and listing also turn past-due invoices overdue.
 */
#include "services/sales/invoice_service.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/dates.h"
#include "common/json.h"
#include "common/money.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/list_search.h"
#include "db/number_keys.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "db/row_version.h"
#include "models/row_read.h"
#include "services/catalog/stock_service.h"
#include "services/company/company_settings_service.h"
#include "services/sales_tax/tax_rate_service.h"
#include "services/currency/currency_service.h"
#include "services/ledger/ledger_service.h"
#include "services/sales/customer_service.h"
#include "services/sales/document_lines.h"
#include "services/sales/invoice_books.h"
#include "services/sales/invoice_payment_service.h"
#include "services/sales/invoice_postings.h"
#include "services/sales/reminder_service.h"
#include "services/sales/sales_order_service.h"
#include "services/sales/write_off_service.h"
#include "services/security/audit_service.h"

namespace velquorn::invoice_service {

namespace {

// Used by compute_due_date for a customer without payment terms of their own: an invoice of 15
// January then falls due on 14 February.
constexpr std::int32_t kDefaultTermsDays = 30;

// --- the audit rows of an invoice's changes ---

json finite_or_null(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// The audit text for an invoice created or deleted. JSON has no NaN or infinity, so a total that
// isn't finite is written as null.
std::string number_total(const Invoice& inv) {
  json j = json::object();
  j["invoice_number"] = inv.invoice_number;
  j["total"] = finite_or_null(inv.total);
  return j.dump();
}

// The audit text for an update. update_invoice makes it once from the stored invoice and once from
// the saved one, so the two can be compared.
std::string status_total(const Invoice& inv) {
  json j = json::object();
  j["status"] = models::as_str(inv.status);
  j["total"] = finite_or_null(inv.total);
  return j.dump();
}

// The audit row of a new invoice, shared by both ways of creating one. There are no old values,
// and without an id there is nothing to refer to and so no row.
std::optional<audit_service::AuditRow> inserted(const Invoice& made) {
  if (!made.id) return std::nullopt;
  return audit_service::AuditRow{"invoices", *made.id, "INSERT", std::nullopt, number_total(made)};
}


using money::round_cents;
using document_lines::line_net;

// The shortest decimal that reads back as the same double, without an exponent.
std::string plain_number(double v) {
  // NaN and infinity are answered first because NaN equals nothing, itself included, so the
  // read-back test in the loop below could not succeed for it.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  std::string s = fmt::format("{}", v);
  if (s.find_first_of("eE") == std::string::npos) return s;
  // fmt's shortest form chose an exponent: spell the digits out instead.
  for (int precision = 0; precision <= 1074; ++precision) {
    // Adds one decimal at a time until the text reads back as the same value. For 1e-7 the tries
    // up to six decimals read as 0, and the seventh gives 0.0000001. A large value such as 1e20
    // already matches with no decimals.
    std::string f = fmt::format("{:.{}f}", v, precision);
    if (std::stod(f) == v) return f;
  }
  return s;
}

// Text of nothing but white space counts as empty. The value is only tested: what gets stored
// keeps its spaces.
Status require_text(std::string_view value, std::string_view label) {
  if (!unicode::trim_white_space(value).empty()) return {};
  return fail(AppError::validation(fmt::format("{} cannot be empty", label)));
}

// For statements whose one parameter, ?1, is an id.
Status run_sql(db::Connection& c, std::string_view sql, std::int64_t id) {
  return db::execute(c, sql, id);
}

// The time billed on the invoice is unbilled again: the invoice is going, or going void.
Status unbill_time_entries(db::Connection& c, std::int64_t invoice_id) {
  // Finds the entries by their link to the invoice, so it has to run while that link still stands,
  // before a deletion removes the invoice row.
  return run_sql(c,
                 "UPDATE time_entries SET is_billed = 0, invoice_id = NULL, "
                 "updated_at = datetime('now') WHERE invoice_id = ?1",
                 invoice_id);
}

// Puts every product line's quantity back into stock (`type` "void", "delete", "invoice_edit").
Status return_stock(db::Database& db, std::int64_t id, const std::vector<InvoiceLineItem>& lines,
                    std::string_view type) {
  // Expects the lines as stored, since those are what was taken out. Lines without a product hold
  // no stock. A failure part way leaves the earlier adjustments made, and the transaction around
  // the call has to undo them.
  for (const auto& l : lines) {
    if (!l.product_id) continue;
    if (auto r = stock_service::record_stock_adjustment(db, *l.product_id, l.quantity, type,
                                                        "invoice", id, std::nullopt);
        !r)
      return r;
  }
  return {};
}

// Takes every product line's quantity out of stock as sold.
Status take_stock(db::Database& db, std::int64_t id, const std::vector<InvoiceLineItem>& lines) {
  // The mirror of return_stock, with the sign turned: a line of 3 is recorded as -3.
  for (const auto& l : lines) {
    if (!l.product_id) continue;
    if (auto r = stock_service::record_stock_adjustment(db, *l.product_id, -l.quantity, "sale",
                                                        "invoice", id, std::nullopt);
        !r)
      return r;
  }
  return {};
}

// Ties time entries to a stored invoice one at a time, checking each before marking it. The first
// entry that is gone or billed elsewhere stops the run with an error, and those already marked are
// undone only if the caller rolls back.
Status bill_time_entries(db::Database& db, std::int64_t invoice_id,
                         const std::vector<std::int64_t>& time_entry_ids) {
  auto c = db.lock();
  for (const auto entry_id : time_entry_ids) {
    struct Billed {
      bool elsewhere = false;
      std::optional<std::string> number;
    };
    // The flag is true just for an entry that is billed and tied to a different invoice. One
    // already on this invoice passes, so an id that occurs twice in the list does no harm: the
    // second time it is found on this same invoice. The left join keeps the entry's row when it
    // has no invoice.
    auto row = db::query_one(
        c,
        "SELECT t.is_billed = 1 AND t.invoice_id IS NOT NULL AND t.invoice_id != ?2, "
        "i.invoice_number FROM time_entries t LEFT JOIN invoices i ON i.id = t.invoice_id "
        "WHERE t.id = ?1",
        [](const db::Statement& st) -> Result<Billed> {
          Billed b;
          VQ_READ(b.elsewhere, st.get_flag_nonzero(0));
          VQ_READ(b.number, st.get_opt_text(1));
          return b;
        },
        entry_id, invoice_id);
    if (!row) return fail(row.error());
    // The answer has three cases: an error, no row, or a row. No row means the entry was removed
    // after the user picked it.
    if (!*row)
      return fail(AppError::not_found("One of the time entries being billed no longer exists."));
    if ((*row)->elsewhere)
      return fail(AppError::validation(fmt::format("Some of this time was already billed on invoice {}.",
                                                   unicode::echoed((*row)->number.value_or("")))));
    if (auto r = db::execute(c, "UPDATE time_entries SET is_billed = 1, invoice_id = ?1, updated_at = datetime('now') "
        "WHERE id = ?2", invoice_id, entry_id); !r) return r;
  }
  return {};
}

// What the page's check lets through but the books do not take: a date that is no real day
// ("2024-02-30") and amounts beyond what the books hold or not numbers at all.
Status check_bookable(const Invoice& inv) {
  if (auto r = ledger_service::check_book_date(inv.invoice_date, "Invoice date"); !r) return r;
  if (auto r = ledger_service::check_book_date(inv.due_date, "Due date"); !r) return r;
  // Counts from 1 so that a message names the line as the user sees it.
  int n = 0;
  for (const auto& l : inv.line_items) {
    ++n;
    if (auto r = money::check_quantity(l.quantity, fmt::format("Line item {} quantity", n)); !r) return r;
    if (auto r = money::check_amount(l.unit_price, fmt::format("Line item {} price", n)); !r) return r;
    if (auto r = money::check_amount(l.line_total, fmt::format("Line item {} amount", n)); !r) return r;
  }
  if (auto r = money::check_amount(inv.freight_amount, "Freight"); !r) return r;
  if (!std::isfinite(inv.exchange_rate))
    return fail(AppError::validation("Exchange rate must be a number"));
  // The figures here are those recompute_invoice_totals has just set, so this catches lines that
  // are each acceptable but add up to more than the books hold.
  if (auto r = money::check_amount(inv.total, "Total"); !r) return r;
  if (auto r = money::check_amount(inv.amount_paid, "Amount paid"); !r) return r;
  return money::check_amount(inv.balance_due, "Balance due");
}

// The checks and figures creation and update share: the lines, the currency and its rate, the
// freight tax and every total to cents, then what the books take.
Status settle_invoice(db::Database& db, Invoice& inv) {
  // The order matters. The lines are checked before anything is figured from them, and the freight
  // tax must be known before the totals, which include it.
  if (auto r = check_invoice_lines(inv); !r) return r;
  if (auto r = apply_invoice_exchange_rate(db, inv); !r) return r;
  auto freight_tax = compute_freight_tax(db, inv);
  if (!freight_tax) return fail(freight_tax.error());
  recompute_invoice_totals(inv, *freight_tax);
  // The part that completes an order billed in stages squares the order's discount.
  auto closing = sales_order_service::closing_part_discount(db, inv);
  if (!closing) return fail(closing.error());
  // The closing discount can only be worked out from an invoice that already has totals, hence the
  // second pass. It replaces the discount that the percentage gave in the first pass, and tax,
  // total and balance follow from it.
  if (*closing) recompute_invoice_totals(inv, *freight_tax, *closing);
  return check_bookable(inv);
}

// The invoice row and its lines, numbered when its number is empty; nothing of the books.
Status insert_invoice_rows(db::Database& db, Invoice& inv) {
  // The number is drawn inside the caller's transaction, so a failed insert also takes back the
  // step of the counter. An invoice that came with a number leaves the counter alone.
  if (inv.invoice_number.empty()) {
    auto number = next_document_number(db, DocumentKind::Invoice);
    if (!number) return fail(number.error());
    inv.invoice_number = std::move(*number);
  }
  {
    auto c = db.lock();
    if (auto r = db::execute(c, "INSERT INTO invoices (invoice_number, customer_id, estimate_id, invoice_date, due_date, "
        "status, subtotal, tax_amount, discount_amount, discount_percent, total, amount_paid, "
        "balance_due, notes, terms, footer, project_id, sales_order_id, tax_rate_id, ship_via, "
        "freight_amount, currency_code, exchange_rate, customer_po_number, expected_date, bill_to, "
        "ship_to) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
        "?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27)", inv.invoice_number, inv.customer_id, inv.estimate_id, inv.invoice_date, inv.due_date, models::as_str(inv.status), inv.subtotal, inv.tax_amount, inv.discount_amount, inv.discount_percent, inv.total, inv.amount_paid, inv.balance_due, inv.notes, inv.terms, inv.footer, inv.project_id, inv.sales_order_id, inv.tax_rate_id, inv.ship_via, inv.freight_amount, inv.currency_code, inv.exchange_rate, inv.customer_po_number, inv.expected_date, inv.bill_to, inv.ship_to); !r) return r;
    // Read under the same lock as the insert, before another insert can change it. The lines below
    // need this id as their parent.
    inv.id = c.last_insert_rowid();
  }
  for (auto& line : inv.line_items) {
    line.invoice_id = inv.id;
    if (auto r = insert_invoice_line(db, line); !r) return fail(r.error());
  }
  return {};
}

Status insert_invoice(db::Database& db, Invoice& inv) {
  // The rows go in first because the steps after them work from the invoice's id: the stock
  // records refer to it, and the entry and the sales tax are made from what is stored under it.
  if (auto r = insert_invoice_rows(db, inv); !r) return r;
  if (auto r = take_stock(db, *inv.id, inv.line_items); !r) return r;
  auto posted = sync_invoice_journal_entry(db, *inv.id);
  if (!posted) return fail(posted.error());
  // The sync may succeed without an entry to report; inv then keeps the id it had.
  if (*posted) inv.journal_entry_id = *posted;
  return rebuild_invoice_sales_tax(db, *inv.id);
}

}  // namespace

Result<std::string> compute_due_date(db::Database& db, std::int64_t customer_id,
                                     std::string_view invoice_date) {
  auto customer = customer_service::load_customer(db, customer_id);
  if (!customer) return fail(customer.error());
  using namespace std::chrono;
  // A date that can't be parsed counts as today, so the caller gets a due date and not an error. A
  // customer that can't be loaded is an error.
  const year_month_day start = dates::parse(invoice_date).value_or(clock::today());
  // Days are added on the calendar's running day count, so month ends and leap years come out
  // right.
  const int terms = customer->payment_terms.value_or(kDefaultTermsDays);
  return dates::format(year_month_day{sys_days{start} + days{terms}});
}

// --- loaders ------------------------------------------------------------------------------

namespace {

// Marks the invoices past due as of today's local date (not SQLite's UTC one: an invoice due
// today is not overdue this evening), one invoice or all of them.
Status mark_overdue(db::Connection& c, std::optional<std::int64_t> id) {
  // With ?1 null the first condition holds for every invoice. Drafts, paid and void invoices are
  // left alone by the status list. Dates are compared as text, which works because year, month and
  // day stand in that order, and the strict comparison spares an invoice due today.
  return db::execute(
      c,
      "UPDATE invoices SET status = 'overdue', updated_at = datetime('now') "
      "WHERE (?1 IS NULL OR id = ?1) AND status IN ('sent', 'viewed', 'partial') AND due_date < ?2",
      id, clock::today_text());
}

}  // namespace

// Reads the row and its lines under one lock and answers them as one Invoice. Called inside a
// transaction it may also write the overdue status, so callers there must expect the row to
// change.
Result<Invoice> load_invoice(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  // Stored only as part of a transaction the caller commits: a load outside one must not leave
  // a write behind when the caller then refuses (a payment above the balance, a closed period).
  const bool in_transaction = c.in_transaction();
  // Runs before the select so that the row read below already carries the new status.
  if (in_transaction)
    if (auto r = mark_overdue(c, id); !r) return fail(std::move(r.error()));
  static const std::string kById = std::string(models::kInvoiceSelect) + " WHERE i.id = ?1";
  auto row = db::found_or(db::query_one(c, kById, models::map_invoice_row, id),
                          AppError::not_found(fmt::format("Invoice {} not found", id)));
  if (!row) return fail(std::move(row.error()));
  Invoice inv = std::move(*row);
  using S = models::InvoiceStatus;
  // The same rule as mark_overdue, applied to the copy alone. Its three statuses and its date test
  // must match those in that SQL, or an invoice would read differently inside and outside a
  // transaction.
  if (!in_transaction && (inv.status == S::Sent || inv.status == S::Viewed || inv.status == S::Partial) &&
      inv.due_date < clock::today_text())
    inv.status = S::Overdue;
  auto lines = load_invoice_lines(c, id);
  if (!lines) return fail(lines.error());
  inv.line_items = std::move(*lines);
  return inv;
}

// The transaction around the load is what makes load_invoice store an overdue status and not
// merely show it.
Result<Invoice> read_invoice(db::Database& db, std::int64_t id) {
  return db::load_in_transaction(db, [&] { return load_invoice(db, id); });
}

// For callers that already hold a connection, as load_invoice does; fetch_invoice_lines is the
// same for those that have just the database. An invoice without lines gives an empty list, as
// does an id that doesn't exist.
Result<std::vector<InvoiceLineItem>> load_invoice_lines(db::Connection& conn, std::int64_t id) {
  return db::query_all(conn, "SELECT * FROM invoice_line_items WHERE invoice_id = ?1 ORDER BY line_order",
                       models::map_row<models::InvoiceLineItem>, id);
}

Result<std::vector<InvoiceLineItem>> fetch_invoice_lines(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return load_invoice_lines(c, id);
}

// --- creating -------------------------------------------------------------------------------

Status check_invoice(const Invoice& inv, bool require_number) {
  if (require_number)
    if (auto r = require_text(inv.invoice_number, "Invoice number"); !r) return r;
  if (auto r = dates::validate_date(inv.invoice_date, "Invoice date"); !r) return r;
  if (auto r = dates::validate_date(inv.due_date, "Due date"); !r) return r;
  // A line's own fault is named before the totals it throws off: a creator that figures its
  // totals before the check hears of the line, as the page does.
  int n = 0;
  for (const auto& line : inv.line_items) {
    ++n;
    if (auto r = require_text(line.description, fmt::format("Line item {} description", n)); !r)
      return r;
    // Written as a negation so that NaN is refused as well: no comparison with NaN is true.
    if (!(line.quantity > 0))
      return fail(
          AppError::validation(fmt::format("Line item {} quantity must be greater than zero", n)));
  }
  // Unit prices aren't in this list, so a single line may be a credit as long as the totals stay
  // at zero or above. NaN passes the comparison below and is left to check_bookable, after the
  // totals have been figured anew.
  const std::array<std::pair<double, std::string_view>, 6> amounts{{
      {inv.subtotal, "Subtotal"},
      {inv.tax_amount, "Tax amount"},
      {inv.total, "Total"},
      {inv.amount_paid, "Amount paid"},
      {inv.balance_due, "Balance due"},
      {inv.discount_amount, "Discount amount"},
  }};
  for (const auto& [value, label] : amounts)
    if (value < 0) return fail(AppError::validation(fmt::format("{} cannot be negative", label)));
  if (auto r = money::check_percent(inv.discount_percent, "Discount percent"); !r) return r;
  if (inv.line_items.empty()) return fail(AppError::other("Invoice must have at least one line item"));
  return {};
}

// Applies the shared line checks with wording of its own. A customer id of 0 stands for none
// chosen.
Status check_invoice_lines(const Invoice& inv) {
  if (inv.customer_id == 0) return fail(AppError::validation("Customer is required"));
  return document_lines::check_lines(
      inv.line_items,
      {.no_lines = "At least one line item is required",
       .no_description = "Line item description is required",
       .quantity = "Line item quantity must be positive. To credit an amount back, use a negative unit price.",
       .below_nothing = "The credit lines on this invoice come to more than the charges, so the invoice totals "
                        "less than nothing. Issue a credit memo instead."});
}

// Settles the currency and its rate. Whatever rate the caller put on the invoice is overwritten:
// with 1 for the home currency, or with the rate on file for the invoice date. An update goes
// through here too, so changing the invoice date can change the rate.
Status apply_invoice_exchange_rate(db::Database& db, Invoice& inv) {
  const std::string home = currency_service::get_home_currency_code(db);
  // A blank currency means the home currency and is filled in, so the stored row names one.
  if (unicode::trim_white_space(inv.currency_code).empty()) inv.currency_code = home;
  if (currency_service::is_home_currency(inv.currency_code, home)) {
    inv.exchange_rate = 1.0;
    return {};
  }
  auto rate = currency_service::find_exchange_rate_for_date(db, inv.currency_code, home,
                                                            inv.invoice_date);
  if (!rate)
    return fail(AppError::validation(fmt::format(
        "No exchange rate on file for {} to {} on {}. Add one under Settings \u2192 Currencies "
        "before invoicing in {}.",
        unicode::echoed(inv.currency_code), unicode::echoed(home), unicode::echoed(inv.invoice_date),
        unicode::echoed(inv.currency_code))));
  // Refuses zero, negative and NaN rates, since the postings multiply by this figure and a zero
  // would wipe out the receivable. plain_number shows the bad rate without an exponent.
  if (!(rate->rate > 0))
    return fail(AppError::validation(fmt::format("The {} to {} exchange rate on file is {}, which cannot be used.",
                                                 unicode::echoed(inv.currency_code), unicode::echoed(home),
                                                 plain_number(rate->rate))));
  inv.exchange_rate = rate->rate;
  return {};
}

Result<std::optional<double>> lookup_freight_tax_rate(db::Database& db, std::int64_t customer_id,
                                                      std::optional<std::int64_t> tax_rate_id) {
  auto rates = tax_rate_service::query_active_tax_rates(db);
  const std::vector<tax_rate_service::TaxRate> active = rates ? std::move(*rates)
                                                              : std::vector<tax_rate_service::TaxRate>{};
  // The rate is chosen in steps: the one named on the invoice, then the customer's, then the
  // active rate marked as default. Whichever is found must still be active and belong to a
  // jurisdiction that taxes freight, or the freight goes untaxed.
  auto id = tax_rate_id;
  // A tax-exempt customer's sale is not taxed, and neither is its delivery: the freight of an
  // exempt customer is never taxed by itself (tax on a line is always the user's own choice).
  if (auto customer = customer_service::load_customer(db, customer_id)) {
    // Comes before the choice of a rate, so an exemption wins even over a rate named on the
    // invoice.
    if (customer->tax_exempt) return std::optional<double>{};
    if (!id) id = customer->tax_rate_id;
  }
  if (!id) {
    for (const auto& r : active)
      if (r.is_default) {
        id = r.id;
        break;
      }
  }
  // No rate named and no default: an empty answer, which compute_freight_tax turns into zero tax
  // and not an error.
  if (!id) return std::optional<double>{};
  for (const auto& r : active) {
    if (r.id != id) continue;
    // A rate with no jurisdiction has nothing to say that freight is taxable, so it counts as not
    // taxed.
    if (!r.jurisdiction_id || !is_freight_taxable(db, *r.jurisdiction_id))
      return std::optional<double>{};
    return std::optional<double>(r.rate);
  }
  return std::optional<double>{};
}

// The rate is a percentage: freight of 25.00 at 8 gives 2.00. Without freight no rate is looked up
// at all.
Result<double> compute_freight_tax(db::Database& db, const Invoice& inv) {
  if (money::is_zero(inv.freight_amount)) return 0.0;
  auto rate = lookup_freight_tax_rate(db, inv.customer_id, inv.tax_rate_id);
  if (!rate) return fail(rate.error());
  if (!*rate) return 0.0;
  return round_cents(inv.freight_amount * **rate / 100);
}

// Sets the five figures from the lines, the freight and its tax. With nets of 200.00, line tax of
// 15.00, freight of 10.00 taxed 0.80 and a 10 percent discount, the tax is 15.80, the discount
// 20.00 and the total 205.80; with 50.00 paid, 155.80 is due. A late fee has no part in this and
// must be added afterwards.
double recompute_invoice_totals(Invoice& inv, double freight_tax, std::optional<double> discount) {
  const auto sums = document_lines::settle_lines(inv.line_items);
  inv.subtotal = round_cents(sums.nets);
  inv.tax_amount = round_cents(freight_tax + sums.taxes);
  // A discount handed in replaces the percentage, even when it is 0; only an absent one uses
  // discount_percent. The percentage applies to the lines' net, not to freight or tax.
  inv.discount_amount = round_cents(discount ? *discount : inv.discount_percent / 100 * inv.subtotal);
  inv.total = round_cents(inv.subtotal - inv.discount_amount + inv.freight_amount + inv.tax_amount);
  inv.balance_due = round_cents(inv.total - inv.amount_paid);
  return inv.balance_due;
}

// Answers one amount per line, in line order: its net less its part of the invoice discount. Nets
// of 100.00 and 50.00 with a 10 percent discount share 15.00 as 10.00 and 5.00, leaving 90.00 and
// 45.00. The invoice itself isn't changed.
std::vector<double> discounted_line_amounts(const Invoice& inv) {
  std::vector<double> amounts;
  std::vector<ledger_service::WeightedPart<std::size_t>> weights;
  double nets = 0;
  for (const auto& l : inv.line_items) {
    const double net = line_net(l);
    // The key is the line's index, taken before its amount is added, so that a share can find its
    // way back to its line.
    weights.push_back({amounts.size(), net});
    amounts.push_back(net);
    nets += net;
  }
  // Rounded in the same two steps as recompute_invoice_totals, subtotal first and then discount,
  // so that the parts shared out here add up to the discount the invoice shows.
  const double discount = round_cents(inv.discount_percent / 100 * round_cents(nets));
  if (money::is_zero(discount)) return amounts;
  // Every part is keyed, so the shares come back in line order with the last line taking what
  // rounding leaves; lines that cancel out to nothing have no proportion to share by.
  for (const auto& share : ledger_service::allocate_by_weights(std::move(weights), discount))
    if (share.key) amounts[*share.key] = round_cents(amounts[*share.key] - share.amount);
  return amounts;
}

// Tax is figured on the amount after the discount, but the line total keeps the full net. A net of
// 100.00 discounted to 90.00 and taxed at 8 percent gets a tax of 7.20 and a line total of 107.20,
// since the discount is taken once, on the invoice as a whole.
void tax_lines_at_rates(Invoice& inv, std::span<const tax_rate_service::TaxRate> rates) {
  const std::vector<double> amounts = discounted_line_amounts(inv);
  for (std::size_t i = 0; i < inv.line_items.size(); ++i) {
    auto& l = inv.line_items[i];
    // A line without a rate, or with one that isn't in rates, keeps the tax it came with.
    if (!l.tax_rate_id) continue;
    const auto rate = std::find_if(rates.begin(), rates.end(),
                                   [&](const auto& r) { return r.id == l.tax_rate_id; });
    if (rate == rates.end()) continue;
    l.tax_amount = round_cents(amounts[i] * rate->rate / 100);
    l.line_total = round_cents(l.tax_amount + line_net(l));
  }
}

// Changes the lines alone. The invoice's own figures stay as they were until
// recompute_invoice_totals runs again.
Status tax_lines_at_active_rates(db::Database& db, Invoice& inv) {
  auto rates = tax_rate_service::query_active_tax_rates(db);
  if (!rates) return fail(rates.error());
  tax_lines_at_rates(inv, *rates);
  return {};
}

Status ensure_invoice_number_unique(db::Database& db, std::string_view number,
                                    std::optional<std::int64_t> exclude_id) {
  // An empty number is no clash: insert_invoice_rows will draw a free one.
  if (unicode::trim_white_space(number).empty()) return {};
  auto c = db.lock();
  // IS NOT also works with null, where != would match no row. A new invoice passes no id and is
  // compared with every invoice, while an update leaves out its own row and can keep its number.
  auto count = db::query_int64(
      c, "SELECT COUNT(*) FROM invoices WHERE invoice_number = ?1 AND id IS NOT ?2", number,
      exclude_id);
  if (!count || !*count || **count < 1) return {};  // a failed check lets the schema decide
  return fail(AppError::validation(fmt::format(
      "Invoice number {} is already used by another invoice. Invoice numbers must be unique.",
      unicode::echoed(number))));
}

Result<std::string> next_document_number(db::Database& db, DocumentKind kind) {
  // Fixed statements per kind: no name is ever pasted from outside.
  const bool invoice = kind == DocumentKind::Invoice;
  const std::string_view read = invoice
      ? "SELECT invoice_prefix, next_invoice_number FROM company_settings WHERE id = 1"
      : "SELECT estimate_prefix, next_estimate_number FROM company_settings WHERE id = 1";
  const std::string_view taken = invoice
      ? "SELECT EXISTS(SELECT 1 FROM invoices WHERE invoice_number = ?1)"
      : "SELECT EXISTS(SELECT 1 FROM estimates WHERE estimate_number = ?1)";
  const std::string_view advance = invoice
      ? "UPDATE company_settings SET next_invoice_number = ?1, updated_at = datetime('now') WHERE id = 1"
      : "UPDATE company_settings SET next_estimate_number = ?1, updated_at = datetime('now') WHERE id = 1";
  // Held from reading the counter to storing the next value, so no other user of this connection
  // can draw the same number in between.
  auto c = db.lock();
  struct Counter {
    std::string prefix;
    std::int64_t next = 0;
  };
  auto counter = db::one_row(db::query_one(c, read, [](const db::Statement& st) -> Result<Counter> {
    Counter k;
    VQ_READ(k.prefix, st.get_text(0));
    VQ_READ(k.next, st.get_int32(1));
    return k;
  }));
  if (!counter) return fail(counter.error());
  std::int64_t n = counter->next;
  std::string candidate;
  // Steps over numbers already in use, for instance ones typed in by hand. With a prefix of A- and
  // a counter at 41, if A-41 exists the answer is A-42 and the counter is stored as 43.
  for (;; ++n) {
    candidate = fmt::format("{}{}", counter->prefix, n);
    auto exists = db::one_row(db::query_int64(c, taken, candidate));
    if (!exists) return fail(exists.error());
    if (*exists == 0) break;
  }
  if (auto r = db::execute(c, advance, n + 1); !r) return fail(r.error());
  return candidate;
}

// Stores one line and answers its id. The caller must have set invoice_id, as this takes the line
// as it is.
Result<std::int64_t> insert_invoice_line(db::Database& db, const InvoiceLineItem& l) {
  auto c = db.lock();
  if (auto r = db::execute(c, "INSERT INTO invoice_line_items (invoice_id, product_id, service_id, line_order, "
      "description, quantity, unit_price, discount_percent, tax_rate_id, tax_amount, line_total, "
      "attributes, sales_order_line_item_id, class_id, location_id) VALUES (?1, ?2, ?3, ?4, ?5, "
      "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)", l.invoice_id, l.product_id, l.service_id, l.line_order, l.description, l.quantity, l.unit_price, l.discount_percent, l.tax_rate_id, l.tax_amount, l.line_total, models::serialize_line_attributes(l.attributes), l.sales_order_line_item_id, l.class_id, l.location_id); !r) return fail(r.error());
  return c.last_insert_rowid();
}

namespace {

// Figures and checks first, then opens the transaction for the writes. insert_invoice works on inv
// by reference, so the copy answered has its id, its number and its entry's id.
Result<Invoice> record_invoice(db::Database& db, Invoice inv) {
  if (auto r = settle_invoice(db, inv); !r) return fail(r.error());
  if (auto r = ensure_invoice_number_unique(db, inv.invoice_number, std::nullopt); !r)
    return fail(r.error());
  if (auto r = db::in_transaction(db, [&](db::Connection&) { return insert_invoice(db, inv); }); !r)
    return fail(r.error());
  return inv;
}

Result<Invoice> record_invoice_history(db::Database& db, Invoice inv) {
  if (auto r = settle_invoice(db, inv); !r) return fail(r.error());
  // Paid in full, or (void) nothing paid or owing, as the books show a void invoice.
  if (inv.status == models::InvoiceStatus::Paid) inv.amount_paid = inv.total;
  if (inv.status == models::InvoiceStatus::Void) inv.amount_paid = 0;
  if (inv.status == models::InvoiceStatus::Paid || inv.status == models::InvoiceStatus::Void)
    inv.balance_due = 0;
  if (auto r = ensure_invoice_number_unique(db, inv.invoice_number, std::nullopt); !r)
    return fail(r.error());
  // Stores the rows and nothing else: no stock is taken, no entry posted and no sales tax built.
  // The missing entry is what later tells a void that this invoice's paid figure moved no money.
  if (auto r = db::in_transaction(db, [&](db::Connection&) { return insert_invoice_rows(db, inv); }); !r)
    return fail(r.error());
  return inv;
}

}  // namespace

Result<Invoice> create_invoice(db::Database& db, Invoice inv,
                               const std::vector<std::int64_t>& time_entry_ids) {
  if (auto r = check_invoice(inv, false); !r) return fail(r.error());
  return audit_service::write_audited(
      db,
      [&]() -> Result<Invoice> {
        // Time can only be billed once the invoice has an id, so this comes after the record. If
        // an entry is refused, the whole creation answers with that error.
        auto made = record_invoice(db, std::move(inv));
        if (!made || !made->id || time_entry_ids.empty()) return made;
        if (auto r = bill_time_entries(db, *made->id, time_entry_ids); !r) return fail(r.error());
        return made;
      },
      [](const Invoice& made) { return inserted(made); });
}

// For invoices brought in as they already stood. They get the same checks, figures and audit row
// as a new one, but go through record_invoice_history and so leave the books alone.
Result<Invoice> create_invoice_history(db::Database& db, Invoice inv) {
  if (auto r = check_invoice(inv, false); !r) return fail(r.error());
  return audit_service::write_audited(
      db, [&] { return record_invoice_history(db, std::move(inv)); },
      [](const Invoice& made) { return inserted(made); });
}

// --- updating -------------------------------------------------------------------------------

namespace {

// Replaces the stored invoice with inv and brings stock, entry, sales tax and balance into line.
// It must run inside a transaction, because between its steps the invoice has no lines and its
// stock is back on the shelf.
Status rewrite_invoice(db::Database& db, std::int64_t id, Invoice& inv) {
  // Read before the delete below, as these quantities are the ones to put back. A line changed
  // from 5 to 3 returns 5 here and takes 3 later, so the stock ends up 2 higher.
  auto stored_lines = fetch_invoice_lines(db, id);
  if (!stored_lines) return fail(stored_lines.error());
  if (auto r = return_stock(db, id, *stored_lines, "invoice_edit"); !r) return r;
  {
    auto c = db.lock();
    // The links to an estimate and a sales order and the late fee columns aren't in this
    // statement, so an edit leaves them as stored, whatever inv holds.
    if (auto r = db::execute(c, "UPDATE invoices SET invoice_number = ?1, customer_id = ?2, invoice_date = ?3, "
        "due_date = ?4, status = ?5, subtotal = ?6, tax_amount = ?7, discount_amount = ?8, "
        "discount_percent = ?9, total = ?10, amount_paid = ?11, balance_due = ?12, notes = ?13, "
        "terms = ?14, footer = ?15, project_id = ?16, tax_rate_id = ?17, ship_via = ?18, "
        "freight_amount = ?19, currency_code = ?20, exchange_rate = ?21, "
        "customer_po_number = ?22, expected_date = ?23, bill_to = ?24, ship_to = ?25, "
        "updated_at = datetime('now') WHERE id = ?26", inv.invoice_number, inv.customer_id, inv.invoice_date, inv.due_date, models::as_str(inv.status), inv.subtotal, inv.tax_amount, inv.discount_amount, inv.discount_percent, inv.total, inv.amount_paid, inv.balance_due, inv.notes, inv.terms, inv.footer, inv.project_id, inv.tax_rate_id, inv.ship_via, inv.freight_amount, inv.currency_code, inv.exchange_rate, inv.customer_po_number, inv.expected_date, inv.bill_to, inv.ship_to, id); !r) return r;
    // Lines are deleted and inserted again, not matched up, so they get new ids on every save.
    if (auto r = run_sql(c, "DELETE FROM invoice_line_items WHERE invoice_id = ?1", id); !r) return r;
  }
  for (auto& line : inv.line_items) {
    line.invoice_id = id;
    if (auto r = insert_invoice_line(db, line); !r) return fail(r.error());
  }
  if (auto r = take_stock(db, id, inv.line_items); !r) return r;
  auto posted = sync_invoice_journal_entry(db, id);
  if (!posted) return fail(posted.error());
  if (*posted) inv.journal_entry_id = *posted;
  if (auto r = rebuild_invoice_sales_tax(db, id); !r) return r;
  // The paid amount, balance and status written above are provisional. The refresh settles them
  // from what is stored, and its figures are copied back so that the caller sees the same as the
  // database.
  auto refreshed = invoice_payment_service::refresh_invoice_balance(db, id);
  if (!refreshed) return fail(refreshed.error());
  inv.amount_paid = refreshed->amount_paid;
  inv.balance_due = refreshed->balance_due;
  inv.status = refreshed->status;
  return {};
}

}  // namespace

namespace {

Result<Invoice> update_invoice_record(db::Database& db, Invoice inv) {
  if (auto r = settle_invoice(db, inv); !r) return fail(r.error());
  if (!inv.id) return fail(AppError::validation("Invoice ID required"));
  const std::int64_t id = *inv.id;
  // Passes the invoice's own id so that saving without a change of number isn't taken for a
  // duplicate.
  if (auto r = ensure_invoice_number_unique(db, inv.invoice_number, id); !r) return fail(r.error());
  auto stored = load_invoice(db, id);
  if (!stored) return fail(stored.error());
  // Voiding has its own reversals and releases, so a save never moves an invoice into or out
  // of void, and a void invoice is no longer edited.
  if (stored->status == models::InvoiceStatus::Void)
    return fail(AppError::validation("A void invoice can't be edited."));
  if (inv.status == models::InvoiceStatus::Void)
    return fail(AppError::validation("To void an invoice, use Void: saving can't make it void."));
  // The fee is read from the stored invoice and not from the caller, so that an edit can neither
  // drop nor alter it. It isn't one of the lines, so settle_invoice has left it out of the total:
  // lines of 200.00 with a fee of 15.00 give 215.00. The balance follows when rewrite_invoice
  // refreshes it.
  inv.late_fee_amount = stored->late_fee_amount;
  inv.late_fee_applied_at = stored->late_fee_applied_at;
  inv.total = round_cents(inv.late_fee_amount + inv.total);
  if (auto r = db::in_transaction(db,
                                   [&](db::Connection& c) -> Status {
                                     if (auto w = rewrite_invoice(db, id, inv); !w) return w;
                                     // The answer carries the version stored (db/row_version.h).
                                     auto version = db::stored_row_version(c, "invoices", id);
                                     if (!version) return fail(version.error());
                                     inv.row_version = *version;
                                     return {};
                                   });
      !r)
    return fail(r.error());
  return inv;
}

}  // namespace

Result<Invoice> update_invoice(db::Database& db, Invoice inv) {
  if (auto r = check_invoice(inv, true); !r) return fail(r.error());
  // Read before the change, outside any transaction, so the reading stores nothing of its own.
  std::optional<std::string> before;
  if (inv.id)
    if (auto stored = load_invoice(db, *inv.id)) before = status_total(*stored);
  static constexpr audit_service::LineRows kLines[] = {{"invoice_line_items", "invoice_id"}};
  std::optional<audit_service::RowBefore> row;
  return audit_service::write_audited(
      db,
      [&] {
        // Taken before the write, with the lines included, so that a change to a line alone is
        // noticed too.
        if (inv.id) row.emplace(db, "invoices", *inv.id, kLines);
        return update_invoice_record(db, std::move(inv));
      },
      [&](const Invoice& saved) -> std::optional<audit_service::AuditRow> {
        // A save that altered nothing leaves no audit row. Without this test, opening and saving
        // an invoice would show up as a change.
        if (!saved.id || (row && row->unchanged())) return std::nullopt;
        return audit_service::AuditRow{"invoices", *saved.id, "UPDATE", before, status_total(saved)};
      });
}

// --- voiding and deleting ---------------------------------------------------------------------

namespace {

// Gives the quantities billed by a void invoice back to the sales orders they came from, then sets
// the status of those orders again. Lines that came from no order are passed over.
Status reopen_sales_orders(db::Database& db, const std::vector<InvoiceLineItem>& lines) {
  std::vector<std::int64_t> orders;
  for (const auto& l : lines) {
    if (!l.sales_order_line_item_id) continue;
    auto c = db.lock();
    // An order line with 10 invoiced goes to 6 when 4 are given back. MAX stops the count at 0 if
    // more comes back than is recorded.
    if (auto r = db::execute(c, "UPDATE sales_order_line_items SET quantity_invoiced = MAX(0, quantity_invoiced - ?1) "
        "WHERE id = ?2", l.quantity, *l.sales_order_line_item_id); !r) return r;
    auto order = db::query_int64(c, "SELECT sales_order_id FROM sales_order_line_items WHERE id = ?1",
                                 *l.sales_order_line_item_id);
    if (order && *order && std::find(orders.begin(), orders.end(), **order) == orders.end())
      orders.push_back(**order);
  }
  // A second loop, because an order's status depends on all its lines and several of them may be
  // on this invoice. The list above holds an order once, so its status is set once, after its last
  // quantity is lowered.
  for (const auto order_id : orders) {
    auto order = sales_order_service::load_sales_order(db, order_id);
    if (!order) return fail(order.error());
    if (auto r = sales_order_service::set_sales_order_status(
            db, order_id, sales_order_service::derive_sales_order_status(*order));
        !r)
      return r;
  }
  return {};
}

// Each customer credit applied to the invoice gets its amount back and is open again; the
// applications go. (Write-offs are undone by their own screen.)
Status release_credit_applications(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  // Must run before the delete below, since it sums the applications that the delete removes. A
  // credit with 80.00 applied, 30.00 of it here, goes to 50.00. The sum covers the case of one
  // credit applied to the invoice more than once.
  if (auto r = db::execute(c, "UPDATE customer_credits SET "
      "applied_amount = MAX(0, ROUND(applied_amount - (SELECT COALESCE(SUM(a.amount), 0) "
      "FROM customer_credit_applications a WHERE a.credit_id = customer_credits.id "
      "AND a.invoice_id = ?1), 2)), status = 'open', updated_at = datetime('now') "
      "WHERE COALESCE(is_write_off, 0) = 0 AND id IN (SELECT credit_id FROM "
      "customer_credit_applications WHERE invoice_id = ?1)", id); !r) return r;
  return run_sql(c,
                 "DELETE FROM customer_credit_applications WHERE invoice_id = ?1 AND credit_id IN "
                 "(SELECT id FROM customer_credits WHERE COALESCE(is_write_off, 0) = 0)",
                 id);
}

// Gives the invoice its final state: status, zero figures, a new number, and its payments marked
// void. The old number becomes free for a new invoice.
Status mark_invoice_void(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto number = db::one_row(db::query_one(c, "SELECT invoice_number FROM invoices WHERE id = ?1",
                                          [](const db::Statement& st) { return st.get_text(0); }, id));
  if (!number) return fail(number.error());
  std::string candidate;
  // Looks for a free name, because a number can be used again and voided again: A-7 becomes
  // A-7-VOID, and the next time A-7-VOID2.
  for (int n = 1;; ++n) {
    candidate = n == 1 ? *number + "-VOID" : fmt::format("{}-VOID{}", *number, n);
    auto count = db::one_row(
        db::query_int64(c, "SELECT COUNT(*) FROM invoices WHERE invoice_number = ?1", candidate));
    if (!count) return fail(count.error());
    if (*count == 0) break;
  }
  if (auto r = db::execute(c, "UPDATE invoices SET status = 'void', balance_due = 0, amount_paid = 0, "
      "invoice_number = ?2, external_ref = NULL, updated_at = datetime('now') WHERE id = ?1", id, candidate); !r) return r;
  // Payments voided earlier keep the time they had. This comes after the refund entry, which still
  // needs to read the payments to see where the money went.
  return run_sql(c,
                 "UPDATE payments SET voided_at = datetime('now') WHERE invoice_id = ?1 AND "
                 "voided_at IS NULL",
                 id);
}

// Undoes what issuing and paying the invoice did, one effect at a time, inside the caller's
// transaction. inv is the invoice as loaded before the void, and its number, entry and paid amount
// are used throughout, so the marking, which changes all of these in the database, comes last.
Status apply_invoice_void(db::Database& db, std::int64_t id, const Invoice& inv) {
  {
    auto c = db.lock();
    if (auto r = unbill_time_entries(c, id); !r) return r;
  }
  auto lines = fetch_invoice_lines(db, id);
  if (!lines) return fail(lines.error());
  if (auto r = return_stock(db, id, *lines, "void"); !r) return r;
  if (auto r = reopen_sales_orders(db, *lines); !r) return r;
  const std::string reason = fmt::format("Void Invoice {}", inv.invoice_number);
  if (inv.journal_entry_id) {
    if (auto r = ledger_service::reverse_entry_for_correction(db, *inv.journal_entry_id, reason); !r)
      return fail(r.error());
    // The link is cleared with the reversal, so that the invoice no longer points to an entry that
    // has been undone.
    if (auto r = clear_invoice_journal_entry_id(db, id); !r) return r;
  }
  // Late fees have entries of their own that the invoice's entry doesn't cover, so they are
  // reversed separately. The list leaves out those already reversed, which would otherwise be
  // turned back twice.
  auto fees = reminder_service::list_unreversed_late_fee_entries(db, id);
  if (!fees) return fail(fees.error());
  for (const auto fee_entry : *fees)
    if (auto r = ledger_service::reverse_entry_for_correction(db, fee_entry, reason + " - late fee"); !r)
      return fail(r.error());
  // Money received is refunded; an invoice kept as history (no entry) shows a paid figure that
  // moved no money here, so there is nothing to give back.
  if (money::is_positive(inv.amount_paid) && inv.journal_entry_id)
    if (auto r = invoice_postings::post_void_refund_entry(db, inv, inv.amount_paid); !r)
      return fail(r.error());
  // Write-offs go inside the void, reversed as reverse_write_off reverses them, so a void invoice
  // leaves no bad-debt charge standing.
  if (auto r = write_off_service::reverse_invoice_write_offs(db, id); !r) return r;
  if (auto r = release_credit_applications(db, id); !r) return r;
  return mark_invoice_void(db, id);
}

Status run_invoice_void(db::Database& db, std::int64_t id) {
  auto inv = load_invoice(db, id);
  if (!inv) return fail(inv.error());
  // An invoice that is already void is a success with nothing done. Going on would put its stock
  // back and refund its payments a second time.
  if (inv->status == models::InvoiceStatus::Void) return {};
  {
    auto c = db.lock();
    // Looks for a received payment whose money is in undeposited funds and not yet part of a
    // deposit. One is enough to refuse, and its receipt number goes into the message. The check
    // comes before the transaction, so a refusal has changed nothing.
    auto waiting = db::query_one(
        c,
        "SELECT rp.receipt_number FROM payments p JOIN received_payments rp ON rp.id = "
        "p.received_payment_id WHERE p.invoice_id = ?1 AND p.voided_at IS NULL "
        "AND rp.to_undeposited_funds = 1 AND rp.deposit_id IS NULL LIMIT 1",
        [](const db::Statement& st) { return st.get_text(0); }, id);
    if (!waiting) return fail(waiting.error());
    if (*waiting)
      return fail(AppError::validation(fmt::format(
          "Payment {0} paid this invoice and is still waiting in Undeposited Funds. Deposit it "
          "first, or remove {0} and record it again without this invoice.",
          unicode::echoed(**waiting))));
  }
  return db::in_transaction(db, [&](db::Connection&) { return apply_invoice_void(db, id, *inv); });
}

Status remove_invoice(db::Database& db, std::int64_t id) {
  return db::in_transaction(db, [&](db::Connection&) -> Status {
    // The lines are read and their stock returned while the invoice still exists. Whether deletion
    // is allowed isn't asked here; delete_invoice does that first.
    auto lines = fetch_invoice_lines(db, id);
    if (!lines) return fail(lines.error());
    if (auto r = return_stock(db, id, *lines, "delete"); !r) return r;
    auto c = db.lock();
    if (auto r = unbill_time_entries(c, id); !r) return r;
    return run_sql(c, "DELETE FROM invoices WHERE id = ?1", id);
  });
}

}  // namespace

// Answers in three ways: an error if the question couldn't be settled, a text if the invoice must
// stay, and nothing if it may go.
Result<std::optional<std::string>> invoice_deletion_refusal(db::Database& db, std::int64_t id) {
  using Refusal = std::optional<std::string>;
  auto inv = load_invoice(db, id);
  // No such invoice: nothing to refuse, and the removal removes nothing. Any other failed read
  // is an error, never taken for leave to delete.
  if (!inv) {
    if (inv.error().kind == ErrorKind::NotFound) return Refusal{};
    return fail(inv.error());
  }
  // A void invoice already had its stock put back; deleting it would put it back twice.
  if (inv->status == models::InvoiceStatus::Void)
    return Refusal{"This invoice is void and can't be deleted: voiding already undid it."};
  auto payments = count_invoice_payments(db, id);
  if (!payments) return fail(payments.error());
  // An entry or a payment means the invoice has reached the books, and removing the row would
  // leave those records without their invoice.
  if (inv->journal_entry_id || *payments > 0)
    return Refusal{
        "This invoice has been issued or has payments and can't be deleted. Void it instead "
        "\u2014 that reverses its accounting entries."};
  return Refusal{};
}

Status void_invoice(db::Database& db, std::int64_t id) {
  // Loaded before the void, which renames the invoice and sets its paid amount to 0. Read
  // afterwards, the audit row would show the new number and a refund of nothing.
  auto stored = load_invoice(db, id);
  return audit_service::write_audited(
      db, [&] { return run_invoice_void(db, id); },
      [&] {
        json old_values = json::object();
        old_values["invoice_number"] = stored ? stored->invoice_number : std::string();
        json new_values = json::object();
        new_values["action"] = "void";
        new_values["refunded"] = finite_or_null(stored ? stored->amount_paid : 0.0);
        return audit_service::AuditRow{"invoices", id, "UPDATE", old_values.dump(), new_values.dump()};
      });
}

Status delete_invoice(db::Database& db, std::int64_t id) {
  // The checks and the removal share one transaction (a savepoint of a caller's): nothing can
  // issue or pay the invoice between them.
  std::string old_values;
  return audit_service::write_audited(
      db,
      [&]() -> Status {
        auto refusal = invoice_deletion_refusal(db, id);
        if (!refusal) return fail(refusal.error());
        if (*refusal) return fail(AppError::other(**refusal));
        // An invoice that is not there leaves "" as its old values, as the log has always held.
        if (auto stored = load_invoice(db, id)) old_values = number_total(*stored);
        return remove_invoice(db, id);
      },
      [&] { return audit_service::AuditRow{"invoices", id, "DELETE", old_values, std::nullopt}; });
}

// --- listing --------------------------------------------------------------------------------

Status mark_overdue_invoices(db::Database& db) {
  auto c = db.lock();
  return mark_overdue(c, std::nullopt);
}

namespace {

Result<std::vector<models::InvoiceSummary>> read_invoice_list(db::Database& db,
                                                              const models::InvoiceFilter& f) {
  auto c = db.lock();
  // Comes before the query so that the status filter and the overdue filter see today's state. The
  // lock is taken again inside while c holds it, so it must allow the same thread in twice.
  if (auto r = mark_overdue_invoices(db); !r) return fail(std::move(r.error()));
  const db::NumberOrder number = db::number_order(c, db::kInvoiceNumbers, "i");
  // The names a caller may sort by, each with its SQL. The caller's word is matched against these
  // keys, and the default order is newest first. The id serves as tie-breaker, so rows that are
  // equal keep a steady place from page to page.
  const std::array<db::SortKey, 7> sort{{
      {"number", number.expression, number.tie},
      {"date", "i.invoice_date"},
      {"due", "i.due_date"},
      {"customer", VQ_CUSTOMER_DISPLAY_NAME("c") " COLLATE NOCASE"},
      {"status", "i.status"},
      {"total", "i.total"},
      {"balance", "i.balance_due"},
  }};
  const std::string order =
      db::build_order_by_clause(f.sort_by, f.sort_dir, sort, "i.invoice_date DESC, i.id DESC", "i.id");
  // The extra join serves just the ordering by number, so other orderings do without it.
  const std::string number_join = f.sort_by == "number" ? number.join : std::string();
  const std::string rows =
      "SELECT i.id, i.invoice_number, i.customer_id, " VQ_CUSTOMER_DISPLAY_NAME("c")
      " AS customer_name, i.invoice_date, i.due_date, i.status, i.total, i.balance_due, "
      "i.currency_code, i.exchange_rate "
      "FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id" + number_join;
  const bool paged = f.page || f.per_page;
  db::ParamQuery q;
  if (paged) {
    // The page's ids come from the invoices alone unless a customer's name filters or orders.
    q.sql = "SELECT i.id FROM invoices i" + number_join;
    // Both the search and the ordering by customer refer to c, so the join can't be left out for
    // them.
    if (f.search || f.sort_by == "customer") q.sql += " LEFT JOIN customers c ON c.id = i.customer_id";
  } else {
    q.sql = rows;
  }
  // A condition that is always true, so that each filter below can start with AND whether or not
  // another came before it.
  q.sql += " WHERE 1=1";
  if (f.status) q.add(" AND i.status = ?", *f.status);
  if (f.customer_id) q.add(" AND i.customer_id = ?", *f.customer_id);
  if (f.date_from) q.add(" AND i.invoice_date >= ?", *f.date_from);
  if (f.date_to) q.add(" AND i.invoice_date <= ?", *f.date_to);
  if (f.overdue_only.value_or(false)) q.sql += " AND i.status = 'overdue'";
  if (f.search) {
    if (auto added = db::add_search(q, " AND (i.invoice_number LIKE ? OR c.company_name LIKE ?)", *f.search); !added)
      return fail(std::move(added.error()));
  }
  q.sql += order;
  // The ids of one page are picked first, and then the full rows are read for those ids alone. The
  // ordering is given again because IN keeps no order.
  if (paged) q.paging(f.page, f.per_page).read_page_rows(rows + " WHERE i.id IN (SELECT id FROM page)" + order);
  return db::query_all(c, q, models::map_row<models::InvoiceSummary>);
}

}  // namespace

Result<std::vector<models::InvoiceSummary>> query_invoices(db::Database& db,
                                                           const models::InvoiceFilter& f) {
  // Reading the list also writes the overdue marks, and a page takes ids and rows from the same
  // state, so both happen inside one transaction.
  return db::load_in_transaction(db, [&] { return read_invoice_list(db, f); });
}

}  // namespace velquorn::invoice_service
