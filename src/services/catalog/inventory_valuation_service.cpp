/*
 * Rolls tracked stock back to the end of a chosen day, prices it at the cost now on the product
 * and sets the total against the inventory account's posted balance. compute_valuation gathers the
 * lines, the warnings and both totals, then decides whether the day is blocked; it posts no entry.
 * post_valuation runs that computation under its own hold of the lock and turns the difference
 * into a two-line journal entry. The entry carries kSourceType, which is how a later computation
 * finds the last valued day and blocks an earlier one.
 */
#include "services/catalog/inventory_valuation_service.h"

#include <fmt/format.h>

#include <cmath>

#include "common/dates.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/one_row.h"
#include "models/ledger/journal_entry.h"
#include "models/json_io.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::inventory_valuation_service {

namespace {

// A change of one of these types happened on its document's date; any other change (manual
// adjustments, voids, deletions, reversals, receipts of orders, or a row whose document is gone)
// on the UTC day it was recorded.
constexpr std::string_view kQuantityOnDaySql =
    "SELECT p.id, p.sku, p.name, COALESCE(p.cost_price, 0), "
    "COALESCE(p.quantity_on_hand, 0) - COALESCE(("
    "SELECT SUM(sa.quantity_change) FROM stock_adjustments sa "
    "WHERE sa.product_id = p.id AND "
    "COALESCE("
    "CASE WHEN sa.adjustment_type IN ('sale', 'purchase', 'return', 'vendor_return', 'invoice_edit') THEN "
    "CASE sa.reference_type "
    "WHEN 'invoice' THEN (SELECT invoice_date FROM invoices WHERE id = sa.reference_id) "
    "WHEN 'sales_receipt' THEN (SELECT receipt_date FROM sales_receipts WHERE id = sa.reference_id) "
    "WHEN 'bill' THEN (SELECT bill_date FROM bills WHERE id = sa.reference_id) "
    "WHEN 'customer_credit' THEN (SELECT credit_date FROM customer_credits WHERE id = sa.reference_id) "
    "WHEN 'vendor_credit' THEN (SELECT credit_date FROM vendor_credits WHERE id = sa.reference_id) "
    "END "
    "END, "
    "date(sa.adjusted_at))"
    " > ?1), 0) AS qty "
    "FROM products p "
    "WHERE p.track_inventory = 1 "
    "ORDER BY p.name COLLATE NOCASE";

// Undoing fractional changes in floating point can leave a residue instead of zero, as 0.1 + 0.2 -
// 0.3 gives about 5.6e-17. A residue below zero would otherwise put the product on the list and
// warn that it was oversold.
constexpr double kZeroQuantity = 1e-9;

// An amount to cents, never a negative zero: a figure that rounds to nothing from below would
// stay one and show as "-0.00" in the reply and in the posted entry's description.
double amount_shown(double amount) { return money::round_cents(amount) + 0.0; }

}  // namespace

