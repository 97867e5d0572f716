#include "models/sales/recurring_invoice.h"

#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(RecurringInvoice)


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

VQ_REPLY_DEFINE(RecurringInvoiceListRow);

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

VQ_RECORD_DEFINE(InvoiceTemplateLineItem)



VQ_RECORD_DEFINE(InvoiceTemplate)



Result<InvoiceTemplate> parse_invoice_template(std::string_view template_data) {
  auto parsed = parse_json_without_repeated_keys(template_data);
  if (!parsed.value) return fail(AppError::validation(parsed.problem));
  InvoiceTemplate t;
  if (auto r = read_input(*parsed.value, t); !r) return fail(r.error());
  return t;
}

}  // namespace velquorn::models
