#include "models/ledger/recurring_templates.h"

#include <set>

#include "common/money.h"
#include "models/json_io.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

std::string_view as_str(RecurrenceFrequency f) { return word_of(f, kRecurrenceFrequencyWords); }

RecurrenceFrequency parse_frequency(std::string_view stored) {
  return match_word(stored, kRecurrenceFrequencyWords, RecurrenceFrequency::Monthly);
}

VQ_ENUM_DEFINE(RecurrenceFrequency)

void to_json(json& nlohmann_json_j, const BillLineItem& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, bill_id, account_id, account_name, description, quantity, unit_price,
              line_total, line_order, class_id, location_id, product_id)
}

Status read_input(const json& j, BillLineItem& l) {
  return FieldReader(j)
      .optional("id", l.id)
      .optional("bill_id", l.bill_id)
      .required("account_id", l.account_id)
      .optional("account_name", l.account_name)
      .required("description", l.description)
      .required("quantity", l.quantity)
      .required("unit_price", l.unit_price)
      .required("line_total", l.line_total)
      .required("line_order", l.line_order)
      .optional("class_id", l.class_id)
      .optional("location_id", l.location_id)
      .optional("product_id", l.product_id)
      .status();
}
VQ_JSON_FROM_INPUT(BillLineItem)

void to_json(json& nlohmann_json_j, const JournalEntryLine& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, journal_entry_id, account_id, description, debit_amount, credit_amount,
              line_order, class_id, location_id, account_number, account_name)
}

Status read_input(const json& j, JournalEntryLine& l) {
  return FieldReader(j)
      .optional("id", l.id)
      .optional("journal_entry_id", l.journal_entry_id)
      .required("account_id", l.account_id)
      .optional("description", l.description)
      .defaulted("debit_amount", l.debit_amount, 0.0)
      .defaulted("credit_amount", l.credit_amount, 0.0)
      .defaulted("line_order", l.line_order, 0)
      .optional("class_id", l.class_id)
      .optional("location_id", l.location_id)
      .optional("account_number", l.account_number)
      .optional("account_name", l.account_name)
      .status();
}
VQ_JSON_FROM_INPUT(JournalEntryLine)

namespace {

// Bad JSON and a key given twice both make a template unreadable.
std::optional<json> parse_without_duplicate_keys(std::string_view text) {
  return parse_json_without_repeated_keys(text).value;
}

template <class Line>
std::vector<Line> parse_template_lines(std::string_view template_data) {
  auto value = parse_without_duplicate_keys(template_data);
  if (!value) return {};
  const json* lines = nullptr;
  if (value->is_object()) {
    auto it = value->find("lines");
    if (it == value->end()) return {};
    lines = &*it;
  } else if (value->is_array() && value->size() == 1) {
    lines = &(*value)[0];
  } else {
    return {};
  }
  std::vector<Line> out;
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

Result<RecurringBill> map_recurring_bill_row(const db::Statement& st) {
  using namespace rows;
  RecurringBill r;
  std::string word;
  std::string template_data;
  VQ_READ(r.id, opt_int64(st, 0));
  VQ_READ(r.name, text(st, 1));
  VQ_READ(r.vendor_id, int64(st, 2));
  VQ_READ(r.vendor_name, opt_text(st, 3));
  VQ_READ(word, text(st, 4));
  r.frequency = parse_frequency(word);
  VQ_READ(r.interval_count, int32(st, 5));
  VQ_READ(r.next_run_date, text(st, 6));
  VQ_READ(r.end_date, opt_text(st, 7));
  VQ_READ(r.last_run_date, opt_text(st, 8));
  VQ_READ(r.due_days, opt_int32(st, 9));
  VQ_READ(r.reference_number, opt_text(st, 10));
  VQ_READ(r.notes, opt_text(st, 11));
  VQ_READ(r.tax_amount, amount(st, 12));
  VQ_READ(template_data, text(st, 13));
  r.lines = parse_bill_template_lines(template_data);
  VQ_READ(r.is_active, flag_nonzero(st, 14));
  VQ_READ(r.created_at, opt_text(st, 15));
  VQ_READ(r.updated_at, opt_text(st, 16));
  double total = r.tax_amount;
  for (const auto& line : r.lines) total += line.line_total;
  r.total = money::round_cents(total);
  return r;
}

Result<RecurringJournalEntry> map_recurring_journal_entry_row(const db::Statement& st) {
  using namespace rows;
  RecurringJournalEntry r;
  std::string word;
  std::string template_data;
  VQ_READ(r.id, opt_int64(st, 0));
  VQ_READ(r.name, text(st, 1));
  VQ_READ(word, text(st, 2));
  r.frequency = parse_frequency(word);
  VQ_READ(r.interval_count, int32(st, 3));
  VQ_READ(r.next_run_date, text(st, 4));
  VQ_READ(r.end_date, opt_text(st, 5));
  VQ_READ(r.last_run_date, opt_text(st, 6));
  VQ_READ(r.memo, opt_text(st, 7));
  VQ_READ(r.is_adjusting, flag_nonzero(st, 8));
  VQ_READ(template_data, text(st, 9));
  r.lines = parse_journal_template_lines(template_data);
  VQ_READ(r.is_active, flag_nonzero(st, 10));
  VQ_READ(r.created_at, opt_text(st, 11));
  VQ_READ(r.updated_at, opt_text(st, 12));
  double total = 0;
  for (const auto& line : r.lines) total += line.debit_amount;
  r.total = money::round_cents(total);
  return r;
}

void to_json(json& nlohmann_json_j, const RecurringBill& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, name, vendor_id, vendor_name, frequency, interval_count, next_run_date,
              end_date, last_run_date, due_days, reference_number, notes, tax_amount, lines,
              is_active, total, created_at, updated_at)
}

void to_json(json& nlohmann_json_j, const RecurringJournalEntry& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, name, frequency, interval_count, next_run_date, end_date, last_run_date, memo,
              is_adjusting, lines, is_active, total, created_at, updated_at)
}