// A blocked day is still a successful result with its figures filled in and the reason in blocked;
// it is post_valuation that turns the reason into an error.
Result<InventoryValuation> compute_valuation(db::Database& db, std::string_view as_of) {
  // The queries and the tests below compare days as text, which follows the calendar just for
  // complete YYYY-MM-DD values, so a malformed day has to stop here.
  if (!dates::is_valid(as_of))
    return fail(AppError::validation("Choose the date to value the inventory on."));
  auto account_id = account_service::find_role_account_id(db, "inventory_asset");
  if (!account_id) return fail(account_id.error());

  // One lock from the stock query to the blocked test, so the figures belong together.
  auto c = db.lock();
  InventoryValuation v;
  v.as_of_date = std::string(as_of);
  {
    double sum = 0;
    // The query subtracts the signed changes dated after as_of from the quantity now on hand. With
    // 12 on hand and a later sale stored as -3, the day's quantity is 12 - (-3) = 15; a change
    // dated on as_of itself stays in.
    auto walked = db::query_each(
        c, kQuantityOnDaySql,
        [&](const db::Statement& row) -> Status {
          InventoryValuationLine line;
          auto id = row.get_int64(0);
          if (!id) return fail(id.error());
          auto sku = row.get_opt_text(1);
          if (!sku) return fail(sku.error());
          auto name = row.get_text(2);
          if (!name) return fail(name.error());
          auto cost = row.get_real(3);
          if (!cost) return fail(cost.error());
          auto qty = row.get_real(4);
          if (!qty) return fail(qty.error());
          // Leaving before the warnings means a product with no stock that day gets neither a line
          // nor a complaint about a missing cost.
          if (std::abs(*qty) < kZeroQuantity) return {};
          // A negative quantity is reported but still valued, so it lowers the total: -2 at 5.00
          // adds -10.00.
          if (*qty < 0)
            v.warnings.push_back(
                fmt::format("{} shows {} on hand \u2014 more was sold than was recorded coming in. "
                            "Count it and "
                            "adjust the stock, then value again.",
                            *name, *qty));
          if (*cost <= 0 && *qty > 0)
            v.warnings.push_back(fmt::format(
                "{} has no cost set, so it's valued at nothing. Set its cost on the product.",
                *name));
          // The moves below empty sku and name, so they have to follow the warnings, which still
          // read the name.
          line.product_id = *id;
          line.sku = std::move(*sku);
          line.name = std::move(*name);
          line.quantity = *qty;
          line.unit_cost = *cost;
          // Each line is rounded before it is summed, so the total agrees with the lines as shown:
          // two lines of 0.333 count as 0.33 + 0.33 = 0.66, where rounding just the sum would give
          // 0.67.
          line.value = amount_shown(*cost * *qty);
          sum += line.value;
          v.lines.push_back(std::move(line));
          return {};
        },
        as_of);
    if (!walked) return fail(walked.error());
    v.total_value = amount_shown(sum);
  }
  {
    auto account = db::one_row(db::query_one(
        c, "SELECT account_number, name FROM accounts WHERE id = ?1",
        [](const db::Statement& st) -> Result<std::string> {
          auto number = st.get_text(0);
          if (!number) return fail(number.error());
          auto name = st.get_text(1);
          if (!name) return fail(name.error());
          return *number + " " + *name;
        },
        *account_id));
    if (!account) return fail(account.error());
    v.inventory_account = std::move(*account);
  }
  {
    // Debits less credits, so an asset's usual balance comes out positive. Unposted entries are
    // left out, entries dated on the day itself count, and an account without lines gives 0
    // through COALESCE.
    auto balance = db::one_row(db::query_one(
        c,
        "SELECT COALESCE(SUM(l.debit_amount - l.credit_amount), 0) "
        "FROM journal_entry_lines l JOIN journal_entries je ON je.id = l.journal_entry_id "
        "WHERE l.account_id = ?1 AND je.is_posted = 1 AND je.entry_date <= ?2",
        [](const db::Statement& st) { return st.get_real(0); }, *account_id, as_of));
    if (!balance) return fail(balance.error());
    v.ledger_balance = amount_shown(*balance);
  }
  {
    // MAX over no entries still yields one row, holding NULL, so before the first valuation
    // last_valued_on stays empty and the test below is skipped.
    auto last = db::query_one(
        c, "SELECT MAX(entry_date) FROM journal_entries WHERE source_type = ?1",
        [](const db::Statement& st) { return st.get_opt_text(0); }, kSourceType);
    if (!last) return fail(last.error());
    if (*last) v.last_valued_on = std::move(**last);
  }
  // Positive when the stock is worth more than the books say: 1500.00 against 1320.00 gives
  // 180.00. Rounding again removes the binary residue of the subtraction.
  v.difference = amount_shown(v.total_value - v.ledger_balance);

  // Valuing the same day again is allowed. When this test and the closed period both apply, just
  // this reason is given.
  if (v.last_valued_on && as_of < std::string_view(*v.last_valued_on)) {
    v.blocked = fmt::format(
        "Inventory was last valued on {}. Value it on that day or later \u2014 an earlier "
        "valuation would change that one's figures.",
        *v.last_valued_on);
  } else if (auto closed = ledger_service::fetch_period_closed_through(db);
             closed && as_of <= std::string_view(*closed)) {
    // The closing day itself counts as closed, so the first day that passes is the one after it.
    v.blocked = fmt::format("The books are closed through {}. Choose a later date, or reopen the period.",
                            *closed);
  }
  return v;
}

Result<std::optional<std::int64_t>> post_valuation(db::Database& db, std::string_view as_of) {
  // Held from the computation through the posting: a sale recorded in between would otherwise
  // be left out of the figures the entry is posted from.
  auto c = db.lock();
  // compute_valuation takes the lock again while it is held here, so this relies on a lock that
  // the same thread can take twice.
  auto v = compute_valuation(db, as_of);
  if (!v) return fail(v.error());
  if (v->blocked) return fail(AppError::business_rule(*v->blocked));
  // With nothing to move no entry is written, so last_valued_on does not advance to this day
  // either. The blocked test comes first, so a blocked day is refused even when the difference is
  // zero.
  if (money::is_zero(v->difference)) return std::optional<std::int64_t>{};

  auto inventory = account_service::find_role_account_id(db, "inventory_asset");
  if (!inventory) return fail(inventory.error());
  auto cogs = account_service::find_role_account_id(db, "cost_of_goods_sold");
  if (!cogs) return fail(cogs.error());

  const std::string description =
      fmt::format("Inventory valued at {:.2f} on {} (the books carried {:.2f})", v->total_value,
                  as_of, v->ledger_balance);
  const double d = v->difference;
  models::JournalEntry entry;
  // Dated on the valued day and marked as posted, the entry falls within the balance that
  // compute_valuation reads, so valuing the same day again with unchanged stock and costs finds no
  // difference.
  entry.entry_date = std::string(as_of);
  entry.description = description;
  entry.source_type = std::string(kSourceType);
  entry.is_posted = true;
  entry.is_adjusting = true;
  entry.is_closing = false;
  models::JournalEntryLine to_inventory;
  to_inventory.account_id = *inventory;
  to_inventory.description = description;
  // The sign of d picks the side, and neither column receives a negative amount. With d = 180
  // inventory is debited 180 and cost of goods sold credited 180; with d = -120 inventory is
  // credited 120 and cost of goods sold debited 120. Both lines use the same d, so the entry
  // balances.
  to_inventory.debit_amount = d > 0 ? d : 0;
  to_inventory.credit_amount = d > 0 ? 0 : -d;
  to_inventory.line_order = 0;
  models::JournalEntryLine to_cogs;
  to_cogs.account_id = *cogs;
  to_cogs.description = description;
  to_cogs.debit_amount = d > 0 ? 0 : -d;
  to_cogs.credit_amount = d > 0 ? d : 0;
  to_cogs.line_order = 1;
  entry.lines = {to_inventory, to_cogs};

  auto id = ledger_service::post(db, std::move(entry),
                                 {.fresh = true, .system_number = true, .number_prefix = "INV-"});
  if (!id) return fail(id.error());
  return std::optional<std::int64_t>{*id};
}

}  // namespace velquorn::inventory_valuation_service
