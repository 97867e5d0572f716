/*
 * Keeps sales orders from entry to their last invoice: it numbers and stores them, tracks their
 * status, lists them and bills their lines. The state that ties this together is quantity_invoiced
 * on the order lines. Invoicing raises it, the status is derived from it, editing and deleting are
 * refused once it is above zero, and the listing values what it leaves over. An order billed in
 * parts must still come to its own tax, discount and freight, so each part is figured against what
 * earlier invoices took. The listing's SQL repeats that arithmetic and the quantity tolerance, so
 * a change to one side needs the same change in the other.
 */
#include "services/sales/sales_order_service.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "common/money.h"
#include "common/json.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "services/security/audit_service.h"
#include "db/number_keys.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/row_read.h"
#include "services/catalog/product_service.h"
#include "services/catalog/service_item_service.h"
#include "services/company/company_settings_service.h"
#include "services/sales_tax/tax_rate_service.h"
#include "services/sales/customer_service.h"
#include "services/sales/document_lines.h"
#include "services/sales/invoice_service.h"

namespace velquorn::sales_order_service {


namespace {

// Quantities closer than this count as equal, which absorbs floating-point residue. With 3 ordered
// and 2.9996 invoiced, the 0.0004 left counts as nothing. The listing query has the same figure
// written out as 0.0005.
constexpr double kQuantitySlack = 0.0005;

// The id breaks ties between lines with equal line_order, so the order of the lines is the same at
// each load.
Result<std::vector<SalesOrderLineItem>> load_lines(db::Connection& c, std::int64_t id) {
  return db::query_all(
      c, std::string(models::kSalesOrderLineSelect) + " WHERE sales_order_id = ?1 ORDER BY line_order, id",
      models::map_row<models::SalesOrderLineItem>, id);
}

Status insert_sales_order_lines(db::Connection& c, std::int64_t order_id,
                                const std::vector<SalesOrderLineItem>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The stored line_order is the position in the vector, starting at 0, whatever value the line
    // itself carries. A failure partway returns at once; both callers run this inside a
    // transaction together with the order's header.
    const auto& l = lines[i];
    if (auto r = db::execute(c, "INSERT INTO sales_order_line_items (sales_order_id, product_id, line_order, description, "
        "attributes, quantity, quantity_invoiced, unit_price, discount_percent, tax_rate_id, "
        "tax_amount, line_total, service_id) "
        "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)", order_id, l.product_id, static_cast<std::int64_t>(i), l.description, models::serialize_line_attributes(l.attributes), l.quantity, l.quantity_invoiced, l.unit_price, l.discount_percent, l.tax_rate_id, l.tax_amount, l.line_total, l.service_id); !r) return r;
  }
  return {};
}

// Amounts the order's own arithmetic can turn into something the books cannot hold.
Status check_order_amounts(const SalesOrder& order) {
  if (auto r = money::check_amount(order.freight_amount, "Freight"); !r) return r;
  if (auto r = money::check_percent(order.discount_percent, "Discount percent"); !r) return r;
  return document_lines::check_line_figures(
      order.line_items, [](double v, std::string_view label) { return money::check_percent(v, label); },
      "Line discount percent");
}

// Takes the connection rather than the database, so that it can be one step of a transaction the
// caller already has open.
Status write_status(db::Connection& c, std::int64_t id, SalesOrderStatus status) {
  return db::execute(c, "UPDATE sales_orders SET status = ?1, updated_at = datetime('now') WHERE id = ?2", models::as_str(status), id);
}

}  // namespace

// --- records and status ---------------------------------------------------------------------

Result<SalesOrder> load_sales_order(db::Database& db, std::int64_t id) {
  // The header and the lines are read under one lock, so they belong to the same state of the
  // order. If the lines can't be read the whole load fails, because an order without lines would
  // look fully invoiced to derive_sales_order_status.
  auto c = db.lock();
  auto order = db::found_or(
      db::query_one(c, std::string(models::kSalesOrderSelect) + " WHERE so.id = ?1",
                    models::map_row<models::SalesOrder>, id),
      AppError::not_found(fmt::format("Sales order {} not found", id)));
  if (!order) return fail(order.error());
  auto lines = load_lines(c, id);
  if (!lines) return fail(lines.error());
  order->line_items = std::move(*lines);
  return order;
}

// Held at zero, so a line invoiced beyond its quantity does not show a negative remainder.
double remaining_quantity(const SalesOrderLineItem& line) {
  return std::max(0.0, line.quantity - line.quantity_invoiced);
}

