/*
 * Maps stored recurring invoices and list rows through map_row, and reads template text in two
 * stages: JSON first, then the fields of InvoiceTemplate.
 */
#include "models/sales/recurring_invoice.h"

#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(RecurringInvoice)

Result<RecurringInvoice> map_recurring_invoice_row(const db::Statement& st) {
  return map_row<RecurringInvoice>(st);
}

VQ_REPLY_DEFINE(RecurringInvoiceListRow);

Result<RecurringInvoiceListRow> map_recurring_invoice_list_row(const db::Statement& st) {
  return map_row<RecurringInvoiceListRow>(st);
}

VQ_RECORD_DEFINE(RecurringInvoiceFilter)

VQ_RECORD_DEFINE(InvoiceTemplateLineItem)

VQ_RECORD_DEFINE(InvoiceTemplate)

Result<InvoiceTemplate> parse_invoice_template(std::string_view template_data) {
  auto parsed = parse_json_without_repeated_keys(template_data);
  // Has to precede read_input, which dereferences parsed.value; the parser's problem text becomes
  // the validation message.
  if (!parsed.value) return fail(AppError::validation(parsed.problem));
  InvoiceTemplate t;
  // read_input fills t in place, so on failure whatever it has set is dropped and only the error
  // goes back.
  if (auto r = read_input(*parsed.value, t); !r) return fail(r.error());
  return t;
}

VQ_REPLY_DEFINE(GeneratedRecurringInvoice);

}  // namespace velquorn::models
