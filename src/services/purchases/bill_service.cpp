/*
 * Checks bills and writes them to the database, keeping each bill's journal entry, stock movements
 * and audit row in step with it. A new bill passes from check_bill through compute_bill_amounts
 * and record_bill, which stores the row and lines, posts and links the entry and then settles the
 * stock, while a history bill is stored without entry or stock. An edit rewrites the row and
 * lines, reloads them and compares the entry they would give with the posted one. The link in
 * journal_entry_id decides whether a bill is posted, so a new entry goes on only when that link is
 * empty. Functions that hold the database lock call others that take it again, so the lock has to
 * allow that on one thread.
 */
#include "services/purchases/bill_service.h"

#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/dates.h"
#include "common/money.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/json_io.h"
#include "models/ledger/recurrence.h"
#include "services/catalog/stock_service.h"
#include "services/company/validation_service.h"
#include "services/currency/currency_service.h"
#include "services/ledger/ledger_service.h"
#include "services/purchases/bill_postings.h"
#include "services/purchases/purchase_order_service.h"
#include "services/purchases/vendor_payment_service.h"
#include "services/purchases/vendor_service.h"
#include "services/security/audit_service.h"

namespace velquorn::bill_service {

namespace {

using models::BillLineItem;
using models::BillStatus;


// The stored order is the position in the vector, counted from 0; the line_order and bill_id a
// line carries are ignored. A failure partway leaves the earlier rows written, so callers run this
// inside a transaction.
Status insert_lines(db::Connection& conn, std::int64_t bill_id, const std::vector<BillLineItem>& lines) {
  std::int32_t order = 0;
  for (const auto& l : lines) {
    // A statement runs to its end once per preparation (the cache hands it out again reset).
    if (auto r = db::execute(
            conn,
            "INSERT INTO bill_line_items (bill_id, account_id, description, quantity, unit_price, "
            "line_total, line_order, class_id, location_id, product_id) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
            bill_id, l.account_id, l.description, l.quantity, l.unit_price, l.line_total, order++,
            l.class_id, l.location_id, l.product_id);
        !r)
      return fail(r.error());
  }
  return {};
}

// For statements whose single parameter ?1 is an id.
Status run(db::Database& db, std::string_view sql, std::int64_t id) {
  auto conn = db.lock();
  return db::execute(conn, sql, id);
}

Result<std::int64_t> count_payments(db::Database& db, std::int64_t bill_id) {
  auto conn = db.lock();
  return db::one_row(db::query_int64(conn, "SELECT COUNT(*) FROM bill_payments WHERE bill_id = ?1", bill_id));
}

// Sorting both signature lists makes the comparison blind to line order while still counting
// duplicates: two equal lines match only two equal lines. A different date or number of lines
// settles it before any signature is made.
bool same_entry(const models::JournalEntry& posted, const models::JournalEntry& built) {
  if (posted.entry_date != built.entry_date || posted.lines.size() != built.lines.size()) return false;
  auto a = ledger_service::journal_line_signatures(posted.lines);
  auto b = ledger_service::journal_line_signatures(built.lines);
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

// Reloads the bill instead of taking the caller's copy, which may still hold the link that
// reverse_and_unlink has just cleared. A bill that is still linked is left alone and counts as
// success.
Status post_new_entry(db::Database& db, std::int64_t id) {
  auto bill = load_bill(db, id);
  if (!bill) return fail(bill.error());
  if (bill->journal_entry_id) return {};
  auto entry = bill_postings::post_bill_entry(db, *bill);
  if (!entry) return fail(entry.error());
  return set_bill_journal_entry(db, id, *entry);
}

// Both b.id and b.journal_entry_id must be set, as they are dereferenced without a test. The link
// is cleared only after the reversal succeeds, so a refused reversal leaves the bill tied to its
// entry.
Status reverse_and_unlink(db::Database& db, const Bill& b) {
  auto r = ledger_service::reverse_entry_for_correction(db, *b.journal_entry_id,
                                                        fmt::format("Reversal of Bill {}", b.bill_number));
  if (!r) return fail(r.error());
  return clear_bill_journal_entry(db, *b.id);
}

}  // namespace

// The inner join means a bill whose vendor row is gone is not found either, while a bill with no
// purchase order still loads. A line whose account is missing is kept, only without an account
// name.
Result<Bill> load_bill(db::Database& db, std::int64_t id) {
  auto conn = db.lock();
  auto row =
      db::query_one(conn,
                    "SELECT b.*, v.company_name, po.po_number FROM bills b "
                    "JOIN vendors v ON v.id = b.vendor_id "
                    "LEFT JOIN purchase_orders po ON po.id = b.purchase_order_id WHERE b.id = ?1",
                    models::map_row<Bill>, id);
  if (!row || !*row) return fail(AppError::not_found(fmt::format("Bill {} not found", id)));
  Bill bill = std::move(**row);
  auto lines = db::query_all(
      conn,
      "SELECT bli.*, a.name AS account_name FROM bill_line_items bli "
      "LEFT JOIN accounts a ON a.id = bli.account_id WHERE bli.bill_id = ?1 ORDER BY bli.line_order",
      models::map_row<BillLineItem>, id);
  if (!lines) return fail(lines.error());
  bill.line_items = std::move(*lines);
  return bill;
}

// The checks stop at the first failure, so their order decides which message the user sees; a bill
// with a bad date and no lines is told about the date.
Status check_bill(const Bill& b, BillRule rule) {
  if (rule == BillRule::history) {
    if (auto r = ledger_service::check_book_date(b.bill_date, "Bill date"); !r) return r;
    if (auto r = ledger_service::check_book_date(b.due_date, "Due date"); !r) return r;
  }
  if (auto r = validation_service::require_non_empty(b.bill_number, "Bill number"); !r) return r;
  if (auto r = dates::validate_date(b.bill_date, "Bill date"); !r) return r;
  if (auto r = dates::validate_date(b.due_date, "Due date"); !r) return r;
  const std::pair<double, std::string_view> amounts[] = {{b.subtotal, "Subtotal"},
                                                         {b.tax_amount, "Tax amount"},
                                                         {b.total, "Total"},
                                                         {b.amount_paid, "Amount paid"},
                                                         {b.balance_due, "Balance due"}};
  for (const auto& [value, label] : amounts)
    if (value < 0) return fail(AppError::validation(fmt::format("{} cannot be negative", label)));
  // Amounts entering the books must be figures the books can hold.
  if (auto r = money::check_amount(b.tax_amount, "Tax amount"); !r) return r;
  for (const auto& l : b.line_items) {
    if (auto r = money::check_amount(l.line_total, "Line total"); !r) return r;
    if (auto r = money::check_quantity(l.quantity, "Quantity"); !r) return r;
    if (auto r = money::check_amount(l.unit_price, "Unit price"); !r) return r;
  }
  if (b.line_items.empty()) return fail(AppError::other("Bill must have at least one line item"));
  return {};
}

// SUBSTR from 6 skips the five characters of "BILL-", and SQLite's CAST reads the leading digits,
// or 0 where there are none. With BILL-0042 the highest, the result is BILL-0043; with no bills it
// is BILL-0001, and after BILL-9999 comes BILL-10000. Nothing is reserved, so the number has to be
// stored before another is asked for, which is why callers that number a bill do it in the
// transaction that inserts it.
Result<std::string> generate_bill_number(db::Database& db) {
  auto conn = db.lock();
  auto next = db::one_row(db::query_int64(
      conn,
      "SELECT COALESCE(MAX(CAST(SUBSTR(bill_number, 6) AS INTEGER)), 0) + 1 FROM bills "
      "WHERE bill_number LIKE 'BILL-%'"));
  if (!next) return fail(next.error());
  return fmt::format("BILL-{:04d}", *next);
}

// The rate is looked up for the bill date, so moving a bill to another day can change its rate,
// and with it the entry built from it.
Status resolve_bill_currency(db::Database& db, Bill& bill) {
  const std::string home = currency_service::get_home_currency_code(db);
  if (unicode::trim_white_space(bill.currency_code).empty()) bill.currency_code = home;
  if (currency_service::is_home_currency(bill.currency_code, home)) {
    bill.exchange_rate = 1.0;
    return {};
  }
  auto found = currency_service::find_exchange_rate_for_date(db, bill.currency_code, home, bill.bill_date);
  if (!found)
    return fail(AppError::validation(fmt::format(
        "No exchange rate on file for {} to {} on {}. Add one under Settings → Currencies before "
        "entering a bill in {}.",
        unicode::echoed(bill.currency_code), unicode::echoed(home), unicode::echoed(bill.bill_date),
        unicode::echoed(bill.currency_code))));
  // Written as a negated test so that a rate that is not a number is refused along with zero and
  // negative ones; a plain "<= 0" would let it through.
  if (!(found->rate > 0))
    return fail(AppError::validation(
        fmt::format("The {} to {} exchange rate on file is {}, which cannot be used.",
                    unicode::echoed(bill.currency_code), unicode::echoed(home), found->rate)));
  bill.exchange_rate = found->rate;
  return {};
}

// Lines of 40.00 and 60.50 with tax of 8.04 give a subtotal of 100.50 and a total and balance of
// 108.54. Rounding the subtotal before adding the tax keeps the stored total equal to the sum of
// the two stored figures. Payments already made are disregarded, so an edit has to refresh the
// paid and owed amounts afterwards.
void compute_bill_amounts(Bill& b) {
  double subtotal = 0;
  for (const auto& l : b.line_items) subtotal += l.line_total;
  b.subtotal = money::round_cents(subtotal);
  b.tax_amount = money::round_cents(b.tax_amount);
  b.total = money::round_cents(b.subtotal + b.tax_amount);
  if (b.status != BillStatus::Void) b.status = BillStatus::Unpaid;
  b.amount_paid = 0;
  b.balance_due = b.status == BillStatus::Void ? 0 : b.total;
}

namespace {

// What a bill entered by hand or changed is given before it is stored: its amounts from its
// lines, a vendor that is on file, and its currency's rate on its date.
Status ready_bill(db::Database& db, Bill& bill) {
  // Amounts come first and the rate last, so an unknown vendor is reported before a missing
  // exchange rate.
  compute_bill_amounts(bill);
  if (auto vendor = vendor_service::load_vendor(db, bill.vendor_id); !vendor)
    return fail(vendor.error());
  return resolve_bill_currency(db, bill);
}

// Stores the status, amounts and rate exactly as given, and opens no transaction of its own:
// without the caller's, a failing line would leave a bill with only some of its lines. The links
// to a journal entry and a recurring template are not written here but set by later updates.
Result<std::int64_t> insert_bill(db::Database& db, const Bill& b) {
  auto conn = db.lock();
  auto id_row = db::insert(
      conn,
      "INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, status, subtotal, "
      "tax_amount, total, amount_paid, balance_due, reference_number, notes, attachment_path, "
      "related_invoice_id, project_id, currency_code, exchange_rate, purchase_order_id) VALUES "
      "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)",
      b.bill_number, b.vendor_id, b.bill_date, b.due_date, models::as_str(b.status), b.subtotal,
      b.tax_amount, b.total, b.amount_paid, b.balance_due, b.reference_number, b.notes,
      b.attachment_path, b.related_invoice_id, b.project_id, b.currency_code, b.exchange_rate,
      b.purchase_order_id);
  if (!id_row) return fail(id_row.error());
  const auto id = *id_row;
  if (auto r = insert_lines(conn, id, b.line_items); !r) return fail(r.error());
  return id;
}

// Works on its own copy, so the amounts and rate it settles do not reach the caller's bill. An
// early return leaves the transaction uncommitted, so row, lines, entry and stock are kept
// together or not at all.
Result<std::int64_t> record_bill(db::Database& db, Bill bill) {
  if (auto r = ready_bill(db, bill); !r) return fail(r.error());
  auto conn = db.lock();
  auto tx = db::Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto id = insert_bill(db, bill);
  if (!id) return fail(id.error());
  // The entry is built from this copy rather than from a reload, so the new id, and below it the
  // vendor's name, are filled in first.
  bill.id = *id;
  if (bill.status != BillStatus::Void && !money::within_half_cent(bill.total)) {
    if (!bill.vendor_name) {
      // A failed lookup is not an error here; the entry is then posted without the vendor's name.
      if (auto v = vendor_service::load_vendor(db, bill.vendor_id)) bill.vendor_name = v->company_name;
    }
    auto entry = bill_postings::post_bill_entry(db, bill);
    if (!entry) return fail(entry.error());
    if (auto r = set_bill_journal_entry(db, *id, *entry); !r) return fail(r.error());
  }
  // Reads the bill back by its id, so it can run only once the row and lines are stored. It also
  // runs for void and zero bills, which skip only the entry.
  if (auto r = sync_bill_stock(db, *id); !r) return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return *id;
}

// The audit row of a new bill: its number and its total as stored (the sent one when the stored
// bill cannot be read back).
audit_service::AuditRow inserted(db::Database& db, std::int64_t id, const Bill& sent) {
  json values = json::object();
  values["bill_number"] = sent.bill_number;
  auto stored = load_bill(db, id);
  const double total = stored ? stored->total : sent.total;
  // JSON has no way to write NaN or infinity, so such a total is logged as null.
  values["total"] = std::isfinite(total) ? json(total) : json(nullptr);
  return {"bills", id, "INSERT", std::nullopt, values.dump()};
}

}  // namespace

Result<std::int64_t> create_bill(db::Database& db, Bill bill) {
  if (auto r = check_bill(bill); !r) return fail(r.error());
  // What was sent passed; what is stored is figured from the lines, and a creator that sends no
  // amounts of its own is held to those.
  compute_bill_amounts(bill);
  // The first pass tested the subtotal and total as sent, this one the figures that will be
  // stored. A subtotal that the lines bring below zero is stopped here even if the sent one was 0.
  if (auto r = check_bill(bill); !r) return fail(r.error());
  return audit_service::write_audited(
      db, [&] { return record_bill(db, bill); },
      [&](std::int64_t id) { return inserted(db, id, bill); });
}

// Does not call compute_bill_amounts, which would wipe the paid amount and status that a history
// bill brings with it.
Result<std::int64_t> create_bill_history(db::Database& db, Bill bill) {
  return audit_service::write_audited(
      db,
      [&]() -> Result<std::int64_t> {
        // Numbered inside the transaction: a refused bill takes no number.
        if (bill.bill_number.empty()) {
          auto number = generate_bill_number(db);
          if (!number) return fail(number.error());
          // Assigned to the captured bill, so the audit row built afterwards carries the number.
          // It must also come before the check, which refuses an empty one.
          bill.bill_number = std::move(*number);
        }
        if (auto r = check_bill(bill, BillRule::history); !r) return fail(r.error());
        if (auto r = resolve_bill_currency(db, bill); !r) return fail(r.error());
        return insert_bill(db, bill);
      },
      [&](std::int64_t id) { return inserted(db, id, bill); });
}

// Can be called repeatedly: once the link is set, later calls do nothing. Success does not mean
// that an entry exists, since void and zero bills pass without one. Posting and linking are two
// writes, and no transaction is opened here to hold them together; that is up to the caller.
Status ensure_bill_entry(db::Database& db, std::int64_t bill_id) {
  auto bill = load_bill(db, bill_id);
  if (!bill) return fail(bill.error());
  if (bill->journal_entry_id || bill->status == BillStatus::Void || money::within_half_cent(bill->total))
    return {};
  auto entry = bill_postings::post_bill_entry(db, *bill);
  if (!entry) return fail(entry.error());
  return set_bill_journal_entry(db, bill_id, *entry);
}

Status set_bill_journal_entry(db::Database& db, std::int64_t bill_id, std::int64_t entry_id) {
  auto conn = db.lock();
  return db::execute(
      conn, "UPDATE bills SET journal_entry_id = ?1, updated_at = datetime('now') WHERE id = ?2",
      entry_id, bill_id);
}

Status clear_bill_journal_entry(db::Database& db, std::int64_t bill_id) {
  return run(db, "UPDATE bills SET journal_entry_id = NULL, updated_at = datetime('now') WHERE id = ?1", bill_id);
}

// Touches only the bill's row. Its entry, payments and stock stay as they are until the caller
// deals with them, as remove_bill does by calling sync_bill_stock next.
Status mark_bill_void(db::Database& db, std::int64_t bill_id) {
  return run(db,
             "UPDATE bills SET status = 'void', balance_due = 0, amount_paid = 0, "
             "updated_at = datetime('now') WHERE id = ?1",
             bill_id);
}

// Logs only the difference between what the bill asks for and what is already logged under it. If
// two lines ask for 5 and 3 of a product and 6 are logged, it records +2 as "purchase"; if the
// bill then goes void, it records -8 as "purchase_reversal". A second run finds no difference and
// writes nothing.
Status sync_bill_stock(db::Database& db, std::int64_t bill_id) {
  auto conn = db.lock();
  auto bill = load_bill(db, bill_id);
  if (!bill) return fail(bill.error());
  // Several lines for one product add up. The map stays empty for void and purchase-order bills,
  // so whatever was logged for them is taken back.
  std::map<std::int64_t, double> wanted;
  if (bill->status != BillStatus::Void && !bill->purchase_order_id)
    for (const auto& l : bill->line_items)
      if (l.product_id) wanted[*l.product_id] += l.quantity;
  // The net of earlier adjustments under this bill, reversals included, so repeated edits do not
  // count stock twice.
  std::map<std::int64_t, double> logged;
  {
    auto walked = db::query_each(
        conn,
        "SELECT product_id, SUM(quantity_change) FROM stock_adjustments "
        "WHERE reference_type = 'bill' AND reference_id = ?1 GROUP BY product_id",
        [&](db::Statement& row) -> Status {
          auto product = row.get_int64(0);
          auto qty = row.get_real(1);
          if (!product || !qty) return fail(product ? qty.error() : product.error());
          logged[*product] = *qty;
          return {};
        },
        bill_id);
    if (!walked) return fail(walked.error());
  }
  // Needs the products of both maps: one dropped from the bill appears only in the logged map, and
  // its stock would otherwise never be reversed.
  std::set<std::int64_t> products;
  for (const auto& [p, _] : wanted) products.insert(p);
  for (const auto& [p, _] : logged) products.insert(p);
  const std::string note = fmt::format("Bill {}", bill->bill_number);
  for (const auto p : products) {
    const double difference = (wanted.contains(p) ? wanted[p] : 0.0) - (logged.contains(p) ? logged[p] : 0.0);
    // Sums of fractional quantities can differ by a tiny floating-point remainder; without this
    // margin each sync could log a meaningless adjustment.
    if (std::abs(difference) <= 0.00005) continue;
    if (auto r = stock_service::record_stock_adjustment(db, p, difference,
                                                        difference > 0 ? "purchase" : "purchase_reversal",
                                                        "bill", bill_id, note);
        !r)
      return r;
  }
  return {};
}

namespace {

// The steps depend on one another: the row and lines are rewritten first, because the entry,
// stock, payment status and billed quantities are all worked out from what is stored. Everything
// after the opening checks happens in one transaction, so a failure in a later step keeps none of
// the edit.
Status update_bill_record(db::Database& db, Bill bill) {
  if (!bill.id) return fail(AppError::validation("Bill ID required"));
  auto stored = load_bill(db, *bill.id);
  if (!stored) return fail(stored.error());
  // Voiding reverses payments and releases credits; an edit that only rewrote the status word
  // would skip all of that, so the status moves to and from void through the void alone.
  if (stored->status == BillStatus::Void)
    return fail(AppError::validation("A void bill can't be changed."));
  if (bill.status == BillStatus::Void)
    return fail(AppError::validation("Use Void to void a bill; saving the form can't void it."));
  if (auto r = ready_bill(db, bill); !r) return fail(r.error());
  auto conn = db.lock();
  auto tx = db::Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  {
    // Writes back the stored status, not the Unpaid that compute_bill_amounts has just set, and
    // leaves amount_paid alone. The balance written here is the whole total, and is right for a
    // partly paid bill only after the payment refresh further down.
    if (auto r = db::execute(
            conn,
            "UPDATE bills SET vendor_id = ?1, bill_date = ?2, due_date = ?3, status = ?4, subtotal "
            "= ?5, "
            "tax_amount = ?6, total = ?7, balance_due = ?8, reference_number = ?9, notes = ?10, "
            "attachment_path = ?11, currency_code = ?12, exchange_rate = ?13, "
            "updated_at = datetime('now') WHERE id = ?14",
            bill.vendor_id, bill.bill_date, bill.due_date, models::as_str(stored->status),
            bill.subtotal, bill.tax_amount, bill.total, bill.balance_due, bill.reference_number,
            bill.notes, bill.attachment_path, bill.currency_code, bill.exchange_rate, *bill.id);
        !r)
      return fail(r.error());
  }
  // Lines are replaced as a set rather than matched one by one, so each edit gives them new rows.
  if (auto r = run(db, "DELETE FROM bill_line_items WHERE bill_id = ?1", *bill.id); !r) return r;
  if (auto r = insert_lines(conn, *bill.id, bill.line_items); !r) return r;
  // The form's copy may lack or misstate the entry link, bill number and purchase order, none of
  // which the update writes, so the steps below use the stored bill.
  auto b = load_bill(db, *bill.id);
  if (!b) return fail(b.error());
  const bool live = b->status != BillStatus::Void && !money::within_half_cent(b->total);
  if (b->journal_entry_id) {
    if (!live) {
      // A bill edited down to zero loses its entry only if it has no payments; with any on file,
      // the entry stays posted and linked.
      auto payments = count_payments(db, *b->id);
      if (!payments) return fail(payments.error());
      if (*payments == 0)
        if (auto r = reverse_and_unlink(db, *b); !r) return r;
    } else {
      auto posted = ledger_service::load_journal_entry(db, *b->journal_entry_id);
      if (!posted) return fail(posted.error());
      auto built = bill_postings::build_bill_entry_lines(db, *b);
      if (!built) return fail(built.error());
      // An edit that leads to the same entry keeps the posted one, which spares the ledger a
      // needless reversal and repost.
      if (!same_entry(*posted, *built)) {
        // The reversal has to come first, because post_new_entry does nothing while the bill is
        // still linked.
        if (auto r = reverse_and_unlink(db, *b); !r) return r;
        if (auto r = post_new_entry(db, *b->id); !r) return r;
      }
    }
  } else if (live) {
    // Reached by a bill stored without an entry, such as a history bill or one whose total used to
    // be zero.
    if (auto r = post_new_entry(db, *b->id); !r) return r;
  }
  if (auto r = sync_bill_stock(db, *b->id); !r) return r;
  // Runs after the new total is stored, since it replaces the full balance written above with what
  // is really owed after payments.
  if (auto r = vendor_payment_service::refresh_bill_payment_status(db, *b->id); !r) return r;
  // An edited bill made from a purchase order bills what its lines now say.
  if (b->purchase_order_id)
    if (auto r = purchase_order_service::recompute_billed_quantities(db, *b->purchase_order_id); !r) return r;
  return tx->commit();
}

Status remove_bill(db::Database& db, std::int64_t id) {
  auto bill = load_bill(db, id);
  if (!bill) return fail(bill.error());
  if (bill->journal_entry_id)
    return fail(AppError::business_rule(
        "This bill is posted to your books and can't be deleted. Void it instead — that reverses "
        "its accounting entries."));
  auto conn = db.lock();
  auto tx = db::Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  // Marking the bill void makes sync_bill_stock want nothing and so take back the stock it logged.
  // Both come before the deletes, because the sync loads the bill by its id.
  if (auto r = mark_bill_void(db, id); !r) return r;
  if (auto r = sync_bill_stock(db, id); !r) return r;
  auto payments = count_payments(db, id);
  if (!payments) return fail(payments.error());
  // The void mark and the stock reversal are not yet committed, so refusing here does not keep
  // them.
  if (*payments > 0)
    return fail(AppError::validation("Cannot delete bill with existing payments. Mark as void instead."));
  // Lines go before the bill they refer to, so no line is left pointing at a missing row.
  if (auto r = run(db, "DELETE FROM bill_line_items WHERE bill_id = ?1", id); !r) return r;
  if (auto r = run(db, "DELETE FROM bills WHERE id = ?1", id); !r) return r;
  // A deleted bill made from a purchase order gives the quantities it billed back to the order.
  if (bill->purchase_order_id)
    if (auto r = purchase_order_service::recompute_billed_quantities(db, *bill->purchase_order_id); !r) return r;
  return tx->commit();
}

json finite_or_null(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// Capitalised words for the audit text, unlike the lower-case 'void' that mark_bill_void stores.
std::string_view status_name(BillStatus s) {
  switch (s) {
    case BillStatus::Unpaid: return "Unpaid";
    case BillStatus::Partial: return "Partial";
    case BillStatus::Paid: return "Paid";
    case BillStatus::Void: return "Void";
  }
  // Reached only by a value outside the enum.
  return "Unpaid";
}

std::string status_total(const Bill& b) {
  json j = json::object();
  j["status"] = status_name(b.status);
  j["total"] = finite_or_null(b.total);
  return j.dump();
}

}  // namespace

// The "before" text is read ahead of the write, since the stored figures are gone afterwards. A
// missing id or bill just leaves it empty here; update_bill_record then reports the error.
Status update_bill(db::Database& db, Bill bill) {
  if (auto r = check_bill(bill); !r) return r;
  std::optional<std::string> before;
  if (bill.id)
    if (auto stored = load_bill(db, *bill.id)) before = status_total(*stored);
  const std::string sent = status_total(bill);
  static constexpr audit_service::LineRows kLines[] = {{"bill_line_items", "bill_id"}};
  std::optional<audit_service::RowBefore> row;
  return audit_service::write_audited(
      db,
      [&] {
        // The snapshot is taken inside the write, just before the change, and covers the bill's
        // row and its lines. If it finds nothing changed, no audit row is written.
        if (bill.id) row.emplace(db, "bills", *bill.id, kLines);
        return update_bill_record(db, bill);
      },
      [&]() -> std::optional<audit_service::AuditRow> {
        if (row && row->unchanged()) return std::nullopt;
        return audit_service::AuditRow{"bills", bill.id.value_or(0), "UPDATE", before, sent};
      });
}

Status delete_bill(db::Database& db, std::int64_t id) {
  std::optional<std::string> before;
  // The audit row is built once the bill is gone, so its number and total are saved first. A bill
  // that cannot be loaded is reported by remove_bill.
  if (auto stored = load_bill(db, id)) {
    json j = json::object();
    j["bill_number"] = stored->bill_number;
    j["total"] = finite_or_null(stored->total);
    before = j.dump();
  }
  return audit_service::write_audited(
      db, [&] { return remove_bill(db, id); },
      [&] { return audit_service::AuditRow{"bills", id, "DELETE", before, std::nullopt}; });
}

// Days until due come from the template, else from the vendor's terms, else 30. A run on the 25th
// of a 30-day month with 10 days falls due on the 5th of the next.
Result<GeneratedBill> create_bill_from_recurring(db::Database& db, const models::RecurringBill& r) {
  if (!r.id) return fail(AppError::validation("Recurring bill id required"));
  std::int32_t due_days = 30;
  if (r.due_days) {
    due_days = *r.due_days;
  } else {
    auto vendor = vendor_service::load_vendor(db, r.vendor_id);
    if (!vendor) return fail(vendor.error());
    due_days = vendor->payment_terms.value_or(30);
  }
  auto run_date = dates::parse(r.next_run_date);
  if (!run_date)
    return fail(AppError::validation(fmt::format("\"{}\" has an unreadable next date", unicode::echoed(r.name))));
  const auto due = std::chrono::year_month_day(std::chrono::sys_days(*run_date) + std::chrono::days(due_days));
  Bill bill;
  bill.vendor_id = r.vendor_id;
  bill.bill_date = dates::format(*run_date);
  // A result that is not a valid calendar date falls back to the bill date, that is, due at once.
  bill.due_date = due.ok() ? Date(dates::format(due)) : bill.bill_date;
  // Left blank so that resolve_bill_currency fills in the home currency at rate 1.0.
  bill.currency_code = "";
  bill.reference_number = r.reference_number;
  bill.notes = r.notes;
  bill.tax_amount = r.tax_amount;
  std::int32_t order = 0;
  for (const auto& tl : r.lines) {
    // The copy drops the ids that belong to the template's line, and its total is figured again: 3
    // at 19.99 gives 59.97 whatever the template held.
    BillLineItem l = tl;
    l.id.reset();
    l.bill_id.reset();
    l.account_name.reset();
    l.line_total = money::round_cents(l.quantity * l.unit_price);
    l.line_order = order++;
    bill.line_items.push_back(std::move(l));
  }
  // create_bill takes a copy, so without this the total in the answer below would not be set.
  compute_bill_amounts(bill);
  // Counted from the run date, not from today, so a late run does not shift the schedule. Each
  // call makes one bill; a template several periods behind needs a call for each.
  const std::string next = recurrence::next_run_date(r.frequency, bill.bill_date, r.interval_count);
  auto conn = db.lock();
  // The number, the bill and the template's next date are committed together. If any step fails,
  // the template keeps its old date and the same run can be tried again.
  auto tx = db::Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto number = generate_bill_number(db);
  if (!number) return fail(number.error());
  bill.bill_number = *number;
  auto id = create_bill(db, bill);
  if (!id) return fail(id.error());
  {
    // insert_bill does not write this link, so it is set once the bill has an id.
    if (auto res =
            db::execute(conn, "UPDATE bills SET recurring_bill_id = ?1 WHERE id = ?2", *r.id, *id);
        !res)
      return fail(res.error());
  }
  {
    if (auto res = db::execute(conn,
                               "UPDATE recurring_bills SET last_run_date = ?1, next_run_date = ?2, "
                               "updated_at = datetime('now') WHERE id = ?3",
                               bill.bill_date, next, *r.id);
        !res)
      return fail(res.error());
  }
  if (auto res = tx->commit(); !res) return fail(res.error());
  return GeneratedBill{*r.id, r.name, *id, bill.bill_number, bill.bill_date, bill.total};
}

// "WHERE 1=1" lets each filter start with AND whichever others are present. Dates are compared as
// text, which works because YYYY-MM-DD sorts in calendar order, and both ends of the range are
// included.
Result<std::vector<models::BillSummary>> query_bills(db::Database& db, const models::BillFilter& f) {
  db::ParamQuery q;
  q.sql =
      "SELECT b.id, b.bill_number, b.vendor_id, v.company_name, b.bill_date, b.due_date, b.status, "
      "b.total, b.balance_due, b.currency_code, b.exchange_rate FROM bills b JOIN vendors v ON v.id = b.vendor_id WHERE 1=1";
  if (f.vendor_id) q.add(" AND b.vendor_id = ?", *f.vendor_id);
  if (f.status) q.add(" AND b.status = ?", *f.status);
  if (f.date_from) q.add(" AND b.bill_date >= ?", *f.date_from);
  if (f.date_to) q.add(" AND b.bill_date <= ?", *f.date_to);
  q.sql += " ORDER BY b.bill_date DESC, b.id DESC";
  auto conn = db.lock();
  return db::query_all(conn, q, models::map_row<models::BillSummary>);
}

// On a subtotal of 1000 with 2 percent for 10 days, the offer is 20.00, and a bill dated the 5th
// can take it up to and including the 15th. Terms that allow no discount give an empty result;
// only an unreadable bill date is an error.
Result<std::optional<models::BillDiscountOffer>> discount_offer_for(const DiscountTerms& t,
                                                                    std::string_view today) {
  using Offer = std::optional<models::BillDiscountOffer>;
  if (!money::is_positive(t.balance_due) || t.status == BillStatus::Void) return Offer{};
  // Zero days is a valid term, payable on the bill date itself. The negated test also turns away a
  // percentage that is not a number.
  if (!t.discount_percent || !(*t.discount_percent > 0) || !t.discount_days || *t.discount_days < 0)
    return Offer{};
  auto date = dates::parse(t.bill_date);
  if (!date) return fail(AppError::validation("Bill date is not a date"));
  const auto pay_by = dates::add_days(*date, *t.discount_days);
  // Days far beyond the calendar give no offer rather than a date that cannot be written.
  if (!pay_by) return Offer{};
  // The discount is taken on the subtotal, so tax earns none, and it is capped at what is still
  // owed: with 15.00 left, the 20.00 above becomes 15.00.
  const double amount = money::round_cents(std::min(t.subtotal * *t.discount_percent / 100.0, t.balance_due));
  // A tiny bill can round to nothing: 2 percent of 0.20 is 0.004, which is 0.00 in cents.
  if (!money::is_positive(amount)) return Offer{};
  models::BillDiscountOffer offer;
  offer.amount = amount;
  offer.percent = *t.discount_percent;
  offer.pay_by = dates::format(*pay_by);
  // A text comparison, so today must be in the same YYYY-MM-DD form. An expired offer is still
  // returned, only marked as no longer available.
  offer.still_available = today <= offer.pay_by;
  return Offer{offer};
}

Result<std::optional<models::BillDiscountOffer>> compute_bill_discount_offer(db::Database& db,
                                                                             std::int64_t bill_id) {
  using Offer = std::optional<models::BillDiscountOffer>;
  auto bill = load_bill(db, bill_id);
  if (!bill) return fail(bill.error());
  // Tested here as well as in discount_offer_for so that a settled or void bill needs no vendor
  // lookup and cannot fail because of one.
  if (!money::is_positive(bill->balance_due) || bill->status == BillStatus::Void) return Offer{};
  auto vendor = vendor_service::load_vendor(db, bill->vendor_id);
  if (!vendor) return fail(vendor.error());
  return discount_offer_for({bill->bill_date, bill->subtotal, bill->balance_due, bill->status,
                             vendor->discount_percent, vendor->discount_days},
                            clock::today_text());
}

}  // namespace velquorn::bill_service