// Works from the quantities, with cancellation as the one stored status that sticks. Lines of 10
// ordered and 10 invoiced beside 5 ordered and 0 invoiced give partly invoiced; once the 5 are
// invoiced too, closed. An order closed by hand with something left over is therefore not reported
// as closed here.
SalesOrderStatus derive_sales_order_status(const SalesOrder& order) {
  if (order.status == SalesOrderStatus::Cancelled) return SalesOrderStatus::Cancelled;
  const auto& lines = order.line_items;
  // This test must come before the next one, since a fully invoiced order also has lines with
  // something invoiced. It is true for an empty list, so an order without lines counts as closed.
  if (std::all_of(lines.begin(), lines.end(),
                  [](const auto& l) { return remaining_quantity(l) <= kQuantitySlack; }))
    return SalesOrderStatus::Closed;
  if (std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.quantity_invoiced > 0; }))
    return SalesOrderStatus::PartiallyInvoiced;
  return SalesOrderStatus::Open;
}

// Stores the status as given, without looking at the present status or the quantities; callers
// decide whether the change is allowed.
Status set_sales_order_status(db::Database& db, std::int64_t id, SalesOrderStatus status) {
  auto c = db.lock();
  return write_status(c, id, status);
}

// --- writing --------------------------------------------------------------------------------

Status validate_sales_order_lines(const std::vector<SalesOrderLineItem>& lines) {
  // Quantities have to be positive because the invoiced share of a line is reckoned as a fraction
  // of its quantity. That is why an allowance is entered as a negative price instead.
  return document_lines::check_lines(
      lines, {.no_lines = "A sales order needs at least one line",
              .no_description = std::nullopt,
              .quantity = "Every line on a sales order needs a quantity greater than zero. To show an allowance, "
                          "use a negative unit price.",
              .below_nothing = "The allowances on this order come to more than the goods, so it totals less than "
                               "nothing."});
}

// The discount applies to the subtotal only, not to freight or tax. With nets of 200.00, 10
// percent off, 15.00 freight and 16.00 tax, the discount is 20.00 and the total 211.00. Each part
// is rounded before it is used in the next, so the stored figures add up to the stored total.
void recompute_sales_order_totals(SalesOrder& order) {
  const auto sums = document_lines::settle_lines(order.line_items);
  order.subtotal = money::round_cents(sums.nets);
  order.tax_amount = money::round_cents(sums.taxes);
  order.discount_amount = money::round_cents(order.discount_percent / 100 * order.subtotal);
  order.total =
      money::round_cents(order.subtotal - order.discount_amount + order.freight_amount + order.tax_amount);
}

Result<std::string> next_sales_order_number(db::Database& db) {
  auto c = db.lock();
  // The highest plain "SO-<digits>" number in use; suffixed numbers (a cancelled order's) were
  // freed on purpose and do not count. One pass over the numbers: a range on the unique index
  // cannot pick out one length of number, since longer numbers sort between the shorter ones.
  std::int64_t highest = 1000;
  // substr from position 4 drops the "SO-" prefix. The length limit of 21 leaves at most 18
  // digits, which fit a 64-bit integer. The second GLOB rejects a number with any non-digit after
  // the prefix, such as SO-1005-CANCELLED.
  auto top = db::query_one(
      c,
      "SELECT MAX(CAST(substr(order_number, 4) AS INTEGER)) FROM sales_orders "
      "WHERE order_number GLOB 'SO-[0-9]*' AND substr(order_number, 4) NOT GLOB '*[^0-9]*' "
      "AND length(order_number) <= 21",
      [](const db::Statement& st) { return st.get_opt_int64(0); });
  if (!top) return fail(top.error());
  // MAX over no matching rows gives a NULL, so the starting value of 1000 holds and the first
  // number is SO-1001.
  if (*top && **top) highest = std::max<std::int64_t>(highest, ***top);
  return fmt::format("SO-{:04}", highest + 1);
}

