/*
 * Stores templates of repeating vendor bills and raises real bills from them. The writers validate
 * first, encode the lines to JSON, bind the shared columns through with_columns and then read the
 * row back, so the caller sees what was stored. Raising goes through raise_in_one_transaction,
 * which reads the template and calls the bill core under one lock and one transaction. A catch-up
 * repeats that step until it answers none or reaches the cap, so it depends on each raise moving
 * the template's next date forward.
 */
#include "services/purchases/recurring_bill_service.h"
#include "common/text_cut.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "common/json.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/company/validation_service.h"
#include "services/purchases/vendor_service.h"
#include "services/security/audit_service.h"

namespace velquorn::recurring_bill_service {

namespace {

std::string_view trimmed(std::string_view s) { return validation_service::trim_white_space(s); }

AppError not_found(std::int64_t id) {
  return AppError::not_found(fmt::format("Recurring bill {} not found", id));
}

// Two layers of answer: a failed read is an error, while an unknown id is an empty optional, which
// lets a catch-up pass over a deleted template that a manual raise reports as not found.
Result<std::optional<RecurringBill>> find_recurring_bill(db::Connection& c, std::int64_t id) {
  return db::query_one(c, models::kRecurringBillById, models::map_recurring_bill_row, id);
}

// Hands `write` the twelve written columns, ?1 to ?12, prepared as stored, then `extra`.
template <class Write, class... Extra>
auto with_columns(const RecurringBill& r, const std::string& template_data, Write write,
                  const Extra&... extra) {
  // A blank end date is stored as NULL, meaning no end. Kept as text, "  " would sort before every
  // real date and the template would never be due.
  const std::optional<std::string> end_date =
      r.end_date && !trimmed(*r.end_date).empty() ? r.end_date : std::nullopt;
  // The order here is the contract with ?1 to ?12 in both the INSERT and the UPDATE; moving one
  // value means moving it in both statements. `extra` follows as ?13, the id of the UPDATE.
  return write(std::string(trimmed(r.name)), r.vendor_id, models::as_str(r.frequency), r.interval_count,
              r.next_run_date, end_date, r.due_days, r.reference_number, r.notes, r.tax_amount,
              template_data, r.is_active, extra...);
}

// Raises the period of template `id` that is due on `date` (any period when `date` is none),
// reading the template inside the transaction that raises it. None when it is not due.
Result<std::optional<GeneratedRecurringBill>> raise_in_one_transaction(
    db::Database& db, std::int64_t id, const std::optional<std::string_view>& date) {
  // Held from the read of the template to the commit, so the due check and the bill rest on the
  // same state of the row.
  auto c = db.lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  if (!tx) return fail(tx.error());
  auto current = find_recurring_bill(c, id);
  if (!current) return fail(current.error());
  if (!*current) {
    // A template deleted after a catch-up listed it has nothing more to raise.
    if (date) return std::optional<GeneratedRecurringBill>{};
    return fail(not_found(id));
  }
  const RecurringBill& r = **current;
  // With a date, a template that is not due is simply nothing to do. Without one, paused and
  // future templates are raised too, and just an end date behind the next date refuses: next
  // 2025-07-01 with end 2025-06-30 is refused, with end 2025-07-01 it still raises.
  if (date) {
    if (!is_recurring_bill_due(r, *date)) return std::optional<GeneratedRecurringBill>{};
  } else if (r.end_date && r.next_run_date > *r.end_date) {
    return fail(AppError::validation(
        fmt::format("\"{}\" ended on {}; there is no next bill to raise.", unicode::echoed(r.name), unicode::echoed(*r.end_date))));
  }
  // The bill core joins this transaction.
  auto made = bill_service::create_bill_from_recurring(db, r);
  // Leaving before the commit keeps nothing of what the bill core wrote in this transaction.
  if (!made) return fail(made.error());
  if (auto s = tx->commit(); !s) return fail(s.error());
  return std::optional<GeneratedRecurringBill>(std::move(*made));
}

}  // namespace

Result<RecurringBill> load_recurring_bill(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::found_or(find_recurring_bill(c, id), not_found(id));
}

Result<std::vector<RecurringBill>> query_recurring_bills(db::Database& db) {
  auto c = db.lock();
  return db::query_all(c, models::kRecurringBillList, models::map_recurring_bill_row);
}

// Dates are compared as text, which orders them correctly only as zero-padded YYYY-MM-DD. Both
// limits are inclusive: next date and end date 2025-04-01 are due on 2025-04-15, but a next date
// of 2025-05-01 with that end is not.
bool is_recurring_bill_due(const RecurringBill& r, std::string_view date) {
  return r.is_active && std::string_view(r.next_run_date) <= date &&
         (!r.end_date || r.next_run_date <= *r.end_date);
}

Status validate_recurring_bill(db::Database& db, const RecurringBill& r) {
  if (trimmed(r.name).empty())
    return fail(AppError::validation("Give the recurring bill a name, e.g. \"Office rent\""));
  if (!vendor_service::load_vendor(db, r.vendor_id))
    return fail(AppError::validation("Choose the vendor the bill comes from"));
  if (r.interval_count < 1) return fail(AppError::validation("Repeat every 1 or more periods"));
  if (r.lines.empty()) return fail(AppError::validation("A recurring bill needs at least one line"));
  for (const auto& l : r.lines) {
    if (l.account_id < 1 || trimmed(l.description).empty())
      return fail(AppError::validation("Every line needs an account and a description"));
  }
  // The figures every generated bill is checked on, checked once here: a template that stored
  // one beyond them could never raise a bill.
  if (r.tax_amount < 0) return fail(AppError::validation("Tax amount cannot be negative"));
  if (auto s = money::check_amount(r.tax_amount, "Tax amount"); !s) return s;
  // The product has its own check because a quantity and a price can each be within limits while
  // their line total is not.
  for (const auto& l : r.lines) {
    if (auto s = money::check_quantity(l.quantity, "Quantity"); !s) return s;
    if (auto s = money::check_amount(l.unit_price, "Unit price"); !s) return s;
    if (auto s = money::check_amount(l.quantity * l.unit_price, "Line total"); !s) return s;
  }
  // No value at all is accepted, and so is 0.
  if (r.due_days && *r.due_days < 0) return fail(AppError::validation("Days until due cannot be negative"));
  return {};
}

// Copies named fields into a fresh item, so anything else the caller sent stays at its default and
// a sent total is ignored: quantity 2.5 at 10.10 is stored as 25.25 whatever line_total said.
// Lines are numbered from 0.
std::string encode_recurring_bill_lines(const std::vector<models::BillLineItem>& lines) {
  json list = json::array();
  std::int32_t order = 0;
  for (const auto& l : lines) {
    models::BillLineItem stored;
    stored.account_id = l.account_id;
    stored.description = l.description;
    stored.quantity = l.quantity;
    stored.unit_price = l.unit_price;
    stored.line_total = money::round_cents(l.quantity * l.unit_price);
    stored.line_order = order++;
    stored.class_id = l.class_id;
    stored.location_id = l.location_id;
    stored.product_id = l.product_id;
    list.push_back(stored);
  }
  json data = json::object();
  data["lines"] = std::move(list);
  // Invalid UTF-8 in a description becomes the replacement character; the default handler would
  // throw here.
  return data.dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<RecurringBill> insert_recurring_bill(db::Database& db, const RecurringBill& r) {
  if (auto s = validate_recurring_bill(db, r); !s) return fail(s.error());
  const std::string template_data = encode_recurring_bill_lines(r.lines);
  std::int64_t id = 0;
  {
    auto c = db.lock();
    auto made = with_columns(r, template_data, [&](const auto&... v) {
      return db::insert(
          c,
          "INSERT INTO recurring_bills (name, vendor_id, frequency, interval_count, next_run_date, "
          "end_date, due_days, reference_number, notes, tax_amount, template_data, is_active) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
          v...);
    });
    if (!made) return fail(made.error());
    id = *made;
  }
  return load_recurring_bill(db, id);
}

Result<RecurringBill> modify_recurring_bill(db::Database& db, const RecurringBill& r) {
  if (!r.id) return fail(AppError::validation("Recurring bill id required"));
  if (auto s = validate_recurring_bill(db, r); !s) return fail(s.error());
  const std::string template_data = encode_recurring_bill_lines(r.lines);
  // Its lines live in template_data, so the row alone is the whole record.
  auto written = audit_service::write_keeping_history_of_changes(db, "recurring_bills", *r.id, {}, [&]() -> Status {
    auto c = db.lock();
    auto updated = with_columns(
        r, template_data,
        [&](const auto&... v) {
          return db::execute(
              c,
              "UPDATE recurring_bills SET name = ?1, vendor_id = ?2, frequency = ?3, interval_count = ?4, "
              "next_run_date = ?5, end_date = ?6, due_days = ?7, reference_number = ?8, notes = ?9, "
              "tax_amount = ?10, template_data = ?11, is_active = ?12, updated_at = datetime('now') "
              "WHERE id = ?13",
              v...);
        },
        *r.id);
    if (!updated) return fail(updated.error());
    // SQLite counts matched rows even when no value differs, so zero means the id does not exist,
    // not that nothing was edited.
    if (c.changes() == 0) return fail(not_found(*r.id));
    return {};
  });
  if (!written) return fail(written.error());
  return load_recurring_bill(db, *r.id);
}

Status remove_recurring_bill(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto tx = db::Transaction::begin(c, "BEGIN");
  if (!tx) return fail(tx.error());
  // The links are cleared before the delete, so no bill points at the row when it goes. Both
  // statements share the transaction, and a failure in either leaves before the commit.
  for (const char* sql : {"UPDATE bills SET recurring_bill_id = NULL WHERE recurring_bill_id = ?1",
                          "DELETE FROM recurring_bills WHERE id = ?1"}) {
    if (auto s = db::execute(c, sql, id); !s) return s;
  }
  return tx->commit();
}

Result<GeneratedRecurringBill> raise_next_recurring_bill(db::Database& db, std::int64_t id) {
  auto made = raise_in_one_transaction(db, id, std::nullopt);
  if (!made) return fail(made.error());
  // The inner optional is always filled here: without a date, a missing or ended template comes
  // back as an error, never as none.
  return std::move(**made);
}

Result<std::vector<GeneratedRecurringBill>> catch_up_recurring_bills(db::Database& db, std::string_view date) {
  auto all = query_recurring_bills(db);
  if (!all) return fail(all.error());
  std::vector<GeneratedRecurringBill> raised;
  for (const auto& listed : *all) {
    // A first filter on the list read at the start; the check that counts is made again inside
    // each raise.
    if (!listed.id || !is_recurring_bill_due(listed, date)) continue;
    // A monthly template with next date 2025-01-01, caught up to 2025-03-15, raises January,
    // February and March; the fourth try finds 2025-04-01 not due and ends the loop.
    for (int n = 0; n < kMaxBillsPerRun; ++n) {
      auto made = raise_in_one_transaction(db, *listed.id, date);
      if (!made) return fail(made.error());
      if (!*made) break;
      raised.push_back(std::move(**made));
    }
  }
  return raised;
}

}  // namespace velquorn::recurring_bill_service