Status read_input(const json& j, RecurringBill& r) {
  return FieldReader(j)
      .optional("id", r.id)
      .required("name", r.name)
      .required("vendor_id", r.vendor_id)
      .optional("vendor_name", r.vendor_name)
      .defaulted("frequency", r.frequency, RecurrenceFrequency::Monthly)
      .defaulted("interval_count", r.interval_count, 1)
      .required("next_run_date", r.next_run_date)
      .optional("end_date", r.end_date)
      .optional("last_run_date", r.last_run_date)
      .optional("due_days", r.due_days)
      .optional("reference_number", r.reference_number)
      .optional("notes", r.notes)
      .defaulted("tax_amount", r.tax_amount, 0.0)
      .defaulted("lines", r.lines, std::vector<BillLineItem>{})
      .defaulted("is_active", r.is_active, true)
      .defaulted("total", r.total, 0.0)
      .optional("created_at", r.created_at)
      .optional("updated_at", r.updated_at)
      .status();
}

Status read_input(const json& j, RecurringJournalEntry& r) {
  return FieldReader(j)
      .optional("id", r.id)
      .required("name", r.name)
      .defaulted("frequency", r.frequency, RecurrenceFrequency::Monthly)
      .defaulted("interval_count", r.interval_count, 1)
      .required("next_run_date", r.next_run_date)
      .optional("end_date", r.end_date)
      .optional("last_run_date", r.last_run_date)
      .optional("memo", r.memo)
      .defaulted("is_adjusting", r.is_adjusting, false)
      .defaulted("lines", r.lines, std::vector<JournalEntryLine>{})
      .defaulted("is_active", r.is_active, true)
      .defaulted("total", r.total, 0.0)
      .optional("created_at", r.created_at)
      .optional("updated_at", r.updated_at)
      .status();
}

Result<RecurringBill> parse_recurring_bill_input(const json& j) {
  RecurringBill r;
  if (auto s = read_input(j, r); !s) return fail(s.error());
  return r;
}
Result<RecurringJournalEntry> parse_recurring_journal_entry_input(const json& j) {
  RecurringJournalEntry r;
  if (auto s = read_input(j, r); !s) return fail(s.error());
  return r;
}
VQ_JSON_FROM_INPUT(RecurringBill)
VQ_JSON_FROM_INPUT(RecurringJournalEntry)

VQ_REPLY_DEFINE(GeneratedRecurringEntry);

}  // namespace velquorn::models