Result<SalesOrder> record_sales_order(db::Database& db, SalesOrder order) {
  if (auto r = validate_sales_order_lines(order.line_items); !r) return fail(r.error());
  if (auto r = check_order_amounts(order); !r) return fail(r.error());
  recompute_sales_order_totals(order);
  // A new order starts open with nothing invoiced, whatever the caller passed in. Values copied
  // from another order would otherwise make it look partly billed.
  for (auto& l : order.line_items) l.quantity_invoiced = 0;
  order.status = SalesOrderStatus::Open;
  std::int64_t id = 0;
  auto written = db::in_transaction(db, [&](db::Connection& c) -> Status {
    if (auto customer = customer_service::load_customer(db, order.customer_id); !customer)
      return fail(customer.error());
    if (unicode::trim_white_space(order.order_number).empty()) {
      if (auto settings = company_settings_service::load_company_settings(db); !settings)
        return fail(settings.error());
      // The number is chosen in the same transaction that inserts the order, so no other order can
      // be stored under it in between. A number supplied by the caller is kept, and this step is
      // skipped.
      auto number = next_sales_order_number(db);
      if (!number) return fail(number.error());
      order.order_number = std::move(*number);
    }
    if (auto r = db::execute(c, "INSERT INTO sales_orders (order_number, customer_id, estimate_id, project_id, order_date, "
        "expected_date, status, customer_po_number, subtotal, tax_amount, discount_percent, "
        "discount_amount, total, notes, terms, ship_via, freight_amount, bill_to, ship_to) "
        "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19)", order.order_number, order.customer_id, order.estimate_id, order.project_id, order.order_date, order.expected_date, models::as_str(order.status), order.customer_po_number, order.subtotal, order.tax_amount, order.discount_percent, order.discount_amount, order.total, order.notes, order.terms, order.ship_via, order.freight_amount, order.bill_to, order.ship_to); !r) return r;
    // The rowid has to be read before the lines are inserted, because each insert replaces it.
    id = c.last_insert_rowid();
    return insert_sales_order_lines(c, id, order.line_items);
  });
  if (!written) return fail(written.error());
  // The order is read again so that the caller receives the ids of the stored lines.
  return load_sales_order(db, id);
}

Result<SalesOrder> update_sales_order_record(db::Database& db, SalesOrder order) {
  if (!order.id) return fail(AppError::validation("Sales order ID required"));
  const std::int64_t id = *order.id;
  // Names the line table and its column that points at the order, so the kept history can cover
  // the lines as well as the header.
  static constexpr audit_service::LineRows kLines[] = {{"sales_order_line_items", "sales_order_id"}};
  auto written = audit_service::write_keeping_history_of_changes(db, "sales_orders", id, kLines, [&] {
   return db::in_transaction(db, [&](db::Connection& c) -> Status {
    // Read inside the transaction, so an invoice made meanwhile cannot slip past the check.
    auto stored = load_sales_order(db, id);
    if (!stored) return fail(stored.error());
    // The lines are deleted and inserted again further down, while invoice lines refer to order
    // lines by id, so replacing a billed line would cut that link. The test uses plain zero and
    // not the tolerance: even a tiny invoiced quantity blocks the edit.
    if (std::any_of(stored->line_items.begin(), stored->line_items.end(),
                    [](const auto& l) { return l.quantity_invoiced > 0; }))
      return fail(AppError::validation(
          "This order has already been partly invoiced, so its lines can no longer be changed. "
          "Edit the invoice instead, or cancel the remaining quantity."));
    if (auto r = validate_sales_order_lines(order.line_items); !r) return r;
    if (auto r = check_order_amounts(order); !r) return r;
    if (auto customer = customer_service::load_customer(db, order.customer_id); !customer)
      return fail(customer.error());
    recompute_sales_order_totals(order);
    // The status and the estimate link are not among the columns set, so they stay as stored even
    // if the caller's copy differs.
    if (auto r = db::execute(c, "UPDATE sales_orders SET order_number = ?1, customer_id = ?2, project_id = ?3, "
        "order_date = ?4, expected_date = ?5, customer_po_number = ?6, subtotal = ?7, "
        "tax_amount = ?8, discount_percent = ?9, discount_amount = ?10, total = ?11, notes = ?12, "
        "terms = ?13, ship_via = ?14, freight_amount = ?15, bill_to = ?16, ship_to = ?17, "
        "updated_at = datetime('now') WHERE id = ?18", order.order_number, order.customer_id, order.project_id, order.order_date, order.expected_date, order.customer_po_number, order.subtotal, order.tax_amount, order.discount_percent, order.discount_amount, order.total, order.notes, order.terms, order.ship_via, order.freight_amount, order.bill_to, order.ship_to, id); !r) return r;
    // The lines are replaced as a whole instead of being matched one by one. Line ids the caller
    // held before the update may no longer exist, so it should go on with the order returned
    // below.
    if (auto r = db::execute(c, "DELETE FROM sales_order_line_items WHERE sales_order_id = ?1", id); !r) return r;
    // Nothing was invoiced from this order (checked above), so its lines start at nothing invoiced
    // whatever the caller sent.
    for (auto& l : order.line_items) l.quantity_invoiced = 0;
    return insert_sales_order_lines(c, id, order.line_items);
   });
  });
  if (!written) return fail(written.error());
  return load_sales_order(db, id);
}

