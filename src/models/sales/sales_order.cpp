#include "models/sales/sales_order.h"

#include "common/money.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

namespace {
constexpr std::array<std::string_view, 4> kSalesOrderStatusLabels = {"Open", "Partly Invoiced",
                                                                     "Closed", "Cancelled"};
}  // namespace

std::string_view sales_order_status_label(SalesOrderStatus s) {
  return word_of(s, kSalesOrderStatusLabels);
}

namespace {
// An order sent by the page names one of the four words exactly; kind_words' own reader takes
// any text, which would let a mistyped status through as open.
struct StrictOrderStatus {
  SalesOrderStatus value = SalesOrderStatus::Open;
};
Status read_input(const json& j, StrictOrderStatus& out) {
  return read_word_strict(j, kSalesOrderStatusWords, out.value);
}
}  // namespace

VQ_RECORD_DEFINE(SalesOrderLineItem)


void to_json(json& nlohmann_json_j, const SalesOrder& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, order_number, customer_id, customer_name, estimate_id, project_id, order_date,
              expected_date, status, customer_po_number, subtotal, tax_amount, discount_percent,
              discount_amount, total, freight_amount, notes, terms, ship_via, bill_to, ship_to,
              line_items, created_at, updated_at, row_version)
}

Status read_input(const json& j, SalesOrder& o) {
  // The stored times are the database's; what the page sends back is not taken.
  o.created_at.reset();
  o.updated_at.reset();
  StrictOrderStatus status;
  auto read = FieldReader(j)
      .optional("id", o.id)
      .required("order_number", o.order_number)
      .required("customer_id", o.customer_id)
      .optional("customer_name", o.customer_name)
      .optional("estimate_id", o.estimate_id)
      .optional("project_id", o.project_id)
      .required("order_date", o.order_date)
      .optional("expected_date", o.expected_date)
      .defaulted("status", status, StrictOrderStatus{})
      .optional("customer_po_number", o.customer_po_number)
      .defaulted("subtotal", o.subtotal, 0.0)
      .defaulted("tax_amount", o.tax_amount, 0.0)
      .defaulted("discount_percent", o.discount_percent, 0.0)
      .defaulted("discount_amount", o.discount_amount, 0.0)
      .defaulted("total", o.total, 0.0)
      .defaulted("freight_amount", o.freight_amount, 0.0)
      .optional("notes", o.notes)
      .optional("terms", o.terms)
      .optional("ship_via", o.ship_via)
      .optional("bill_to", o.bill_to)
      .optional("ship_to", o.ship_to)
      .defaulted("line_items", o.line_items, std::vector<SalesOrderLineItem>{})
      .status();
  o.status = status.value;
  return read;
}
VQ_JSON_FROM_INPUT(SalesOrder)

Result<SalesOrderStatus> read_stored_sales_order_status(const db::Statement& st, const rows::Col& c) {
  auto stored = rows::text(st, c);
  if (!stored) return fail(std::move(stored.error()));
  return parse_sales_order_status(*stored);
}

Result<SalesOrder> map_sales_order_row(const db::Statement& st) {
  using namespace rows;
  SalesOrder o;
  VQ_READ(o.id, int64(st, "id"));
  VQ_READ(o.order_number, text(st, "order_number"));
  VQ_READ(o.customer_id, int64(st, "customer_id"));
  VQ_READ(o.customer_name, opt_text(st, "customer_name"));
  VQ_READ(o.estimate_id, opt_int64(st, "estimate_id"));
  VQ_READ(o.project_id, opt_int64(st, "project_id"));
  VQ_READ(o.order_date, text(st, "order_date"));
  VQ_READ(o.expected_date, opt_text(st, "expected_date"));
  std::string status;
  VQ_READ(status, text(st, "status"));
  o.status = parse_sales_order_status(status);
  VQ_READ(o.customer_po_number, opt_text(st, "customer_po_number"));
  VQ_READ(o.subtotal, amount(st, "subtotal"));
  VQ_READ(o.tax_amount, amount(st, "tax_amount"));
  VQ_READ(o.discount_percent, amount(st, "discount_percent"));
  VQ_READ(o.discount_amount, amount(st, "discount_amount"));
  VQ_READ(o.total, amount(st, "total"));
  VQ_READ(o.freight_amount, amount(st, "freight_amount"));
  VQ_READ(o.notes, opt_text(st, "notes"));
  VQ_READ(o.terms, opt_text(st, "terms"));
  VQ_READ(o.ship_via, opt_text(st, "ship_via"));
  VQ_READ(o.bill_to, opt_text(st, "bill_to"));
  VQ_READ(o.ship_to, opt_text(st, "ship_to"));
  VQ_READ(o.created_at, opt_text(st, "created_at"));
  VQ_READ(o.updated_at, opt_text(st, "updated_at"));
  VQ_READ(o.row_version, int64(st, "row_version"));
  return o;
}



VQ_RECORD_DEFINE(SalesOrderFilter)


VQ_REPLY_DEFINE(SalesOrderSummary);

Result<SalesOrderSummary> map_sales_order_summary_row(const db::Statement& st) {
  auto r = map_row<SalesOrderSummary>(st);
  if (r) r->uninvoiced_total = money::round_cents(r->uninvoiced_total);
  return r;
}

VQ_RECORD_DEFINE(InvoiceFromOrderLine)


VQ_RECORD_DEFINE(InvoiceFromOrderRequest)


}  // namespace velquorn::models
