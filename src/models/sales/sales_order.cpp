#include "models/sales/sales_order.h"

#include "models/json_io.h"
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

void to_json(json& nlohmann_json_j, const SalesOrderLineItem& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, sales_order_id, product_id, service_id, line_order, description, attributes,
              quantity, quantity_invoiced, unit_price, discount_percent, tax_rate_id, tax_amount,
              line_total)
}

Status read_input(const json& j, SalesOrderLineItem& l) {
  return FieldReader(j)
      .optional("id", l.id)
      .optional("sales_order_id", l.sales_order_id)
      .optional("product_id", l.product_id)
      .optional("service_id", l.service_id)
      .defaulted("line_order", l.line_order, 0)
      .required("description", l.description)
      .defaulted("attributes", l.attributes, std::vector<LineAttribute>{})
      .defaulted("quantity", l.quantity, 0.0)
      .defaulted("quantity_invoiced", l.quantity_invoiced, 0.0)
      .defaulted("unit_price", l.unit_price, 0.0)
      .defaulted("discount_percent", l.discount_percent, 0.0)
      .optional("tax_rate_id", l.tax_rate_id)
      .defaulted("tax_amount", l.tax_amount, 0.0)
      .defaulted("line_total", l.line_total, 0.0)
      .status();
}
VQ_JSON_FROM_INPUT(SalesOrderLineItem)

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

Result<SalesOrderLineItem> map_sales_order_line_row(const db::Statement& st) {
  using namespace rows;
  SalesOrderLineItem l;
  VQ_READ(l.id, int64(st, "id"));
  VQ_READ(l.sales_order_id, opt_int64(st, "sales_order_id"));
  VQ_READ(l.product_id, opt_int64(st, "product_id"));
  VQ_READ(l.service_id, opt_int64(st, "service_id"));
  VQ_READ(l.line_order, int32_or(st, "line_order", 0));
  VQ_READ(l.description, text(st, "description"));
  std::optional<std::string> attributes;
  VQ_READ(attributes, opt_text(st, "attributes"));
  l.attributes = parse_line_attributes(attributes);
  VQ_READ(l.quantity, amount(st, "quantity"));
  VQ_READ(l.quantity_invoiced, amount(st, "quantity_invoiced"));
  VQ_READ(l.unit_price, amount(st, "unit_price"));
  VQ_READ(l.discount_percent, amount_or(st, "discount_percent", 0.0));
  VQ_READ(l.tax_rate_id, opt_int64(st, "tax_rate_id"));
  VQ_READ(l.tax_amount, amount_or(st, "tax_amount", 0.0));
  VQ_READ(l.line_total, amount_or(st, "line_total", 0.0));
  return l;
}

void to_json(json& nlohmann_json_j, const SalesOrderFilter& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(customer_id, status, open_only, search, sort_by, sort_dir)
}

Status read_input(const json& j, SalesOrderFilter& f) {
  return FieldReader(j)
      .optional("customer_id", f.customer_id)
      .optional("status", f.status)
      .defaulted("open_only", f.open_only, false)
      .optional("search", f.search)
      .optional("sort_by", f.sort_by)
      .optional("sort_dir", f.sort_dir)
      .status();
}
VQ_JSON_FROM_INPUT(SalesOrderFilter)

void to_json(json& nlohmann_json_j, const SalesOrderSummary& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, order_number, customer_id, customer_name, order_date, expected_date, status, total,
              uninvoiced_total)
}

void to_json(json& nlohmann_json_j, const InvoiceFromOrderLine& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(sales_order_line_item_id, quantity)
}

Status read_input(const json& j, InvoiceFromOrderLine& l) {
  return FieldReader(j)
      .required("sales_order_line_item_id", l.sales_order_line_item_id)
      .required("quantity", l.quantity)
      .status();
}
VQ_JSON_FROM_INPUT(InvoiceFromOrderLine)

void to_json(json& nlohmann_json_j, const InvoiceFromOrderRequest& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(sales_order_id, invoice_date, due_date, invoice_number, lines)
}

Status read_input(const json& j, InvoiceFromOrderRequest& r) {
  return FieldReader(j)
      .required("sales_order_id", r.sales_order_id)
      .required("invoice_date", r.invoice_date)
      .optional("due_date", r.due_date)
      .optional("invoice_number", r.invoice_number)
      .defaulted("lines", r.lines, std::vector<InvoiceFromOrderLine>{})
      .status();
}
VQ_JSON_FROM_INPUT(InvoiceFromOrderRequest)

}  // namespace velquorn::models