// Closes an order by hand. The quantities are left as they are, so the unbilled remainder stays
// visible on the lines. Closing an already closed order succeeds and writes nothing, while a
// cancelled one is refused.
Status run_sales_order_close(db::Database& db, std::int64_t id) {
  auto order = load_sales_order(db, id);
  if (!order) return fail(order.error());
  switch (order->status) {
    case SalesOrderStatus::Open:
    case SalesOrderStatus::PartiallyInvoiced:
      return set_sales_order_status(db, id, SalesOrderStatus::Closed);
    case SalesOrderStatus::Closed:
      return {};
    case SalesOrderStatus::Cancelled:
      break;
  }
  return fail(AppError::validation("This order was cancelled; there is nothing to close."));
}

namespace {

// Gives a cancelled order's number back for reuse by adding a suffix. SO-1005 becomes
// SO-1005-CANCELLED, and if that name is taken, SO-1005-CANCELLED2, then 3. The suffixed form no
// longer matches the digits-only search in next_sales_order_number. The external reference is
// cleared in the same update, so it is released along with the number.
Status release_sales_order_number(db::Connection& c, std::int64_t id) {
  auto number = db::one_row(db::query_one(
      c, "SELECT order_number FROM sales_orders WHERE id = ?1",
      [](const db::Statement& st) { return st.get_text(0); }, id));
  if (!number) return fail(number.error());
  // The loop has no upper limit; it ends at the first free name or at a failed query.
  for (int k = 1;; ++k) {
    const std::string candidate =
        k == 1 ? fmt::format("{}-CANCELLED", *number) : fmt::format("{}-CANCELLED{}", *number, k);
    auto taken = db::one_row(
        db::query_int64(c, "SELECT COUNT(*) FROM sales_orders WHERE order_number = ?1", candidate));
    if (!taken) return fail(taken.error());
    if (*taken != 0) continue;
    return db::execute(c, "UPDATE sales_orders SET order_number = ?2, external_ref = NULL, "
        "updated_at = datetime('now') WHERE id = ?1", id, candidate);
  }
}

}  // namespace

Status run_sales_order_cancel(db::Database& db, std::int64_t id) {
  auto order = load_sales_order(db, id);
  if (!order) return fail(order.error());
  if (order->status == SalesOrderStatus::Closed)
    return fail(AppError::validation("This order is fully invoiced, so there is nothing left to cancel."));
  // The status and the number change together. If only the first took effect, the cancelled order
  // would go on holding its number.
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    if (auto r = write_status(c, id, SalesOrderStatus::Cancelled); !r) return r;
    return release_sales_order_number(c, id);
  });
}

// Voided invoices are included, since there is no test on status. remove_sales_order depends on
// this to keep any order that an invoice still points to.
Result<std::vector<std::int64_t>> query_sales_order_invoice_ids(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::query_all(
      c, "SELECT id FROM invoices WHERE sales_order_id = ?1 ORDER BY invoice_date, id",
      [](const db::Statement& s) { return s.get_int64(0); }, id);
}

Status remove_sales_order(db::Database& db, std::int64_t id) {
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto order = load_sales_order(db, id);
    if (!order) return fail(order.error());
    double invoiced = 0;
    for (const auto& l : order->line_items) invoiced += l.quantity_invoiced;
    auto invoices = query_sales_order_invoice_ids(db, id);
    if (!invoices) return fail(invoices.error());
    // Both signs are needed: an invoice can point to the order while its lines show nothing
    // invoiced, and a line can show a quantity with no invoice found. Reading them inside the
    // transaction keeps an invoice from appearing between the test and the delete.
    if (invoiced > 0 || !invoices->empty())
      return fail(AppError::validation(fmt::format(
          "Order {} has been invoiced, so it stays as part of that history. Use Cancel Remainder "
          "to abandon what is left; that also frees the order number for a corrected import.",
          unicode::echoed(order->order_number))));
    return db::execute(c, "DELETE FROM sales_orders WHERE id = ?1", id);
  });
}

// --- listing --------------------------------------------------------------------------------

