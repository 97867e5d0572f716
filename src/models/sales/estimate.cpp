#include "models/sales/estimate.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

namespace {
constexpr std::array<std::string_view, 6> kEstimateStatusLabels = {
    "Draft", "Sent", "Accepted", "Rejected", "Converted", "Expired"};
}  // namespace

std::string_view as_str(EstimateStatus s) { return word_of(s, kEstimateStatusWords); }

std::string_view estimate_status_label(EstimateStatus s) { return word_of(s, kEstimateStatusLabels); }

EstimateStatus parse_estimate_status(std::string_view stored) {
  return match_word(stored, kEstimateStatusWords, EstimateStatus::Draft);
}

void to_json(json& j, EstimateStatus s) { j = as_str(s); }

Status read_input(const json& j, EstimateStatus& out) {
  return read_word_strict(j, kEstimateStatusWords, out);
}
VQ_JSON_FROM_INPUT(EstimateStatus)

void to_json(json& nlohmann_json_j, const EstimateLineItem& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, estimate_id, product_id, service_id, line_order, description, quantity,
              unit_price, discount_percent, tax_rate_id, attributes, tax_amount, line_total)
}

Status read_input(const json& j, EstimateLineItem& l) {
  return FieldReader(j)
      .optional("id", l.id)
      .optional("estimate_id", l.estimate_id)
      .optional("product_id", l.product_id)
      .optional("service_id", l.service_id)
      .defaulted("line_order", l.line_order, 0)
      .required("description", l.description)
      .defaulted("quantity", l.quantity, 1.0)
      .defaulted("unit_price", l.unit_price, 0.0)
      .defaulted("discount_percent", l.discount_percent, 0.0)
      .optional("tax_rate_id", l.tax_rate_id)
      .defaulted("attributes", l.attributes, std::vector<LineAttribute>{})
      .defaulted("tax_amount", l.tax_amount, 0.0)
      .defaulted("line_total", l.line_total, 0.0)
      .status();
}
VQ_JSON_FROM_INPUT(EstimateLineItem)

void to_json(json& nlohmann_json_j, const Estimate& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, estimate_number, customer_id, estimate_date, expiry_date, status, subtotal,
              tax_amount, discount_amount, discount_percent, total, notes, terms, footer,
              converted_to_invoice_id, converted_at, line_items, created_at, updated_at,
              row_version)
}

Status read_input(const json& j, Estimate& e) {
  return FieldReader(j)
      .optional("id", e.id)
      .required("estimate_number", e.estimate_number)
      .required("customer_id", e.customer_id)
      .required("estimate_date", e.estimate_date)
      .optional("expiry_date", e.expiry_date)
      .defaulted("status", e.status, EstimateStatus::Draft)
      .defaulted("subtotal", e.subtotal, 0.0)
      .defaulted("tax_amount", e.tax_amount, 0.0)
      .defaulted("discount_amount", e.discount_amount, 0.0)
      .defaulted("discount_percent", e.discount_percent, 0.0)
      .defaulted("total", e.total, 0.0)
      .optional("notes", e.notes)
      .optional("terms", e.terms)
      .optional("footer", e.footer)
      .optional("converted_to_invoice_id", e.converted_to_invoice_id)
      .optional("converted_at", e.converted_at)
      .defaulted("line_items", e.line_items, std::vector<EstimateLineItem>{})
      .optional("created_at", e.created_at)
      .optional("updated_at", e.updated_at)
      .status();
}
VQ_JSON_FROM_INPUT(Estimate)

