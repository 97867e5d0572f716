#pragma once
// A recurring invoice: one customer, a schedule and the invoice itself as template JSON kept
// unparsed in `template_data`. The template is read only when an invoice is previewed or issued,
// so a stored text that does not read never stops the template from being listed, opened or
// deleted.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/ledger/recurring_templates.h"  // RecurrenceFrequency
#include "common/text_limits.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct RecurringInvoice {
  std::optional<std::int64_t> id;
  std::int64_t customer_id = 0;
  std::optional<std::string> customer_name;  // from the customer row, never stored
  RecurrenceFrequency frequency = RecurrenceFrequency::Monthly;
  std::int32_t interval_count = 1;
  Date start_date;
  std::optional<Date> end_date;
  Date next_run_date;
  std::optional<Date> last_run_date;
  std::string template_data;
  bool auto_send = false;  // carried and edited; the company's setting decides what is e-mailed
  bool is_active = true;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
};
// Its row is the table's, with the customer's name joined; a stored frequency that is none of
// the words reads as monthly, and a NULL flag as false.
VQ_RECORD(RecurringInvoice, table("recurring_invoices"),
          VQ_OPT(id), VQ_REQ(customer_id), VQ_OPT(customer_name).joined(),
          VQ_DEF(frequency, RecurrenceFrequency::Monthly), VQ_DEF(interval_count, 1),
          VQ_REQ(start_date), VQ_OPT(end_date), VQ_REQ(next_run_date), VQ_OPT(last_run_date),
          VQ_REQ(template_data).at_most(text_limits::kMaxDocumentChars),
          VQ_DEF(auto_send, false).flag64().row_or(false),
          VQ_DEF(is_active, true).flag64().row_or(false), VQ_OPT(created_at), VQ_OPT(updated_at),
          VQ_OUT(row_version), skip_column("created_by"), skip_column("updated_by"));
// customer_id, start_date, next_run_date and template_data are required; frequency (strict),
// interval_count, auto_send and is_active take a new row's defaults when absent; the name, the last
// run and the timestamps are accepted and never written.

// The customer's display name: the trimmed company name, else the trimmed first and last name,
// else NULL.
#define VQ_RECURRING_INVOICE_CUSTOMER_NAME                                                   \
  "COALESCE(NULLIF(TRIM(c.company_name), ''), NULLIF(TRIM(COALESCE(c.first_name, '') || ' ' " \
  "|| COALESCE(c.last_name, '')), ''))"
// Every column of the template and its customer's name; a template whose customer row is gone
// is not found.
#define VQ_RECURRING_INVOICE_QUERY                                                   \
  "SELECT ri.*, " VQ_RECURRING_INVOICE_CUSTOMER_NAME " AS customer_name "           \
  "FROM recurring_invoices ri JOIN customers c ON c.id = ri.customer_id"
inline constexpr std::string_view kRecurringInvoiceById = VQ_RECURRING_INVOICE_QUERY " WHERE ri.id = ?1";
// The templates a batch issues on the date ?1: active, come, and not past their end.
inline constexpr std::string_view kRecurringInvoicesDue =
    VQ_RECURRING_INVOICE_QUERY
    " WHERE ri.is_active = 1 AND ri.next_run_date <= ?1 AND (ri.end_date IS NULL OR ri.end_date >= ?1)"
    " ORDER BY ri.next_run_date ASC";
inline constexpr std::string_view kRecurringInvoiceListSelect =
    "SELECT ri.id, ri.customer_id, " VQ_RECURRING_INVOICE_CUSTOMER_NAME " AS customer_name, "
    "ri.frequency, ri.interval_count, ri.next_run_date, ri.last_run_date, ri.auto_send, ri.is_active "
    "FROM recurring_invoices ri JOIN customers c ON c.id = ri.customer_id WHERE 1=1";

// Reads the columns by name; the flags are true only for the value 1.
Result<RecurringInvoice> map_recurring_invoice_row(const db::Statement& st);

struct RecurringInvoiceListRow {
  std::int64_t id = 0;
  std::int64_t customer_id = 0;
  std::string customer_name;  // empty when the customer has no name at all
  RecurrenceFrequency frequency = RecurrenceFrequency::Monthly;
  std::int32_t interval_count = 1;
  Date next_run_date;
  std::optional<Date> last_run_date;
  bool auto_send = false;
  bool is_active = true;
};
// Read by position from kRecurringInvoiceListSelect.
VQ_REPLY(RecurringInvoiceListRow, by_position,
         VQ_OUT(id), VQ_OUT(customer_id), VQ_OUT(customer_name).row_or(""), VQ_OUT(frequency),
         VQ_OUT(interval_count), VQ_OUT(next_run_date), VQ_OUT(last_run_date),
         VQ_OUT(auto_send).flag64().row_or(false), VQ_OUT(is_active).flag64().row_or(false));
Result<RecurringInvoiceListRow> map_recurring_invoice_list_row(const db::Statement& st);

struct RecurringInvoiceFilter {
  std::optional<std::int64_t> customer_id;
  std::optional<bool> is_active;
  std::optional<bool> due_only;  // next run on or before today
};
VQ_RECORD(RecurringInvoiceFilter, no_rows, VQ_OPT(customer_id), VQ_OPT(is_active), VQ_OPT(due_only));

// --- the template kept in template_data --------------------------------------------------------

struct InvoiceTemplateLineItem {
  std::optional<std::int64_t> product_id;
  std::string description;
  double quantity = 0;
  double unit_price = 0;
};
VQ_RECORD(InvoiceTemplateLineItem, no_rows,
          VQ_OPT(product_id), VQ_REQ(description), VQ_REQ(quantity), VQ_REQ(unit_price));

struct InvoiceTemplate {
  std::vector<InvoiceTemplateLineItem> line_items;
  double discount_percent = 0;
  std::optional<std::int64_t> tax_rate_id;
  std::optional<std::string> notes;
  std::optional<std::string> terms;
  std::optional<std::string> footer;
};
VQ_RECORD(InvoiceTemplate, no_rows,
          VQ_REQ(line_items), VQ_REQ(discount_percent), VQ_OPT(tax_rate_id), VQ_OPT(notes),
          VQ_OPT(terms), VQ_OPT(footer));

// The template of a stored text, or why it does not read: not JSON, text after the value, a key
// given twice, a required key missing or a value of the wrong type. Never more than that: any
// text at all gives one of the two answers.
Result<InvoiceTemplate> parse_invoice_template(std::string_view template_data);

struct GeneratedRecurringInvoice {
  std::int64_t recurring_invoice_id = 0;
  std::int64_t invoice_id = 0;
  std::string invoice_number;
  std::string customer_name;
};
VQ_REPLY(GeneratedRecurringInvoice, no_rows,
         VQ_OUT(recurring_invoice_id), VQ_OUT(invoice_id), VQ_OUT(invoice_number),
         VQ_OUT(customer_name));

}  // namespace velquorn::models
