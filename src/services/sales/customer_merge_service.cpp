/*
 * Merges one customer into another by pointing the loser's rows at the survivor, then keeps the
 * loser as an inactive record with a note. A preview counts the rows per table from the same table
 * list that the move uses. The merge loads both customers, then tests both against closed and
 * filed periods, moves the rows and writes an audit row as one audited change. A refusal from
 * either test stops it before any row has moved.
 */
#include "services/sales/customer_merge_service.h"
#include "common/text_cut.h"

#include <optional>

#include <fmt/format.h>

#include "common/json.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "services/security/audit_service.h"
#include "services/sales/customer_service.h"
#include "services/ledger/ledger_service.h"
#include "services/company/validation_service.h"

namespace velquorn::customer_merge_service {

namespace {

constexpr std::string_view kSameCustomer = "Pick two different customers to merge.";

// Journal entries move with the customer too, and an entry in the closed period is part of what
// that period reports. They are not sales documents, so a filed sales tax period does not hold
// them back (their documents, where they have one, are tested on their own).
constexpr TableColumn kClosedPeriodEntries{"journal_entries", "entry_date"};

// Runs a query bound to the given values and answers its first row's two texts, or none.
template <class... A>
Result<std::optional<std::pair<std::string, std::string>>> first_two_texts(
    db::Connection& c, const std::string& sql, const A&... args) {
  // Null texts become empty strings, and the second stays empty when the query selects only one
  // column. No row at all is told apart by the outer optional.
  auto texts = [](const db::Statement& st) -> Result<std::pair<std::string, std::string>> {
    auto first = st.get_opt_text(0);
    if (!first) return fail(first.error());
    std::string second;
    if (st.column_count() > 1) {
      auto v = st.get_opt_text(1);
      if (!v) return fail(v.error());
      second = v->value_or("");
    }
    return std::pair{first->value_or(""), std::move(second)};
  };
  return db::query_one(c, sql, texts, args...);
}

}  // namespace

// Used in the merge note, the refusals and the audit row. The trim removes the space left by a
// missing first or last name; with neither, the result is empty.
std::string display_name(const models::Customer& customer) {
  if (customer.company_name) return *customer.company_name;
  const std::string joined =
      customer.first_name.value_or("") + " " + customer.last_name.value_or("");
  return std::string(validation_service::trim_white_space(joined));
}

// Written on the loser, so it names the survivor. A survivor without a customer number shows a
// dash in its place.
std::string merge_note(const models::Customer& survivor) {
  return fmt::format(
      "Merged into {} (customer {}) \u2014 its invoices, estimates, orders and credits now "
      "belong to that record.",
      display_name(survivor), survivor.customer_number.value_or("\u2014"));
}

Result<MergePreview> preview_merge(db::Database& db, std::int64_t loser_id) {
  auto c = db.lock();
  MergePreview out;
  for (const auto& [table, column] : kMergeTables) {
    // Table and column names cannot be bound as parameters, so they are formatted in from the
    // constant list, while the id is bound.
    auto n = db::one_row(
        db::query_int64(c, fmt::format("SELECT COUNT(*) FROM {} WHERE {} = ?1", table, column), loser_id));
    if (!n) return fail(n.error());
    // Tables without rows are left out, so an empty preview means that there is nothing to move.
    if (*n > 0) out.emplace_back(std::string(table), *n);
  }
  return out;
}

// Tests one customer, so a merge has to call it once for each side. The name serves only the
// messages.
Status ensure_merge_allowed(db::Database& db, std::int64_t customer_id, std::string_view name) {
  const auto closed = ledger_service::fetch_period_closed_through(db);
  auto c = db.lock();
  // The latest of the customer's rows of the table dated on or before the closed-through date.
  auto closed_period_refusal = [&](const TableColumn& t) -> Status {
    // With no closed period there is nothing to hold the merge back here. The filed tax periods
    // are still tested.
    if (!closed) return {};
    // A document dated on the closed-through day itself counts as inside. Rows without a date
    // never match, as a comparison with null is not true in SQL.
    auto found = first_two_texts(
        c,
        fmt::format("SELECT {1} FROM {0} WHERE customer_id = ?1 AND {1} <= ?2 "
                    "ORDER BY {1} DESC LIMIT 1",
                    t.table, t.column),
        customer_id, *closed);
    if (!found) return fail(found.error());
    if (*found)
      return fail(AppError::validation(fmt::format(
          "{} has a document dated {}, inside the period closed through {}. Merging would "
          "move it to another customer and change what that closed period reports. Reopen "
          "the period first if that is genuinely what you intend.",
          unicode::echoed(name), (*found)->first, unicode::echoed(*closed))));
    return {};
  };
  for (const auto& t : kPeriodCheckTables) {
    const auto& [table, date] = t;
    if (auto r = closed_period_refusal(t); !r) return r;
    // Both ends of the period are included, and only filings with a filing time count. One match
    // is enough to refuse, so no order is asked for.
    auto filed = first_two_texts(
        c,
        fmt::format("SELECT d.{1}, f.period_end FROM {0} d JOIN sales_tax_filings f "
                    "ON d.{1} BETWEEN f.period_start AND f.period_end "
                    "WHERE d.customer_id = ?1 AND f.filed_at IS NOT NULL LIMIT 1",
                    table, date),
        customer_id);
    if (!filed) return fail(filed.error());
    if (*filed)
      return fail(AppError::validation(fmt::format(
          "{} has a document dated {}, inside a sales tax period already filed (through {}). "
          "Merging would change the detail behind a return you have already submitted.",
          unicode::echoed(name), (*filed)->first, (*filed)->second)));
  }
  return closed_period_refusal(kClosedPeriodEntries);
}

// Changes several tables one after the other and opens no transaction of its own, so the caller
// has to provide one. Returns the number of rows moved.
Result<std::int64_t> move_customer_records(db::Database& db, std::int64_t survivor_id,
                                           std::int64_t loser_id,
                                           const models::Customer& survivor) {
  auto c = db.lock();

  // The contact that stays primary: the survivor's own, else the loser's.
  auto primary_read = db::query_int64(
      c,
      "SELECT id FROM customer_contacts WHERE customer_id IN (?1, ?2) AND is_primary = 1 "
      "ORDER BY customer_id = ?1 DESC, id LIMIT 1",
      survivor_id, loser_id);
  if (!primary_read) return fail(primary_read.error());
  const std::optional<std::int64_t> primary = *primary_read;

  std::int64_t moved = 0;
  for (const auto& [table, column] : kMergeTables) {
    if (auto r = db::execute(c, fmt::format("UPDATE {0} SET {1} = ?1 WHERE {1} = ?2", table, column), survivor_id, loser_id); !r) return fail(r.error());
    // The count belongs to the latest statement, so it is taken after each update. The two updates
    // further down are not included.
    moved += c.changes();
  }

  // If the survivor's contact 7 and the loser's contact 3 were both primary, 7 stays and 3 is
  // cleared. If only the loser had one, that one stays primary.
  if (primary) {
    if (auto r = db::execute(c, "UPDATE customer_contacts SET is_primary = 0 "
        "WHERE customer_id = ?1 AND is_primary = 1 AND id <> ?2", survivor_id, *primary); !r) return fail(r.error());
  }

  // The loser is kept rather than deleted. Its note is added on a new line below existing notes,
  // or becomes the notes when there were none.
  if (auto r = db::execute(c, "UPDATE customers SET is_active = 0, notes = CASE WHEN notes IS NULL OR notes = '' "
      "THEN ?1 ELSE notes || char(10) || ?1 END, updated_at = datetime('now') WHERE id = ?2", merge_note(survivor), loser_id); !r) return fail(r.error());
  return moved;
}

Status merge_customers(db::Database& db, std::int64_t survivor_id, std::int64_t loser_id) {
  // Without this test a customer merged into itself would end up inactive, with a note pointing to
  // itself.
  if (survivor_id == loser_id) return fail(AppError::validation(std::string(kSameCustomer)));
  auto survivor = customer_service::load_customer(db, survivor_id);
  if (!survivor) return fail(survivor.error());
  auto loser = customer_service::load_customer(db, loser_id);
  if (!loser) return fail(loser.error());
  const std::string survivor_name = display_name(*survivor);
  const std::string loser_name = display_name(*loser);

  // The period test runs inside the transaction that moves the rows, so no document can be
  // added or redated between the test and the move.
  auto merged = audit_service::write_audited(
      db,
      [&]() -> Result<std::int64_t> {
        // The loser is tested first, so its refusal is the one reported when both customers have a
        // document in the way.
        if (auto r = ensure_merge_allowed(db, loser_id, loser_name); !r) return fail(r.error());
        if (auto r = ensure_merge_allowed(db, survivor_id, survivor_name); !r) return fail(r.error());
        return move_customer_records(db, survivor_id, loser_id, *survivor);
      },
      [&](std::int64_t moved) {
        // The audit row belongs to the loser, the record that changes state, and names the
        // survivor by id and name. The count comes from the move above.
        json old_values = json::object();
        old_values["customer"] = loser_name;
        old_values["is_active"] = true;
        json new_values = json::object();
        new_values["customer"] = loser_name;
        new_values["is_active"] = false;
        new_values["merged_into"] = survivor_id;
        new_values["merged_into_name"] = survivor_name;
        new_values["records_moved"] = moved;
        return audit_service::AuditRow{"customers", loser_id, "UPDATE", old_values.dump(),
                                       new_values.dump()};
      });
  if (!merged) return fail(merged.error());
  return {};
}

}  // namespace velquorn::customer_merge_service
