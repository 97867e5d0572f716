#pragma once
// Recurring bill and journal entry templates: a schedule in ordinary columns and the lines as
// JSON text in `template_data`, parsed here into bill or journal entry lines.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "db/statement.h"
#include "models/record_fields.h"

namespace velquorn::models {

enum class RecurrenceFrequency { Weekly, Biweekly, Monthly, Quarterly, Yearly };
inline constexpr std::array<std::string_view, 5> kRecurrenceFrequencyWords = {
    "weekly", "biweekly", "monthly", "quarterly", "yearly"};

// A stored word, compared exactly; any other text (other capitalisation included) is monthly.
// From the page the word is strict: anything else is refused.
VQ_ENUM(RecurrenceFrequency, kRecurrenceFrequencyWords, RecurrenceFrequency::Monthly);
inline constexpr auto parse_frequency = record::stored_kind<RecurrenceFrequency>;

struct BillLineItem {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> bill_id;
  std::int64_t account_id = 0;
  std::optional<std::string> account_name;
  std::string description;
  double quantity = 0;
  double unit_price = 0;
  double line_total = 0;
  std::int32_t line_order = 0;
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
  std::optional<std::int64_t> product_id;
};
// account_id, description, quantity, unit_price, line_total and line_order are required. Its row
// is the table's with the account's name joined; a NULL line total or line order reads 0.
VQ_RECORD(BillLineItem, table("bill_line_items"),
          VQ_OPT(id), VQ_OPT(bill_id), VQ_REQ(account_id), VQ_OPT(account_name).joined(),
          VQ_REQ(description), VQ_REQ(quantity), VQ_REQ(unit_price), VQ_REQ(line_total).row_or(0.0),
          VQ_REQ(line_order).row_or(0), VQ_OPT(class_id), VQ_OPT(location_id), VQ_OPT(product_id),
          skip_column("created_at"), skip_column("row_version"), skip_column("created_by"),
          skip_column("updated_by"));

struct JournalEntryLine {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> journal_entry_id;
  std::int64_t account_id = 0;
  std::optional<std::string> description;
  double debit_amount = 0;
  double credit_amount = 0;
  std::int32_t line_order = 0;
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
  std::optional<std::string> account_number;
  std::optional<std::string> account_name;
};
// Only account_id is required; the amounts and the line order default to 0. Its row is the
// table's with the account's number and name joined; a class or location that cannot be read is
// none.
VQ_RECORD(JournalEntryLine, table("journal_entry_lines"),
          VQ_OPT(id), VQ_OPT(journal_entry_id), VQ_REQ(account_id), VQ_OPT(description),
          VQ_DEF(debit_amount, 0.0), VQ_DEF(credit_amount, 0.0), VQ_DEF(line_order, 0),
          VQ_OPT(class_id).lenient(std::nullopt), VQ_OPT(location_id).lenient(std::nullopt),
          VQ_OPT(account_number).joined(), VQ_OPT(account_name).col("name").joined(),
          skip_column("created_at"), skip_column("row_version"), skip_column("created_by"),
          skip_column("updated_by"));

// The lines of a template text: {"lines": [...]} (other keys ignored), or [[...]] (an array
// whose single element is the lines array). White space may surround the value; anything else
// after it, a key given twice anywhere, or any line that does not read makes the template bad,
// and a bad template has no lines. Never an error.
std::vector<BillLineItem> parse_bill_template_lines(std::string_view template_data);
std::vector<JournalEntryLine> parse_journal_template_lines(std::string_view template_data);
// The lines of a row's template text; a NULL fails the row.
Result<std::vector<BillLineItem>> read_bill_template_lines(const db::Statement& st,
                                                           const rows::Col& c);
Result<std::vector<JournalEntryLine>> read_journal_template_lines(const db::Statement& st,
                                                                  const rows::Col& c);

struct RecurringBill {
  std::optional<std::int64_t> id;
  std::string name;
  std::int64_t vendor_id = 0;
  std::optional<std::string> vendor_name;
  RecurrenceFrequency frequency = RecurrenceFrequency::Monthly;
  std::int32_t interval_count = 1;
  Date next_run_date;
  std::optional<Date> end_date;
  std::optional<Date> last_run_date;
  std::optional<std::int32_t> due_days;
  std::optional<std::string> reference_number;
  std::optional<std::string> notes;
  double tax_amount = 0;
  std::vector<BillLineItem> lines;
  bool is_active = true;
  double total = 0;  // the line totals plus tax, to cents
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};

struct RecurringJournalEntry {
  std::optional<std::int64_t> id;
  std::string name;
  RecurrenceFrequency frequency = RecurrenceFrequency::Monthly;
  std::int32_t interval_count = 1;
  Date next_run_date;
  std::optional<Date> end_date;
  std::optional<Date> last_run_date;
  std::optional<std::string> memo;
  bool is_adjusting = false;
  std::vector<JournalEntryLine> lines;
  bool is_active = true;
  double total = 0;  // the debits, to cents
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};

#define VQ_RECURRING_BILL_QUERY                                                                \
  "SELECT r.id, r.name, r.vendor_id, v.company_name, r.frequency, r.interval_count, "          \
  "r.next_run_date, r.end_date, r.last_run_date, r.due_days, r.reference_number, r.notes, "    \
  "r.tax_amount, r.template_data, r.is_active, r.created_at, r.updated_at "                    \
  "FROM recurring_bills r JOIN vendors v ON v.id = r.vendor_id"
inline constexpr std::string_view kRecurringBillSelect = VQ_RECURRING_BILL_QUERY;
inline constexpr std::string_view kRecurringBillById = VQ_RECURRING_BILL_QUERY " WHERE r.id = ?1";
inline constexpr std::string_view kRecurringBillList =
    VQ_RECURRING_BILL_QUERY " ORDER BY r.is_active DESC, r.next_run_date, r.name";

#define VQ_RECURRING_JOURNAL_ENTRY_QUERY                                                      \
  "SELECT id, name, frequency, interval_count, next_run_date, end_date, last_run_date, memo, " \
  "is_adjusting, template_data, is_active, created_at, updated_at "                           \
  "FROM recurring_journal_entries"
inline constexpr std::string_view kRecurringJournalEntrySelect = VQ_RECURRING_JOURNAL_ENTRY_QUERY;
inline constexpr std::string_view kRecurringJournalEntryById =
    VQ_RECURRING_JOURNAL_ENTRY_QUERY " WHERE id = ?1";
inline constexpr std::string_view kRecurringJournalEntryList =
    VQ_RECURRING_JOURNAL_ENTRY_QUERY " ORDER BY is_active DESC, next_run_date, name";

// name and next_run_date (and a bill's vendor_id) are required; the rest defaults as a new row.
// The rows are read by position from the queries above: the lines from the template text, the
// flags true for any value but 0; the total is no column, the row maps below work it out.
VQ_RECORD(RecurringBill, by_position,
          VQ_OPT(id), VQ_REQ(name), VQ_REQ(vendor_id), VQ_OPT(vendor_name),
          VQ_DEF(frequency, RecurrenceFrequency::Monthly).not_null(), VQ_DEF(interval_count, 1),
          VQ_REQ(next_run_date), VQ_OPT(end_date), VQ_OPT(last_run_date), VQ_OPT(due_days),
          VQ_OPT(reference_number), VQ_OPT(notes), VQ_DEF(tax_amount, 0.0),
          VQ_DEF(lines, empty).row_with(&read_bill_template_lines),
          VQ_DEF(is_active, true).nonzero(), VQ_DEF(total, 0.0).no_row(), VQ_OPT(created_at),
          VQ_OPT(updated_at));
VQ_RECORD(RecurringJournalEntry, by_position,
          VQ_OPT(id), VQ_REQ(name), VQ_DEF(frequency, RecurrenceFrequency::Monthly).not_null(),
          VQ_DEF(interval_count, 1), VQ_REQ(next_run_date), VQ_OPT(end_date),
          VQ_OPT(last_run_date), VQ_OPT(memo), VQ_DEF(is_adjusting, false).nonzero(),
          VQ_DEF(lines, empty).row_with(&read_journal_template_lines),
          VQ_DEF(is_active, true).nonzero(), VQ_DEF(total, 0.0).no_row(), VQ_OPT(created_at),
          VQ_OPT(updated_at));

// The declared row maps with the total: a bill's line totals plus its tax, an entry's debits, to
// cents. Bad template text gives no lines, not an error.
Result<RecurringBill> map_recurring_bill_row(const db::Statement& st);
Result<RecurringJournalEntry> map_recurring_journal_entry_row(const db::Statement& st);

struct GeneratedRecurringEntry {
  std::int64_t recurring_entry_id = 0;
  std::string name;
  std::int64_t journal_entry_id = 0;
  std::string entry_number;
  Date entry_date;
  double total = 0;
};
VQ_REPLY(GeneratedRecurringEntry, no_rows,
         VQ_OUT(recurring_entry_id), VQ_OUT(name), VQ_OUT(journal_entry_id), VQ_OUT(entry_number),
         VQ_OUT(entry_date), VQ_OUT(total));

}  // namespace velquorn::models
