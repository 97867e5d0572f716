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

std::string_view as_str(RecurrenceFrequency f);
// A stored word, compared exactly; any other text (other capitalisation included) is monthly.
RecurrenceFrequency parse_frequency(std::string_view stored);
// From the page the word is strict: anything else is refused.
VQ_ENUM(RecurrenceFrequency, kRecurrenceFrequencyWords, RecurrenceFrequency::Monthly);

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
void to_json(json& j, const BillLineItem& l);
// account_id, description, quantity, unit_price, line_total and line_order are required.
Status read_input(const json& j, BillLineItem& out);
void from_json(const json& j, BillLineItem& out);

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
void to_json(json& j, const JournalEntryLine& l);
// Only account_id is required; the amounts and the line order default to 0.
Status read_input(const json& j, JournalEntryLine& out);
void from_json(const json& j, JournalEntryLine& out);

// The lines of a template text: {"lines": [...]} (other keys ignored), or [[...]] (an array
// whose single element is the lines array). White space may surround the value; anything else
// after it, a key given twice anywhere, or any line that does not read makes the template bad,
// and a bad template has no lines. Never an error.
std::vector<BillLineItem> parse_bill_template_lines(std::string_view template_data);
std::vector<JournalEntryLine> parse_journal_template_lines(std::string_view template_data);

struct RecurringBill {
  std::optional<std::int64_t> id;
  std::string name;
  std::int64_t vendor_id = 0;
  std::optional<std::string> vendor_name;
  RecurrenceFrequency frequency = RecurrenceFrequency::Monthly;
  std::int32_t interval_count = 1;
  std::string next_run_date;
  std::optional<std::string> end_date;
  std::optional<std::string> last_run_date;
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
  std::string next_run_date;
  std::optional<std::string> end_date;
  std::optional<std::string> last_run_date;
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

// The flags are true for any value but 0. Bad template text gives no lines, not an error.
Result<RecurringBill> map_recurring_bill_row(const db::Statement& st);
Result<RecurringJournalEntry> map_recurring_journal_entry_row(const db::Statement& st);

void to_json(json& j, const RecurringBill& r);
void to_json(json& j, const RecurringJournalEntry& r);
// name and next_run_date (and a bill's vendor_id) are required; the rest defaults as a new row.
Status read_input(const json& j, RecurringBill& out);
Status read_input(const json& j, RecurringJournalEntry& out);
Result<RecurringBill> parse_recurring_bill_input(const json& j);
Result<RecurringJournalEntry> parse_recurring_journal_entry_input(const json& j);
void from_json(const json& j, RecurringBill& out);
void from_json(const json& j, RecurringJournalEntry& out);

struct GeneratedRecurringEntry {
  std::int64_t recurring_entry_id = 0;
  std::string name;
  std::int64_t journal_entry_id = 0;
  std::string entry_number;
  std::string entry_date;
  double total = 0;
};
VQ_REPLY(GeneratedRecurringEntry, no_rows,
         VQ_OUT(recurring_entry_id), VQ_OUT(name), VQ_OUT(journal_entry_id), VQ_OUT(entry_number),
         VQ_OUT(entry_date), VQ_OUT(total));

}  // namespace velquorn::models