Result<Estimate> map_estimate_row(const db::Statement& st) {
  using namespace rows;
  Estimate e;
  std::string status;
  VQ_READ(status, text_or(st, "status", ""));
  e.status = parse_estimate_status(status);
  VQ_READ(e.id, int64(st, "id"));
  VQ_READ(e.estimate_number, text(st, "estimate_number"));
  VQ_READ(e.customer_id, int64(st, "customer_id"));
  VQ_READ(e.estimate_date, text(st, "estimate_date"));
  VQ_READ(e.expiry_date, opt_text(st, "expiry_date"));
  VQ_READ(e.subtotal, amount(st, "subtotal"));
  VQ_READ(e.tax_amount, amount(st, "tax_amount"));
  VQ_READ(e.discount_amount, amount(st, "discount_amount"));
  VQ_READ(e.discount_percent, amount(st, "discount_percent"));
  VQ_READ(e.total, amount(st, "total"));
  VQ_READ(e.notes, opt_text(st, "notes"));
  VQ_READ(e.terms, opt_text(st, "terms"));
  VQ_READ(e.footer, opt_text(st, "footer"));
  VQ_READ(e.converted_to_invoice_id, opt_int64(st, "converted_to_invoice_id"));
  VQ_READ(e.converted_at, opt_text(st, "converted_at"));
  VQ_READ(e.created_at, opt_text(st, "created_at"));
  VQ_READ(e.updated_at, opt_text(st, "updated_at"));
  VQ_READ(e.row_version, int64(st, "row_version"));
  return e;
}

Result<EstimateLineItem> map_estimate_line_row(const db::Statement& st) {
  using namespace rows;
  EstimateLineItem l;
  std::optional<std::string> attributes;
  VQ_READ(attributes, opt_text(st, "attributes"));
  l.attributes = parse_line_attributes(attributes);
  VQ_READ(l.id, int64(st, "id"));
  VQ_READ(l.estimate_id, int64(st, "estimate_id"));
  VQ_READ(l.product_id, opt_int64(st, "product_id"));
  l.service_id = lenient(opt_int64(st, "service_id"), std::nullopt);
  VQ_READ(l.line_order, int32(st, "line_order"));
  VQ_READ(l.description, text(st, "description"));
  VQ_READ(l.quantity, amount(st, "quantity"));
  VQ_READ(l.unit_price, amount(st, "unit_price"));
  VQ_READ(l.discount_percent, amount(st, "discount_percent"));
  VQ_READ(l.tax_rate_id, opt_int64(st, "tax_rate_id"));
  VQ_READ(l.tax_amount, amount(st, "tax_amount"));
  VQ_READ(l.line_total, amount(st, "line_total"));
  return l;
}

void to_json(json& nlohmann_json_j, const EstimateFilter& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(status, customer_id, date_from, date_to, search, page, per_page)
}

Status read_input(const json& j, EstimateFilter& f) {
  return FieldReader(j)
      .optional("status", f.status)
      .optional("customer_id", f.customer_id)
      .optional("date_from", f.date_from)
      .optional("date_to", f.date_to)
      .optional("search", f.search)
      .optional("page", f.page)
      .optional("per_page", f.per_page)
      .status();
}
VQ_JSON_FROM_INPUT(EstimateFilter)

void to_json(json& nlohmann_json_j, const EstimateSummary& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, estimate_number, customer_id, customer_name, estimate_date, expiry_date, status,
              total)
}

Result<EstimateSummary> map_estimate_summary_row(const db::Statement& st) {
  using namespace rows;
  EstimateSummary s;
  VQ_READ(s.id, int64(st, 0));
  VQ_READ(s.estimate_number, text(st, 1));
  VQ_READ(s.customer_id, int64(st, 2));
  // A customer without any name (or a row gone missing) lists with an empty name rather than
  // failing the whole list.
  VQ_READ(s.customer_name, text_or(st, 3, ""));
  VQ_READ(s.estimate_date, text(st, 4));
  VQ_READ(s.expiry_date, opt_text(st, 5));
  std::string status;
  VQ_READ(status, text_or(st, 6, ""));
  s.status = parse_estimate_status(status);
  VQ_READ(s.total, amount(st, 7));
  return s;
}

}  // namespace velquorn::models
