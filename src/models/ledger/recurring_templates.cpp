/*
 * Reads recurring bill and journal entry templates from their rows. The line readers take the JSON
 * text of the template column and parse it into typed lines through one shared template; the row
 * maps then total those lines. Unusable template text gives an empty list, so such a row still
 * loads, with a total made up of the tax alone for a bill and 0 for an entry.
 */
#include "models/ledger/recurring_templates.h"

#include <set>

#include "common/money.h"
#include "models/json_io.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

VQ_ENUM_DEFINE(RecurrenceFrequency)

VQ_RECORD_DEFINE(BillLineItem)
VQ_RECORD_DEFINE(JournalEntryLine)

namespace {

// Bad JSON and a key given twice both make a template unreadable.
std::optional<json> parse_without_duplicate_keys(std::string_view text) {
  return parse_json_without_repeated_keys(text).value;
}

template <class Line>
std::vector<Line> parse_template_lines(std::string_view template_data) {
  // lines points into this value, which therefore has to stay alive until read_input has run.
  auto value = parse_without_duplicate_keys(template_data);
  if (!value) return {};
  const json* lines = nullptr;
  if (value->is_object()) {
    auto it = value->find("lines");
    if (it == value->end()) return {};
    lines = &*it;
  } else if (value->is_array() && value->size() == 1) {
    // [[a, b]] gives the lines a and b, while [a, b] has two elements and falls through to no
    // lines.
    lines = &(*value)[0];
  } else {
    return {};
  }
  std::vector<Line> out;
  // One bad line drops the whole list, including lines already read into out, so a template is not
  // loaded in part.
  if (!read_input(*lines, out)) return {};
  return out;
}

}  // namespace

std::vector<BillLineItem> parse_bill_template_lines(std::string_view template_data) {
  return parse_template_lines<BillLineItem>(template_data);
}

std::vector<JournalEntryLine> parse_journal_template_lines(std::string_view template_data) {
  return parse_template_lines<JournalEntryLine>(template_data);
}

Result<std::vector<BillLineItem>> read_bill_template_lines(const db::Statement& st,
                                                           const rows::Col& c) {
  // An error here means the column itself did not read as text; bad JSON inside it is not an
  // error.
  auto text = rows::text(st, c);
  if (!text) return fail(std::move(text.error()));
  return parse_bill_template_lines(*text);
}

Result<std::vector<JournalEntryLine>> read_journal_template_lines(const db::Statement& st,
                                                                  const rows::Col& c) {
  auto text = rows::text(st, c);
  if (!text) return fail(std::move(text.error()));
  return parse_journal_template_lines(*text);
}

VQ_RECORD_DEFINE(RecurringBill)
VQ_RECORD_DEFINE(RecurringJournalEntry)

Result<RecurringBill> map_recurring_bill_row(const db::Statement& st) {
  auto r = map_row<RecurringBill>(st);
  if (!r) return r;
  // Rounded once after adding, not per line: line totals 100 and 50.25 with tax 12.06 give 162.31.
  double total = r->tax_amount;
  for (const auto& line : r->lines) total += line.line_total;
  r->total = money::round_cents(total);
  return r;
}

Result<RecurringJournalEntry> map_recurring_journal_entry_row(const db::Statement& st) {
  auto r = map_row<RecurringJournalEntry>(st);
  if (!r) return r;
  double total = 0;
  // Only debits count, so an entry with 300 debit and 300 credit totals 300, not 600.
  for (const auto& line : r->lines) total += line.debit_amount;
  r->total = money::round_cents(total);
  return r;
}

VQ_REPLY_DEFINE(GeneratedRecurringEntry);

}  // namespace velquorn::models
