#include "models/sales/recurring_invoice.h"

#include "models/json_io.h"
#include "models/row_read.h"

namespace velquorn::models {

void to_json(json& nlohmann_json_j, const RecurringInvoice& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, customer_id, customer_name, frequency, interval_count, start_date, end_date,
              next_run_date, last_run_date, template_data, auto_send, is_active, created_at,
              updated_at, row_version)
}

Status read_input(const json& j, RecurringInvoice& r) {
  return FieldReader(j)
      .optional("id", r.id)
      .required("customer_id", r.customer_id)
      .optional("customer_name", r.customer_name)
      .defaulted("frequency", r.frequency, RecurrenceFrequency::Monthly)
      .defaulted("interval_count", r.interval_count, 1)
      .required("start_date", r.start_date)
      .optional("end_date", r.end_date)
      .required("next_run_date", r.next_run_date)
      .optional("last_run_date", r.last_run_date)
      .required("template_data", r.template_data)
      .defaulted("auto_send", r.auto_send, false)
      .defaulted("is_active", r.is_active, true)
      .optional("created_at", r.created_at)
      .optional("updated_at", r.updated_at)
      .status();
}
VQ_JSON_FROM_INPUT(RecurringInvoice)

Result<RecurringInvoice> map_recurring_invoice_row(const db::Statement& st) {
  using namespace rows;
  RecurringInvoice r;
  std::string word;
  VQ_READ(word, text(st, "frequency"));
  r.frequency = parse_frequency(word);
  VQ_READ(r.id, opt_int64(st, "id"));
  VQ_READ(r.customer_id, int64(st, "customer_id"));
  VQ_READ(r.interval_count, int32(st, "interval_count"));
  VQ_READ(r.start_date, text(st, "start_date"));
  VQ_READ(r.next_run_date, text(st, "next_run_date"));
  VQ_READ(r.template_data, text(st, "template_data"));
  VQ_READ(r.end_date, opt_text(st, "end_date"));
  VQ_READ(r.last_run_date, opt_text(st, "last_run_date"));
  VQ_READ(r.created_at, opt_text(st, "created_at"));
  VQ_READ(r.updated_at, opt_text(st, "updated_at"));
  VQ_READ(r.row_version, int64(st, "row_version"));
  VQ_READ(r.customer_name, opt_text(st, "customer_name"));
  VQ_READ(r.auto_send, flag64_exact_or(st, "auto_send", false));
  VQ_READ(r.is_active, flag64_exact_or(st, "is_active", false));
  return r;
}

void to_json(json& nlohmann_json_j, const RecurringInvoiceListRow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, customer_id, customer_name, frequency, interval_count, next_run_date,
              last_run_date, auto_send, is_active)
}

Result<RecurringInvoiceListRow> map_recurring_invoice_list_row(const db::Statement& st) {
  using namespace rows;
  RecurringInvoiceListRow r;
  std::string word;
  VQ_READ(r.id, int64(st, 0));
  VQ_READ(r.customer_id, int64(st, 1));
  VQ_READ(r.customer_name, text_or(st, 2, ""));
  VQ_READ(word, text(st, 3));
  r.frequency = parse_frequency(word);
  VQ_READ(r.interval_count, int32(st, 4));
  VQ_READ(r.next_run_date, text(st, 5));
  VQ_READ(r.last_run_date, opt_text(st, 6));
  VQ_READ(r.auto_send, flag64_exact_or(st, 7, false));
  VQ_READ(r.is_active, flag64_exact_or(st, 8, false));
  return r;
}

Status read_input(const json& j, RecurringInvoiceFilter& f) {
  return FieldReader(j)
      .optional("customer_id", f.customer_id)
      .optional("is_active", f.is_active)
      .optional("due_only", f.due_only)
      .status();
}
VQ_JSON_FROM_INPUT(RecurringInvoiceFilter)

void to_json(json& nlohmann_json_j, const InvoiceTemplateLineItem& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(product_id, description, quantity, unit_price)
}

Status read_input(const json& j, InvoiceTemplateLineItem& l) {
  return FieldReader(j)
      .optional("product_id", l.product_id)
      .required("description", l.description)
      .required("quantity", l.quantity)
      .required("unit_price", l.unit_price)
      .status();
}

void to_json(json& nlohmann_json_j, const InvoiceTemplate& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(line_items, discount_percent, tax_rate_id, notes, terms, footer)
}

Status read_input(const json& j, InvoiceTemplate& t) {
  return FieldReader(j)
      .required("line_items", t.line_items)
      .required("discount_percent", t.discount_percent)
      .optional("tax_rate_id", t.tax_rate_id)
      .optional("notes", t.notes)
      .optional("terms", t.terms)
      .optional("footer", t.footer)
      .status();
}

Result<InvoiceTemplate> parse_invoice_template(std::string_view template_data) {
  auto parsed = parse_json_without_repeated_keys(template_data);
  if (!parsed.value) return fail(AppError::validation(parsed.problem));
  InvoiceTemplate t;
  if (auto r = read_input(*parsed.value, t); !r) return fail(r.error());
  return t;
}

}  // namespace velquorn::models
