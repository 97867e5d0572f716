/*
 * Checks, prices, stores and reads sales estimates, and turns an estimate into a draft invoice.
 * Create and update run in a fixed order: validate, recompute the totals through the invoice code,
 * then write the header row and its lines in one transaction, with the audit entry built from the
 * result. Update, convert and delete load the old state before they write, because the audit entry
 * needs values that the write replaces or removes. Reading also settles expiry: inside a
 * transaction an overdue estimate is stored as expired, outside one only the returned copy says
 * so.
 */
#include "services/sales/estimate_service.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/dates.h"
#include "common/json.h"
#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "db/row_version.h"
#include "db/param_query.h"
#include "models/row_read.h"
#include "services/company/validation_service.h"
#include "services/sales/document_lines.h"
#include "services/sales/invoice_service.h"
#include "services/security/audit_service.h"

namespace velquorn::estimate_service {

namespace {

// The audit values of an estimate: its number and its status as people read it.
std::string number_status(const Estimate& e) {
  json j = json::object();
  j["estimate_number"] = e.estimate_number;
  j["status"] = models::estimate_status_label(e.status);
  return j.dump();
}

// The label comes from the caller because a conversion records its new status without loading the
// estimate again.
std::string status_only(std::string_view label) {
  json j = json::object();
  j["status"] = label;
  return j.dump();
}

// The figures the books could not hold stop here, before any arithmetic is stored; an estimate
// bounds its discounts as amounts, not as percentages.
Status check_line_amounts(const Estimate& e) {
  // The document's own discount is tested first; the shared check then covers the lines, with the
  // amount check passed in as the test for each line discount.
  if (auto r = money::check_amount(e.discount_percent, "Discount percent"); !r) return r;
  return document_lines::check_line_figures(e.line_items, &money::check_amount, "A line's discount");
}

// Expects to run inside the caller's transaction, after the line has been given its estimate_id.
// The bound values follow the column list by position, so a new column needs a new placeholder and
// a value in the same place.
Result<std::int64_t> insert_estimate_line(db::Database& db, const EstimateLineItem& l) {
  auto c = db.lock();
  if (auto r = db::execute(c, "INSERT INTO estimate_line_items (estimate_id, product_id, service_id, line_order, "
      "description, quantity, unit_price, discount_percent, tax_rate_id, tax_amount, line_total, "
      "attributes) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)", l.estimate_id, l.product_id, l.service_id, l.line_order, l.description, l.quantity, l.unit_price, l.discount_percent, l.tax_rate_id, l.tax_amount, l.line_total, models::serialize_line_attributes(l.attributes)); !r) return fail(r.error());
  // Read while this function still holds the connection, so that no other insert can come between
  // the row and its id.
  return c.last_insert_rowid();
}

// Stops at the first line that fails. The callers run this in the transaction that writes the
// header, so a failure on the third line does not leave the first two behind.
Status write_lines(db::Database& db, std::int64_t id, std::vector<EstimateLineItem>& lines) {
  for (auto& l : lines) {
    // Whatever estimate_id the caller sent is replaced, so that lines copied from another estimate
    // attach to this one.
    l.estimate_id = id;
    auto made = insert_estimate_line(db, l);
    if (!made) return fail(made.error());
  }
  return {};
}

}  // namespace

// Looks at the estimate as the caller sent it, before anything is recomputed or numbered. A create
// may leave the number empty, since insert_estimate then draws one; an update must bring its own,
// because the UPDATE writes the column as given.
Status check_estimate(const Estimate& e, bool is_update) {
  if (is_update)
    if (auto r = validation_service::require_non_empty(e.estimate_number, "Estimate number"); !r)
      return r;
  if (auto r = dates::validate_date(e.estimate_date, "Estimate date"); !r) return r;
  if (e.expiry_date && !unicode::trim_white_space(*e.expiry_date).empty())
    if (auto r = dates::validate_date(*e.expiry_date, "Expiry date"); !r) return r;
  // A line's own fault is named before the totals it throws off, as for invoices.
  if (e.line_items.empty()) return fail(AppError::other("Estimate must have at least one line item"));
  // Counted from one for the messages, so a fault in the first line is reported as line item 1.
  // This is the position in the list and not the stored line_order.
  int n = 0;
  for (const auto& l : e.line_items) {
    ++n;
    if (auto r = validation_service::require_non_empty(l.description,
                                                       fmt::format("Line item {} description", n));
        !r)
      return r;
    // Written as not above zero, rather than as zero or below, so that a quantity that is not a
    // number is refused too: each comparison with NaN is false.
    if (!(l.quantity > 0))
      return fail(
          AppError::validation(fmt::format("Line item {} quantity must be greater than zero", n)));
  }
  // These four are the caller's figures. They only have to be non-negative here, since
  // recompute_estimate_totals overwrites them before anything is stored.
  const std::array<std::pair<double, std::string_view>, 4> amounts{{
      {e.subtotal, "Subtotal"},
      {e.tax_amount, "Tax amount"},
      {e.total, "Total"},
      {e.discount_amount, "Discount amount"},
  }};
  for (const auto& [value, label] : amounts)
    if (value < 0) return fail(AppError::validation(fmt::format("{} cannot be negative", label)));
  if (auto r = money::check_percent(e.discount_percent, "Discount percent"); !r) return r;
  return {};
}

// Run again by the insert and the update themselves, just before the figures are computed. A
// negative price is allowed as long as the whole stays above or at nothing: 2 at 50.00 less 10
// percent with 7.20 tax gives 97.20, so an allowance of 1 at -20.00 passes, while one of 1 at
// -120.00 brings the sum to -22.80 and is refused.
Status check_estimate_lines(const Estimate& e) {
  if (e.customer_id == 0) return fail(AppError::validation("Customer is required"));
  return document_lines::check_lines(
      e.line_items,
      {.no_lines = "At least one line item is required",
       .no_description = "Line item description is required",
       .quantity = "Line item quantity must be positive. To show an allowance, use a negative unit price.",
       .below_nothing = "The allowances on this estimate come to more than the charges, so it totals less than "
                        "nothing."});
}

namespace {

// The estimate as the invoice it converts to: its lines, their taxes as they stand, its discount.
models::Invoice invoice_of(const Estimate& e) {
  // Serves both the recomputation, which throws the invoice away afterwards, and the conversion,
  // which stores it. The document number, the dates and the status are not carried over; the
  // conversion sets the dates and the status itself. A new field on estimate lines has to be
  // copied here or it is lost on conversion.
  models::Invoice inv;
  inv.customer_id = e.customer_id;
  inv.discount_percent = e.discount_percent;
  inv.notes = e.notes;
  inv.terms = e.terms;
  inv.footer = e.footer;
  for (const auto& l : e.line_items) {
    models::InvoiceLineItem il;
    il.product_id = l.product_id;
    il.service_id = l.service_id;
    il.tax_rate_id = l.tax_rate_id;
    il.description = l.description;
    il.attributes = l.attributes;
    il.quantity = l.quantity;
    il.unit_price = l.unit_price;
    il.discount_percent = l.discount_percent;
    il.tax_amount = l.tax_amount;
    il.line_total = l.line_total;
    il.line_order = l.line_order;
    inv.line_items.push_back(std::move(il));
  }
  return inv;
}

}  // namespace

void recompute_estimate_totals(Estimate& e) {
  // Figured by the invoice core, so the invoice an estimate converts to carries its figures.
  models::Invoice inv = invoice_of(e);
  invoice_service::recompute_invoice_totals(inv, 0);
  // Lines are paired by index, which holds because invoice_of copies them in order, one for one.
  // Only the tax and the total come back; quantity, price and discount stay as entered.
  for (std::size_t i = 0; i < e.line_items.size(); ++i) {
    e.line_items[i].tax_amount = inv.line_items[i].tax_amount;
    e.line_items[i].line_total = inv.line_items[i].line_total;
  }
  e.subtotal = inv.subtotal;
  e.tax_amount = inv.tax_amount;
  e.discount_amount = inv.discount_amount;
  e.total = inv.total;
}

namespace {

Result<Estimate> insert_estimate(db::Database& db, Estimate e) {
  // Both checks come before the recomputation, so that it does not work on an empty list or on
  // figures out of bounds.
  if (auto r = check_estimate_lines(e); !r) return fail(r.error());
  if (auto r = check_line_amounts(e); !r) return fail(r.error());
  recompute_estimate_totals(e);
  auto written = db::in_transaction(db, [&](db::Connection& c) -> Status {
    // Numbered inside the transaction: a refused or failed estimate takes no number.
    if (e.estimate_number.empty()) {
      // Drawn only when the caller gave no number; a number that was supplied is stored as it is.
      auto number = invoice_service::next_document_number(db, invoice_service::DocumentKind::Estimate);
      if (!number) return fail(number.error());
      e.estimate_number = std::move(*number);
    }
    if (auto r = db::execute(c, "INSERT INTO estimates (estimate_number, customer_id, estimate_date, expiry_date, status, "
        "subtotal, tax_amount, discount_amount, discount_percent, total, notes, terms, footer) "
        "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)", e.estimate_number, e.customer_id, e.estimate_date, e.expiry_date, models::as_str(e.status), e.subtotal, e.tax_amount, e.discount_amount, e.discount_percent, e.total, e.notes, e.terms, e.footer); !r) return r;
    // Has to be read before write_lines, whose own inserts move the last row id on to the line
    // rows.
    e.id = c.last_insert_rowid();
    return write_lines(db, *e.id, e.line_items);
  });
  if (!written) return fail(written.error());
  return e;
}

Result<Estimate> update_estimate_record(db::Database& db, Estimate e) {
  if (auto r = check_estimate_lines(e); !r) return fail(r.error());
  if (auto r = check_line_amounts(e); !r) return fail(r.error());
  recompute_estimate_totals(e);
  // The UPDATE finds its row by this id, so an estimate that was never stored is turned away
  // before the transaction opens.
  if (!e.id) return fail(AppError::validation("Estimate ID required"));
  const std::int64_t id = *e.id;
  auto written = db::in_transaction(db, [&](db::Connection& c) -> Status {
    // The columns converted_to_invoice_id and converted_at are left out on purpose of the list of
    // values an edit can set, so editing an estimate keeps its link to the invoice made from it.
    if (auto r = db::execute(c, "UPDATE estimates SET estimate_number = ?1, customer_id = ?2, estimate_date = ?3, "
        "expiry_date = ?4, status = ?5, subtotal = ?6, tax_amount = ?7, discount_amount = ?8, "
        "discount_percent = ?9, total = ?10, notes = ?11, terms = ?12, footer = ?13, "
        "updated_at = datetime('now') WHERE id = ?14", e.estimate_number, e.customer_id, e.estimate_date, e.expiry_date, models::as_str(e.status), e.subtotal, e.tax_amount, e.discount_amount, e.discount_percent, e.total, e.notes, e.terms, e.footer, id); !r) return r;
    // Must directly follow the UPDATE, because the count belongs to the latest write. No row
    // changed means the id does not exist, and stopping here keeps lines from being written for
    // it.
    if (c.changes() == 0) return fail(AppError::not_found(fmt::format("Estimate {} not found", id)));
    // The lines are replaced as a whole rather than matched one by one, so lines dropped by the
    // caller disappear and those kept get new rows. Do not rely on a line's id surviving an
    // update.
    if (auto r = db::execute(c, "DELETE FROM estimate_line_items WHERE estimate_id = ?1", id); !r) return r;
    if (auto r = write_lines(db, id, e.line_items); !r) return r;
    // The answer carries the version stored (db/row_version.h).
    auto version = db::stored_row_version(c, "estimates", id);
    if (!version) return fail(version.error());
    e.row_version = *version;
    return {};
  });
  if (!written) return fail(written.error());
  return e;
}

}  // namespace

Result<Estimate> create_estimate(db::Database& db, Estimate e) {
  if (auto r = check_estimate(e, false); !r) return fail(r.error());
  // The first callable moves the estimate away, so it can run only once. The audit entry is built
  // from the returned estimate, because the id, and often the number, exist only after the insert.
  return audit_service::write_audited(
      db, [&] { return insert_estimate(db, std::move(e)); },
      [](const Estimate& made) {
        return audit_service::AuditRow{"estimates", made.id.value_or(0), "INSERT", std::nullopt,
                                       number_status(made)};
      });
}

Result<Estimate> update_estimate(db::Database& db, Estimate e) {
  if (auto r = check_estimate(e, true); !r) return fail(r.error());
  // Copied now because the estimate is moved into the update below, while the audit entry still
  // needs the id afterwards.
  const std::int64_t id = e.id.value_or(0);
  std::string before;
  if (auto stored = load_estimate(db, id)) before = number_status(*stored);
  // Names the child table and its key column, so that the comparison covers the lines as well as
  // the header row.
  static constexpr audit_service::LineRows kLines[] = {{"estimate_line_items", "estimate_id"}};
  std::optional<audit_service::RowBefore> row;
  return audit_service::write_audited(
      db,
      [&] {
        // Captured inside the write step, ahead of the update, and kept outside the callable so
        // that the audit step can compare against it.
        row.emplace(db, "estimates", id, kLines);
        return update_estimate_record(db, std::move(e));
      },
      [&](const Estimate& saved) -> std::optional<audit_service::AuditRow> {
        // Saving without a real change leaves no audit entry.
        if (row->unchanged()) return std::nullopt;
        return audit_service::AuditRow{"estimates", id, "UPDATE", before, number_status(saved)};
      });
}

// With an id only that estimate is examined, without one the whole table. Only drafts and sent
// estimates can expire, so a converted one keeps its status. The outcome of the UPDATE is dropped:
// a failure here does not stop the read that follows.
void mark_expired_estimates(db::Database& db, std::optional<std::int64_t> id) {
  // "Today" is the user's calendar day, not the UTC one: an estimate valid until today stays
  // open all of today wherever the company sits.
  const std::string today = clock::today_text();
  auto c = db.lock();
  // Dates written as YYYY-MM-DD sort as text in calendar order, and the comparison is strict: an
  // expiry of 2030-05-10 is still open on 2030-05-10 and expires on 2030-05-11.
  if (id)
    (void)db::execute(c,
                      "UPDATE estimates SET status = 'expired', updated_at = datetime('now') "
                      "WHERE id = ?2 AND status IN ('draft', 'sent') AND expiry_date IS NOT NULL "
                      "AND expiry_date != '' AND expiry_date < ?1",
                      today, *id);
  else
    (void)db::execute(c,
                      "UPDATE estimates SET status = 'expired', updated_at = datetime('now') "
                      "WHERE status IN ('draft', 'sent') AND expiry_date IS NOT NULL "
                      "AND expiry_date != '' AND expiry_date < ?1",
                      today);
}

Result<Estimate> load_estimate(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  const bool in_transaction = c.in_transaction();
  // Only a caller that already has a transaction open gets the expiry written, and it must happen
  // before the SELECT so that the row read shows the new status.
  if (in_transaction) mark_expired_estimates(db, id);
  auto estimate = db::query_one(c, "SELECT * FROM estimates WHERE id = ?1", models::map_row<models::Estimate>, id);
  if (!estimate || !*estimate) return fail(AppError::not_found(fmt::format("Estimate {} not found", id)));
  Estimate e = std::move(**estimate);
  using S = models::EstimateStatus;
  // The same test as the UPDATE in mark_expired_estimates, applied to the copy alone; the stored
  // row keeps its old status. Change the two together, or an estimate's status would depend on how
  // it was loaded.
  if (!in_transaction && (e.status == S::Draft || e.status == S::Sent) && e.expiry_date &&
      !e.expiry_date->empty() && *e.expiry_date < clock::today_text())
    e.status = S::Expired;
  auto lines =
      db::query_all(c, "SELECT * FROM estimate_line_items WHERE estimate_id = ?1 ORDER BY line_order, id",
                    models::map_row<models::EstimateLineItem>, id);
  if (!lines) return fail(lines.error());
  e.line_items = std::move(*lines);
  return e;
}

Result<Estimate> read_estimate(db::Database& db, std::int64_t id) {
  // Opening the transaction is what makes load_estimate store an expiry instead of only showing
  // it.
  return db::load_in_transaction(db, [&] { return load_estimate(db, id); });
}

namespace {

Result<std::vector<models::EstimateSummary>> read_estimate_list(db::Database& db,
                                                                const models::EstimateFilter& filter) {
  auto c = db.lock();
  // Done before the query so that the status filter sees current values: an estimate that ran out
  // yesterday is found under expired and no longer under sent.
  mark_expired_estimates(db);
  static constexpr std::string_view kRows =
      "SELECT e.id, e.estimate_number, e.customer_id, " VQ_CUSTOMER_DISPLAY_NAME("c")
      " AS customer_name, e.estimate_date, e.expiry_date, e.status, e.total "
      "FROM estimates e LEFT JOIN customers c ON c.id = e.customer_id";
  // The id breaks ties between estimates of the same day, so that a row does not appear on two
  // pages or on none.
  static constexpr std::string_view kOrder = " ORDER BY e.estimate_date DESC, e.id DESC";
  const bool paged = filter.page || filter.per_page;
  db::ParamQuery q;
  // A paged list first picks only the ids of the page from the estimates table, then reads the
  // full rows with customer names for those ids. The unpaged list reads the full rows directly.
  q.sql = paged ? "SELECT e.id FROM estimates e" : std::string(kRows);
  // A condition that is always true, so that each filter can be appended with AND whether or not
  // another came before it.
  q.sql += " WHERE 1=1";
  if (filter.status) q.add(" AND e.status = ?", *filter.status);
  if (filter.customer_id) q.add(" AND e.customer_id = ?", *filter.customer_id);
  q.sql += kOrder;
  // The order is given again in the outer query, because selecting by a set of ids does not keep
  // the order in which the page was picked.
  if (paged)
    q.paging(filter.page, filter.per_page)
        .read_page_rows(fmt::format("{} WHERE e.id IN (SELECT id FROM page){}", kRows, kOrder));
  return db::query_all(c, q, models::map_row<models::EstimateSummary>);
}

}  // namespace

Result<std::vector<models::EstimateSummary>> query_estimates(db::Database& db,
                                                             const models::EstimateFilter& filter) {
  return db::load_in_transaction(db, [&] { return read_estimate_list(db, filter); });
}

namespace {

Result<models::Invoice> run_estimate_conversion(db::Database& db, std::int64_t id) {
  // Declared outside because the transaction's callable returns only a status; it is filled as the
  // last step, once the estimate has been marked.
  models::Invoice stored;
  auto written = db::in_transaction(db, [&](db::Connection& c) -> Status {
    // Read inside the transaction, so two conversions of one estimate cannot both pass.
    auto e = load_estimate(db, id);
    if (!e) return fail(e.error());
    // Either mark is enough. An update can write another status but leaves converted_to_invoice_id
    // alone, so the link still blocks a second invoice. Other statuses are not refused here, so an
    // expired estimate can be converted.
    if (e->status == models::EstimateStatus::Converted || e->converted_to_invoice_id) {
      std::string made;
      // The invoice number is only a help to the reader. If it cannot be found, the text stays
      // empty and the refusal goes out without it.
      if (e->converted_to_invoice_id)
        if (auto n = db::query_one(c, "SELECT invoice_number FROM invoices WHERE id = ?1",
                                   [](const db::Statement& s) { return s.get_text(0); },
                                   *e->converted_to_invoice_id);
            n && *n)
          made = fmt::format(" (invoice {})", **n);
      return fail(AppError::validation(fmt::format(
          "This estimate has already been converted to an invoice{}; it cannot be converted again.",
          made)));
    }
    // The invoice is dated on the day of conversion and its due date is counted from there; the
    // estimate's own dates play no part.
    const std::string today = clock::today_text();
    auto due = invoice_service::compute_due_date(db, e->customer_id, today);
    if (!due) return fail(due.error());

    models::Invoice inv = invoice_of(*e);
    inv.currency_code = "";
    inv.exchange_rate = 0;
    inv.estimate_id = e->id;
    inv.invoice_date = today;
    inv.due_date = std::move(*due);
    inv.status = models::InvoiceStatus::Draft;
    auto made = invoice_service::create_invoice(db, std::move(inv));
    if (!made) return fail(made.error());
    if (!made->id) return fail(AppError::validation("Created invoice missing ID"));
    // In the same transaction as the new invoice, so that if this fails the invoice does not
    // remain beside an estimate that could be converted again.
    if (auto r = db::execute(c, "UPDATE estimates SET status = 'converted', converted_to_invoice_id = ?1, "
        "converted_at = datetime('now'), updated_at = datetime('now') WHERE id = ?2", *made->id, id); !r) return r;
    stored = std::move(*made);
    return {};
  });
  if (!written) return fail(written.error());
  return stored;
}

Status delete_estimate_row(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::execute(c, "DELETE FROM estimates WHERE id = ?1", id);
}

}  // namespace

Result<models::Invoice> convert_estimate(db::Database& db, std::int64_t id) {
  std::optional<std::string> before;
  // Read only for the audit entry. The decision whether the estimate may be converted rests on the
  // second load, inside the transaction.
  if (auto stored = load_estimate(db, id))
    before = status_only(models::estimate_status_label(stored->status));
  return audit_service::write_audited(
      db, [&] { return run_estimate_conversion(db, id); },
      [&](const models::Invoice&) {
        return audit_service::AuditRow{"estimates", id, "UPDATE", before, status_only("Converted")};
      });
}

Status delete_estimate(db::Database& db, std::int64_t id) {
  std::optional<std::string> before;
  // The number and status have to be taken now, since after the delete there is no row left to
  // describe.
  if (auto stored = load_estimate(db, id)) before = number_status(*stored);
  return audit_service::write_audited(
      db, [&] { return delete_estimate_row(db, id); },
      [&] { return audit_service::AuditRow{"estimates", id, "DELETE", before, std::nullopt}; });
}

}  // namespace velquorn::estimate_service