Result<std::vector<models::SalesOrderSummary>> query_sales_orders(
    db::Database& db, const models::SalesOrderFilter& filter) {
  auto c = db.lock();
  // Sorting by number needs an extra join, which is added further down only when that sort is
  // asked for.
  const db::NumberOrder number = db::number_order(c, db::kSalesOrderNumbers, "so");
  // Maps the sort names a caller may give to SQL. customer_name and uninvoiced_total are aliases
  // from the select below, so renaming one there breaks its sort.
  const std::array<db::SortKey, 6> sort_keys = {{
      {"number", number.expression, number.tie},
      {"date", "so.order_date"},
      {"customer", "customer_name COLLATE NOCASE"},
      {"status", "so.status"},
      {"total", "so.total"},
      {"left", "uninvoiced_total"},
  }};
  // Take nets of 200.00, 10 percent off, 15.00 freight and 16.00 tax, with half the goods invoiced
  // and all the freight billed. Left over are 100.00 net, 10.00 discount, 8.00 tax and no freight,
  // so 98.00. Lines and invoices are grouped per order before they are joined, otherwise each line
  // would repeat for each invoice and inflate the sums. An order without lines has a NULL any_left
  // and shows 0.
  std::string sql =
      "SELECT so.id, so.order_number, so.customer_id, " VQ_CUSTOMER_DISPLAY_NAME("c")
      " AS customer_name, so.order_date, so.expected_date, so.status, so.total, "
      // What an invoice of everything left would total, figured as invoice_sales_order_lines
      // figures it: each line's net to cents, less the order's discount on their sum (or, as
      // that invoice completes the order, what the earlier invoices left of the order's discount
      // when that is only their rounding: closing_part_discount), plus the tax the earlier
      // invoices left of each line and any freight not yet billed. The tax is in because the
      // order's Total beside it includes tax.
      "CASE WHEN l.any_left THEN ROUND(l.net_left "
      "- CASE WHEN COALESCE(so.discount_amount, 0) - COALESCE(f.discounts, 0) >= 0 "
      "AND ABS(COALESCE(so.discount_amount, 0) - COALESCE(f.discounts, 0) "
      "- ROUND(COALESCE(so.discount_percent, 0) / 100.0 * l.net_left, 2)) "
      "<= 0.01 * (COALESCE(f.parts, 0) + 1) + 1e-9 "
      "THEN ROUND(COALESCE(so.discount_amount, 0) - COALESCE(f.discounts, 0), 2) "
      "ELSE ROUND(COALESCE(so.discount_percent, 0) / 100.0 * l.net_left, 2) END + l.tax_left "
      "+ MAX(COALESCE(so.freight_amount, 0) - COALESCE(f.billed, 0), 0), 2) ELSE 0 END "
      "AS uninvoiced_total "
      "FROM sales_orders so JOIN customers c ON c.id = so.customer_id "
      "LEFT JOIN (SELECT li.sales_order_id AS so_id, "
      "ROUND(SUM(ROUND((1 - COALESCE(li.discount_percent, 0) / 100.0) "
      "* ((li.quantity - li.quantity_invoiced) * li.unit_price), 2)), 2) AS net_left, "
      "SUM(CASE WHEN li.quantity > 0 THEN ROUND(COALESCE(li.tax_amount, 0), 2) "
      "- ROUND(COALESCE(li.tax_amount, 0) * li.quantity_invoiced / li.quantity, 2) ELSE 0 END) "
      "AS tax_left, MAX(li.quantity - li.quantity_invoiced > 0.0005) AS any_left "
      "FROM sales_order_line_items li GROUP BY li.sales_order_id) l ON l.so_id = so.id "
      "LEFT JOIN (SELECT sales_order_id AS so_id, SUM(COALESCE(freight_amount, 0)) AS billed, "
      "SUM(COALESCE(discount_amount, 0)) AS discounts, COUNT(*) AS parts "
      "FROM invoices WHERE sales_order_id IS NOT NULL AND status <> 'void' "
      "GROUP BY sales_order_id) f ON f.so_id = so.id";
  if (filter.sort_by == "number") sql += number.join;
  // The always-true condition lets each filter below be added with a plain AND.
  sql += " WHERE 1=1";
  if (filter.customer_id) sql += " AND so.customer_id = ?1";
  if (filter.open_only) sql += " AND so.status IN ('open','partially_invoiced')";
  sql += db::build_order_by_clause(filter.sort_by, filter.sort_dir, sort_keys,
                                                "so.order_date DESC, so.id DESC", "so.id");
  // The customer id is bound only when the filter added its placeholder, so the argument list
  // always matches the statement.
  if (filter.customer_id)
    return db::query_all(c, sql, models::map_sales_order_summary_row, *filter.customer_id);
  return db::query_all(c, sql, models::map_sales_order_summary_row);
}

// Covers the same invoices in the same sequence as query_sales_order_invoice_ids, voided ones
// included, with the number beside each id.
Result<std::vector<std::pair<std::int64_t, std::string>>> query_sales_order_invoice_refs(
    db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::query_all(
      c, "SELECT id, invoice_number FROM invoices WHERE sales_order_id = ?1 ORDER BY invoice_date, id",
      [](const db::Statement& s) -> Result<std::pair<std::int64_t, std::string>> {
        auto invoice_id = s.get_int64(0);
        if (!invoice_id) return fail(invoice_id.error());
        auto number = s.get_text(1);
        if (!number) return fail(number.error());
        return std::pair{*invoice_id, std::move(*number)};
      },
      id);
}

// --- invoicing ------------------------------------------------------------------------------

namespace {

// One order line and how much of it to bill. The pointer leads into the order's own line_items, so
// the order has to outlive the selection and its lines must not be added to or removed meanwhile.
struct Selection {
  const SalesOrderLineItem* line = nullptr;
  double quantity = 0;
};

// Whether a line without a tax rate of its own takes the customer's: a product or service item
// marked not taxable does not; everything else (an unreadable item included) does.
bool line_is_taxable(db::Database& db, const models::InvoiceLineItem& line) {
  if (line.product_id) {
    auto p = product_service::load_product(db, *line.product_id);
    return !p || p->is_taxable;
  }
  if (line.service_id) {
    auto s = service_item_service::load_service(db, *line.service_id);
    return !s || s->is_taxable;
  }
  return true;
}

// The line's tax up to `invoiced` of its quantity, to cents; all of it once the line is invoiced.
double tax_through(const SalesOrderLineItem& line, double invoiced) {
  // This guards the division below; the negated form also sends a NaN quantity to zero tax.
  if (!(line.quantity > 0)) return 0;
  // Near the full quantity the whole tax is returned rather than a share of it, so the last part
  // leaves no cent behind.
  if (invoiced >= line.quantity - kQuantitySlack) return money::round_cents(line.tax_amount);
  return money::round_cents(line.tax_amount * invoiced / line.quantity);
}

Result<std::vector<Selection>> select_lines(const SalesOrder& order,
                                            const models::InvoiceFromOrderRequest& request) {
  std::vector<Selection> picked;
  // A request that names no lines means everything still left. Lines within the tolerance of fully
  // invoiced are passed over, so they don't appear as slivers on the invoice.
  if (request.lines.empty()) {
    for (const auto& l : order.line_items)
      if (remaining_quantity(l) > kQuantitySlack) picked.push_back({&l, remaining_quantity(l)});
    if (picked.empty())
      return fail(AppError::validation("There is nothing left to invoice on this order."));
    return picked;
  }
  // One line named twice is checked with both quantities together, so a request cannot bill
  // more than the remainder in two halves.
  std::map<std::int64_t, double> asked;
  for (const auto& want : request.lines) {
    auto it = std::find_if(order.line_items.begin(), order.line_items.end(),
                           [&](const auto& l) { return l.id == want.sales_order_line_item_id; });
    if (it == order.line_items.end())
      return fail(AppError::validation("That line is not on this sales order"));
    // This must precede the test for zero, because NaN compares false with everything and would
    // slip past both that test and the limit below.
    if (!std::isfinite(want.quantity))
      return fail(AppError::validation("A quantity to invoice must be a number"));
    // Zero and negative quantities are skipped, not refused, so a request may name lines it takes
    // nothing from. If nothing else is left, the check after the loop refuses it.
    if (want.quantity <= 0) continue;
    const double remaining = remaining_quantity(*it);
    // asked keeps a running total per order line. With 5 left and two requests for 3, the first
    // brings the total to 3 and passes, and the second brings it to 6 and is refused.
    const double total = (asked[*it->id] += want.quantity);
    if (total > remaining + kQuantitySlack)
      return fail(AppError::validation(fmt::format(
          "Cannot invoice {} of \"{}\" — only {} of the {} ordered is still uninvoiced. Change the "
          "order if the customer wants more.",
          unicode::plain_number(total),
          unicode::echoed(it->description),
          unicode::plain_number(remaining), unicode::plain_number(it->quantity))));
    // A line named twice is picked twice and becomes two invoice lines; add_invoice_lines then
    // carries the tax forward from one to the next.
    picked.push_back({&*it, want.quantity});
  }
  if (picked.empty()) return fail(AppError::validation("No quantities were selected to invoice."));
  return picked;
}

// The invoice's lines for the quantities picked.
void add_invoice_lines(const std::vector<Selection>& picked, models::Invoice& inv) {
  // Tracks, per order line, how much is covered so far. It starts at what earlier invoices took,
  // and try_emplace leaves the running value alone when the same line comes up again.
  std::map<std::int64_t, double> taken;
  for (const auto& sel : picked) {
    const auto& l = *sel.line;
    models::InvoiceLineItem il;
    il.product_id = l.product_id;
    il.service_id = l.service_id;
    il.tax_rate_id = l.tax_rate_id;
    // This link is what closing_part_discount later uses to add up the quantities billed for each
    // order line.
    il.sales_order_line_item_id = l.id;
    il.description = l.description;
    il.attributes = l.attributes;
    il.quantity = sel.quantity;
    il.unit_price = l.unit_price;
    il.discount_percent = l.discount_percent;
    // The tax of the line up to what this invoice takes, less the tax up to what was invoiced
    // before: the parts of a line's tax always add up to its tax, the last part taking the cent
    // the others rounded away.
    double& before = taken.try_emplace(l.id.value_or(0), l.quantity_invoiced).first->second;
    // A line of 3 with 1.00 tax, billed one at a time, gives running taxes of 0.33, 0.67 and 1.00,
    // so the invoices carry 0.33, 0.34 and 0.33. Rounding each third separately would bill 0.99.
    il.tax_amount = money::round_cents(tax_through(l, before + sel.quantity) - tax_through(l, before));
    before += sel.quantity;
    il.line_order = l.line_order;
    inv.line_items.push_back(std::move(il));
  }
}

// An order priced without tax bills the customer's own rate on its taxable lines.
Status tax_at_customer_rate(db::Database& db, std::int64_t customer_id, models::Invoice& inv) {
  // A single line with a rate or some tax is enough to leave the invoice as the order priced it.
  // The customer's rate steps in only when the whole invoice has neither.
  const bool untaxed = std::all_of(inv.line_items.begin(), inv.line_items.end(), [](const auto& l) {
    return !l.tax_rate_id && money::is_zero(l.tax_amount);
  });
  if (untaxed) {
    auto rate = tax_rate_service::lookup_customer_tax_rate(db, customer_id);
    if (!rate) return fail(rate.error());
    // No rate for the customer is a normal outcome, and the invoice then stays untaxed.
    if (*rate) {
      tax_rate_service::TaxRate customer_rate;
      customer_rate.id = (*rate)->id;
      customer_rate.rate = (*rate)->rate;
      // The rate is put on the taxable lines first, and the tax amounts are then figured from the
      // rates the lines carry, so these two steps can't be swapped.
      for (auto& l : inv.line_items)
        if (line_is_taxable(db, l)) l.tax_rate_id = customer_rate.id;
      invoice_service::tax_lines_at_rates(inv, std::span(&customer_rate, 1));
    }
  }
  return {};
}

}  // namespace

// Bills all or part of an order. The invoice is assembled first from the order and the picked
// quantities, and then the invoice, the raised quantities and the new status are written in one
// transaction.
Result<models::Invoice> invoice_sales_order_lines(db::Database& db,
                                                  const models::InvoiceFromOrderRequest& request) {
  auto order = load_sales_order(db, request.sales_order_id);
  if (!order) return fail(order.error());
  // Cancelled is the only status refused. For the others the quantities decide, so an order closed
  // by hand with a remainder can still be billed for it.
  if (order->status == SalesOrderStatus::Cancelled)
    return fail(AppError::validation("This order was cancelled; it cannot be invoiced."));
  auto picked = select_lines(*order, request);
  if (!picked) return fail(picked.error());

  models::Invoice inv;
  inv.invoice_number = request.invoice_number.value_or("");
  inv.customer_id = order->customer_id;
  inv.currency_code = "";
  inv.exchange_rate = 0;
  inv.sales_order_id = order->id;
  inv.project_id = order->project_id;
  inv.invoice_date = request.invoice_date;
  inv.status = models::InvoiceStatus::Sent;
  // The percentage is carried over instead of a share of the order's amount; closing_part_discount
  // compares it to see whether this invoice still follows the order.
  inv.discount_percent = order->discount_percent;
  // The freight is billed once: on the first invoice, or what is left of it after the order's
  // other invoices that still stand.
  {
    auto c = db.lock();
    auto billed = db::query_one(
        c,
        "SELECT COALESCE(SUM(freight_amount), 0) FROM invoices WHERE sales_order_id = ?1 "
        "AND status <> 'void'",
        [](const db::Statement& st) { return st.get_real(0); }, *order->id);
    if (!billed) return fail(billed.error());
    // With 15.00 freight on the order and 15.00 already billed, this invoice carries none. If the
    // invoice that billed it is voided, the query no longer counts it and the next one carries the
    // 15.00 again. The floor of zero covers invoices that together billed more than the order's
    // freight.
    inv.freight_amount = std::max(0.0, money::round_cents(order->freight_amount - billed->value_or(0)));
  }
  inv.notes = order->notes;
  inv.terms = order->terms;
  inv.ship_via = order->ship_via;
  inv.customer_po_number = order->customer_po_number;
  inv.expected_date = order->expected_date;
  inv.bill_to = order->bill_to;
  inv.ship_to = order->ship_to;
  add_invoice_lines(*picked, inv);
  if (auto r = tax_at_customer_rate(db, order->customer_id, inv); !r) return fail(r.error());

  if (request.due_date) {
    inv.due_date = *request.due_date;
  } else {
    auto due = invoice_service::compute_due_date(db, order->customer_id, request.invoice_date);
    if (!due) return fail(due.error());
    inv.due_date = std::move(*due);
  }

  models::Invoice stored;
  auto written = db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto made = invoice_service::create_invoice(db, std::move(inv));
    if (!made) return fail(made.error());
    stored = std::move(*made);
    for (const auto& sel : *picked) {
      // MIN caps the result at the quantity ordered, because select_lines lets a request exceed
      // the remainder by the tolerance. Billing 3.0004 of 3 is stored as 3.
      if (auto r = db::execute(c, "UPDATE sales_order_line_items SET quantity_invoiced = MIN(quantity, quantity_invoiced + ?1) "
          "WHERE id = ?2", sel.quantity, *sel.line->id); !r) return r;
    }
    // The order loaded at the start still holds the old quantities, so it is read again before the
    // status is derived.
    auto again = load_sales_order(db, request.sales_order_id);
    if (!again) return fail(again.error());
    return write_status(c, request.sales_order_id, derive_sales_order_status(*again));
  });
  if (!written) return fail(written.error());
  return stored;
}

// Gives the discount an invoice should carry when it completes its order, so that the parts add up
// to the order's own discount. An empty result means the usual percentage applies: the invoice has
// no order, its percentage differs, something is still unbilled, or the gap is too wide to be
// rounding.
Result<std::optional<double>> closing_part_discount(db::Database& db, const models::Invoice& part) {
  const std::optional<double> none;
  if (!part.sales_order_id) return none;
  auto order = load_sales_order(db, *part.sales_order_id);
  if (!order) return fail(order.error());
  if (std::abs(order->discount_percent - part.discount_percent) > 1e-9) return none;
  // An invoice without an id yet uses 0, so the queries below have no stored invoice of its own to
  // leave out.
  const std::int64_t self = part.id.value_or(0);
  // Quantities per order line from two sources: this invoice's lines from memory, and the other
  // standing invoices' from the database. This invoice is left out of the queries because its
  // stored lines would count twice.
  std::map<std::int64_t, double> billed;
  for (const auto& l : part.line_items)
    if (l.sales_order_line_item_id) billed[*l.sales_order_line_item_id] += l.quantity;
  struct Others {
    std::int64_t count = 0;
    double discounts = 0;
  };
  std::optional<Others> others;
  {
    auto c = db.lock();
    if (auto r = db::query_each(
            c,
            "SELECT li.sales_order_line_item_id, SUM(li.quantity) FROM invoice_line_items li "
            "JOIN invoices i ON i.id = li.invoice_id WHERE i.sales_order_id = ?1 "
            "AND i.status <> 'void' AND i.id <> ?2 AND li.sales_order_line_item_id IS NOT NULL "
            "GROUP BY li.sales_order_line_item_id",
            [&](const db::Statement& row) -> Status {
              auto line = row.get_int64(0);
              if (!line) return fail(line.error());
              auto quantity = row.get_real(1);
              if (!quantity) return fail(quantity.error());
              billed[*line] += *quantity;
              return {};
            },
            *part.sales_order_id, self);
        !r)
      return fail(r.error());
    auto row = db::query_one(
        c,
        "SELECT COUNT(*), COALESCE(SUM(discount_amount), 0) FROM invoices WHERE sales_order_id = ?1 "
        "AND status <> 'void' AND id <> ?2",
        [](const db::Statement& st) -> Result<Others> {
          auto count = st.get_int64(0);
          if (!count) return fail(count.error());
          auto discounts = st.get_real(1);
          if (!discounts) return fail(discounts.error());
          return Others{*count, *discounts};
        },
        *part.sales_order_id, self);
    if (!row) return fail(row.error());
    others = row->value_or(Others{});
  }
  // One order line short of its quantity means this is not the closing part. A line that was never
  // billed is missing from the map and reads as 0.
  for (const auto& l : order->line_items)
    if (l.quantity > 0 && billed[l.id.value_or(0)] < l.quantity - kQuantitySlack) return none;
  // Take lines of 3.33, 3.33 and 3.34 at 10 percent, billed separately. The order's discount is
  // 1.00, the first two invoices gave 0.33 each, so the share left is 0.34 while the last
  // invoice's own figure is 0.33. The gap of 0.01 is within the 0.03 allowed for two other
  // invoices, so 0.34 is returned.
  const double share = money::round_cents(order->discount_amount - others->discounts);
  const double own = money::round_cents(part.discount_percent / 100 * part.subtotal);
  // Each part and the order itself round their discount by at most half a cent; a wider gap is
  // not rounding.
  const double rounding = 0.01 * static_cast<double>(others->count + 1) + 1e-9;
  // A negative share means the other invoices already gave more than the order's whole discount,
  // so there is no remainder to hand out.
  if (money::is_negative(share) || std::abs(share - own) > rounding) return none;
  return std::optional<double>(share);
}

}  // namespace velquorn::sales_order_service
