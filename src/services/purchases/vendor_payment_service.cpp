/*
 * Settles vendor bills, either by one payment on one bill or by a Pay Bills run that writes one
 * payment per vendor over several bills, and undoes both. The audited functions at the end wrap
 * the working ones, which check first and then write payment rows, ledger entries and bill totals
 * inside one transaction. A bill payment row may belong to a vendor payment, and that link decides
 * how it is removed or refunded: a lone payment has its own journal entry, while the parts of a
 * vendor payment share one. After a removal or a run, bill balances are recomputed from the stored
 * rows, so those rows must be written or deleted first.
 */
#include "services/purchases/vendor_payment_service.h"
#include "common/text_cut.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/json.h"
#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/banking/bank_account_service.h"
#include "services/ledger/account_service.h"
#include "services/currency/currency_service.h"
#include "services/ledger/ledger_service.h"
#include "services/purchases/bill_postings.h"
#include "services/purchases/bill_service.h"
#include "services/purchases/purchase_order_service.h"
#include "services/security/audit_service.h"

namespace velquorn::vendor_payment_service {

namespace {

using models::Bill;
using models::BillPayment;
using models::BillStatus;

// A payment may settle one cent more than the bill still owes (the vendor's own rounding), never
// more; by the same cent a bill counts as paid and a payment or credit as made.
constexpr std::int64_t kBillCentAllowed = 1;

// Voiding leaves the payment's own row in place: another row points at it through
// voids_payment_id, and that pointer is what makes voided true. Readers therefore have to tell
// three kinds apart: a live payment, a voided one, and the row that voids it.
constexpr std::string_view kPaymentColumns =
    "SELECT bp.*, EXISTS (SELECT 1 FROM bill_payments v WHERE v.voids_payment_id = bp.id) AS voided "
    "FROM bill_payments bp";

// The lines of the given vendor payments (their bill payments that are not voiding rows, in bill
// date order), read in one statement and grouped by payment.
Result<std::map<std::int64_t, std::vector<models::VendorPaymentLine>>> lines_of_vendor_payments(
    db::Database& db, const std::vector<std::int64_t>& ids) {
  // A payment without lines gets no key here, so callers look it up with operator[] and receive an
  // empty list rather than an error.
  std::map<std::int64_t, std::vector<models::VendorPaymentLine>> out;
  if (ids.empty()) return out;
  auto conn = db.lock();
  // The ids travel as one JSON array in a single bound parameter, so the statement text stays the
  // same for one id or hundreds.
  auto walked = db::query_each(
      conn,
      "SELECT p.id, p.bill_id, b.bill_number, b.bill_date, b.reference_number, p.amount, "
      "COALESCE(p.discount_amount, 0), p.vendor_payment_id FROM bill_payments p "
      "JOIN bills b ON b.id = p.bill_id WHERE p.vendor_payment_id IN (SELECT value FROM json_each(?1)) "
      "AND p.voids_payment_id IS NULL ORDER BY p.vendor_payment_id, b.bill_date, p.id",
      [&](db::Statement& row) -> Status {
        using namespace models::rows;
        models::VendorPaymentLine l;
        std::int64_t owner = 0;
        VQ_READ(l.bill_payment_id, int64(row, 0));
        VQ_READ(l.bill_id, int64(row, 1));
        VQ_READ(l.bill_number, text(row, 2));
        VQ_READ(l.bill_date, text(row, 3));
        VQ_READ(l.vendor_reference, opt_text(row, 4));
        VQ_READ(l.amount, amount(row, 5));
        VQ_READ(l.discount, amount(row, 6));
        VQ_READ(owner, int64(row, 7));
        // The rows arrive in bill date order within a payment, and appending keeps that order in
        // each list.
        out[owner].push_back(std::move(l));
        return {};
      },
      db::id_list(ids));
  if (!walked) return fail(walked.error());
  return out;
}

Result<std::vector<models::VendorPaymentLine>> load_lines(db::Database& db, std::int64_t payment_id) {
  auto lines = lines_of_vendor_payments(db, std::vector<std::int64_t>{payment_id});
  if (!lines) return fail(lines.error());
  // The map is local, so the list can be moved out; a payment with no lines yields an empty
  // vector.
  return std::move((*lines)[payment_id]);
}

// Finds the journal entry of a payment recorded on its own, whose source is the bill payment row
// itself. The parts of a vendor payment are booked under one entry for the whole payment, which is
// why the voiding code asks for the parent before it looks here.
Result<std::optional<std::int64_t>> single_payment_entry(db::Database& db, std::int64_t payment_id) {
  auto conn = db.lock();
  return db::query_int64(conn,
                         "SELECT id FROM journal_entries WHERE source_type = 'bill_payment' AND source_id = ?1",
                         payment_id);
}

// Runs a statement whose only parameter is an id. It takes the lock itself and is also called by
// code that already holds it, so the lock must allow the same thread to enter again.
Status exec_id(db::Database& db, std::string_view sql, std::int64_t id) {
  auto conn = db.lock();
  return db::execute(conn, sql, id);
}

// Undoes a bill in the ledger and gives back whatever settled it: the bill's entry is reversed,
// live payments are refunded, vendor credits are released, and then the bill's status, stock and
// purchase order follow. It opens no transaction of its own, so the caller must hold one; a
// failure halfway would otherwise leave refunds posted for a bill that is still open.
Status apply_bill_void(db::Database& db, const Bill& bill) {
  if (bill.journal_entry_id) {
    auto r = ledger_service::reverse_entry_for_correction(db, *bill.journal_entry_id,
                                                          fmt::format("Void Bill {}", bill.bill_number));
    if (!r) return fail(r.error());
    // The bill lets go of its entry once that is reversed, so the bill no longer points at an
    // entry that has been cancelled out.
    if (auto c = bill_service::clear_bill_journal_entry(db, *bill.id); !c) return c;
  }
  const std::string today = clock::today_text();
  auto payments = list_bill_payments_for_bill(db, *bill.id);
  if (!payments) return fail(payments.error());
  for (const auto& p : *payments) {
    // A voided payment and the row that voids it have already been undone, so refunding either
    // would give the money back twice.
    if (p.voided || p.voids_payment_id) continue;
    auto parent = find_parent_vendor_payment(db, *p.id);
    if (!parent) return fail(parent.error());
    // With no parent the payment stands alone, and its whole entry can be reversed. The reversal
    // carries today's date rather than the payment's, so the refund falls on the day of the void.
    if (!*parent) {
      auto entry = single_payment_entry(db, *p.id);
      if (!entry) return fail(entry.error());
      if (*entry) {
        auto r = ledger_service::reverse(
            db, **entry, today,
            fmt::format("Refund for voided Bill {} (payment of {})", bill.bill_number, p.payment_date));
        // A lone payment without a journal entry still gets a refund entry when money was paid.
        // One with a zero amount has nothing to give back and is passed over.
        if (!r) return fail(r.error());
      } else if (money::is_positive(p.amount)) {
        auto r = bill_postings::post_bill_refund_entry(db, bill, p, today, false);
        if (!r) return fail(r.error());
      }
    } else {
      // The parent's entry also covers the other bills it paid, so it can't be reversed here. Only
      // this bill's part is refunded: if a payment of 300.00 covered bills of 100.00 and 200.00,
      // voiding the first must leave the 200.00 booked.
      auto r = bill_postings::post_bill_refund_entry(db, bill, p, today, true);
      if (!r) return fail(r.error());
    }
  }
  {
    auto conn = db.lock();
    // The applications are collected before anything is changed, so the table isn't being read
    // while the loop below deletes from it.
    std::vector<std::tuple<std::int64_t, std::int64_t, double>> applications;
    auto walked = db::query_each(
        conn, "SELECT id, credit_id, amount FROM vendor_credit_applications WHERE bill_id = ?1",
        [&](const db::Statement& row) -> Status {
          auto id = row.get_int64(0);
          auto credit = row.get_int64(1);
          auto amount = row.get_real(2);
          if (!id || !credit || !amount)
            return fail(AppError::database("Unreadable vendor credit application"));
          applications.emplace_back(*id, *credit, *amount);
          return {};
        },
        *bill.id);
    if (!walked) return fail(walked.error());
    for (const auto& [id, credit, amount] : applications) {
      // Gives the applied amount back to the credit, never below zero, and reopens the credit if
      // more than half a cent is then unused. A credit of 100.00 with 80.00 applied and 30.00 of
      // it on this bill drops to 50.00 applied and becomes open. Had 50.00 been refunded as well,
      // nothing would be left and the status would stay. The CASE repeats the MAX expression
      // because an UPDATE reads the row's old values throughout.
      if (auto r = db::execute(conn,
                               "UPDATE vendor_credits SET applied_amount = MAX(applied_amount - "
                               "?1, 0), status = CASE "
                               "WHEN amount - MAX(applied_amount - ?1, 0) - "
                               "COALESCE(refunded_amount, 0) > " VELQUORN_SQL_HALF_CENT " THEN "
                               "'open' ELSE status END, updated_at = datetime('now') WHERE id = ?2",
                               amount, credit);
          !r)
        return r;
      // With the application gone, its amount no longer counts when the bill's balance is
      // recomputed, and it can't be given back a second time.
      if (auto r = exec_id(db, "DELETE FROM vendor_credit_applications WHERE id = ?1", id); !r) return r;
    }
  }
  if (auto r = bill_service::mark_bill_void(db, *bill.id); !r) return r;
  if (auto r = bill_service::sync_bill_stock(db, *bill.id); !r) return r;
  // A bill made from a purchase order gives the quantities it billed back to the order's lines.
  if (bill.purchase_order_id)
    return purchase_order_service::recompute_billed_quantities(db, *bill.purchase_order_id);
  return {};
}

// One bill of a run with what is paid on it and the discount taken, both already rounded to cents.
// The bill is the copy loaded during checking, so its balance is the one from before the run.
struct GroupEntry {
  Bill bill;
  double amount = 0;
  double discount = 0;
};
// The bills one vendor payment will cover. Each group becomes one payment, one journal entry and,
// when paying by check, one check number.
struct Group {
  std::string vendor_name;
  std::int64_t vendor_id = 0;
  std::vector<GroupEntry> entries;
};

// Lists the bill numbers in the order the bills were chosen, such as "A-17, A-20", for the entry's
// descriptions.
std::string join_numbers(const Group& g) {
  std::string out;
  for (const auto& e : g.entries) {
    if (!out.empty()) out += ", ";
    out += e.bill.bill_number;
  }
  return out;
}

// Counts the uses of a check number on one bank account over payroll items, bill payments and
// register entries. Voided payments are counted too, since their numbers must not come round
// again. The space before the final wildcard keeps number 101 from matching a description that
// starts "Check #1010".
Result<std::int64_t> check_number_uses(db::Database& db, std::int64_t bank_account_id, const std::string& number) {
  auto conn = db.lock();
  return db::one_row(db::query_int64(
      conn,
      "SELECT (SELECT COUNT(*) FROM payroll_items WHERE check_bank_account_id = ?1 AND check_number = ?2) + "
      "(SELECT COUNT(*) FROM bill_payments WHERE bank_account_id = ?1 AND payment_method = 'check' "
      "AND TRIM(reference_number) = ?2) + "
      "(SELECT COUNT(*) FROM journal_entries WHERE source_type = 'bank_register' AND source_id = ?1 "
      "AND description LIKE 'Check #' || ?2 || ' %')",
      bank_account_id, number));
}

}  // namespace

// --- one payment ------------------------------------------------------------------------------

Result<std::int64_t> record_payment_on_bill(db::Database& db, const BillPayment& p) {
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // along with zero and negative amounts.
  if (!(p.amount > 0)) return fail(AppError::validation("Payment amount must be positive"));
  if (p.discount_amount < 0)
    return fail(AppError::validation("An early-payment discount cannot be negative."));
  auto bill = bill_service::load_bill(db, p.bill_id);
  if (!bill) return fail(bill.error());
  if (bill->status == BillStatus::Void)
    return fail(AppError::validation("Cannot record a payment against a void bill"));
  // A discount settles the bill just as money does, so the limit applies to the sum. On a balance
  // of 100.00, paying 98.00 with a discount of 2.01 comes to 10001 cents and passes, while a
  // discount of 2.02 is refused. Comparing whole cents keeps floating-point remainders from
  // deciding the case.
  const double settled = p.amount + p.discount_amount;
  if (money::to_cents_unbounded(settled).value_or(0) >
      money::to_cents_unbounded(bill->balance_due).value_or(0) + kBillCentAllowed)
    return fail(AppError::validation(fmt::format(
        "Payment of {:.2f} plus a discount of {:.2f} settles {:.2f}, which is more than the {:.2f} "
        "still owed on this bill.",
        p.amount, p.discount_amount, settled, bill->balance_due)));
  auto conn = db.lock();
  auto tx = db::Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  // The payment row, the bill's new balance and the ledger entry are written together, and the
  // commit is reached only when all three succeeded.
  auto id = apply_bill_payment(db, p, *bill);
  if (!id) return fail(id.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return *id;
}

// Writes one payment without checking its size or the bill's status, and without a transaction, so
// callers must do the checks and open the transaction. The bill passed in is the copy loaded
// before the payment; the update below changes the stored row but not that copy, and the copy is
// what the ledger posting receives.
Result<std::int64_t> apply_bill_payment(db::Database& db, const BillPayment& p, const Bill& bill) {
  // The bill's own entry has to be in place before a payment is booked against it.
  if (auto r = bill_service::ensure_bill_entry(db, p.bill_id); !r) return fail(r.error());
  auto conn = db.lock();
  auto id_row =
      db::insert(conn,
                 "INSERT INTO bill_payments (bill_id, payment_date, amount, payment_method, "
                 "reference_number, "
                 "bank_account_id, notes, discount_amount) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                 p.bill_id, p.payment_date, p.amount, p.payment_method, p.reference_number,
                 p.bank_account_id, p.notes, p.discount_amount);
  if (!id_row) return fail(id_row.error());
  const auto id = *id_row;
  // Paid and balance both move by amount plus discount. Every expression in the SET list sees the
  // row as it was before the update, so the CASE has to subtract again instead of reading the new
  // balance. With 100.00 owed, 98.00 paid and a 2.00 discount, the balance reaches 0 and the bill
  // becomes paid; with 40.00 paid it becomes partial.
  if (auto r = db::execute(conn,
                           "UPDATE bills SET amount_paid = amount_paid + ?1, balance_due = "
                           "balance_due - ?1, status = CASE "
                           "WHEN balance_due - ?1 <= 0 THEN 'paid' WHEN amount_paid + ?1 > 0 THEN "
                           "'partial' ELSE status END, "
                           "updated_at = datetime('now') WHERE id = ?2",
                           p.amount + p.discount_amount, p.bill_id);
      !r)
    return fail(r.error());
  if (auto r = bill_postings::post_bill_payment_entry(db, bill, id, p); !r) return fail(r.error());
  return id;
}

// Answers the vendor payment a bill payment is part of, with a label for messages such as "check
// #1042" or "BP-1003". The inner join gives no row when the payment was recorded on its own, so an
// empty optional is a normal answer and an error means the read failed.
Result<std::optional<std::pair<std::int64_t, std::string>>> find_parent_vendor_payment(
    db::Database& db, std::int64_t bill_payment_id) {
  using Parent = std::optional<std::pair<std::int64_t, std::string>>;
  auto conn = db.lock();
  auto row = db::query_one(
      conn,
      "SELECT vp.id, CASE WHEN vp.check_number IS NOT NULL THEN 'check #' || vp.check_number "
      "ELSE vp.payment_number END FROM bill_payments bp JOIN vendor_payments vp "
      "ON vp.id = bp.vendor_payment_id WHERE bp.id = ?1",
      [](const db::Statement& s) -> Result<std::pair<std::int64_t, std::string>> {
        auto id = s.get_int64(0);
        auto label = s.get_text(1);
        if (!id || !label) return fail(AppError::database("Unreadable vendor payment"));
        return std::pair{*id, *label};
      },
      bill_payment_id);
  if (!row) return fail(row.error());
  return Parent(*row);
}

Result<BillPayment> load_bill_payment(db::Database& db, std::int64_t id) {
  auto conn = db.lock();
  return db::found_or(db::query_one(conn, std::string(kPaymentColumns) + " WHERE bp.id = ?1",
                                    models::map_row<models::BillPayment>, id),
                      AppError::not_found(fmt::format("Bill payment {} not found", id)));
}

// Deletes a payment that was recorded on its own, together with its ledger entry. Voided payments
// and parts of a vendor payment are turned away first, and so is a payment dated in a closed
// period, so nothing has been written when a refusal comes back.
Status remove_bill_payment(db::Database& db, std::int64_t payment_id) {
  auto p = load_bill_payment(db, payment_id);
  if (!p) return fail(p.error());
  if (p->voided || p->voids_payment_id)
    return fail(AppError::validation(
        "This check was voided, and a voided check stays on record so its number isn't used again."));
  auto parent = find_parent_vendor_payment(db, payment_id);
  if (!parent) return fail(parent.error());
  // The journal entry belongs to the whole vendor payment, so removing one part would leave the
  // entry larger than the bills it covers.
  if (*parent)
    return fail(AppError::validation(fmt::format(
        "This is part of {}, which paid more than one bill. Remove it from Pay Bills instead.",
        unicode::echoed((*parent)->second))));
  if (auto r = ledger_service::ensure_period_open(db, p->payment_date, "deleting a payment"); !r) return r;
  auto conn = db.lock();
  auto tx = db::Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  if (auto r = ledger_service::remove(db, "bill_payment", payment_id); !r) return r;
  if (auto r = exec_id(db, "DELETE FROM bill_payments WHERE id = ?1", payment_id); !r) return r;
  // This has to follow the delete, because the totals are summed from the rows that remain.
  if (auto r = refresh_bill_payment_status(db, p->bill_id); !r) return r;
  return tx->commit();
}

// Returns voided payments and voiding rows along with the live ones, newest first. Callers that
// want only live payments must filter, as the bill void does.
Result<std::vector<BillPayment>> list_bill_payments_for_bill(db::Database& db, std::int64_t bill_id) {
  auto conn = db.lock();
  return db::query_all(conn,
                       std::string(kPaymentColumns) +
                           " WHERE bp.bill_id = ?1 ORDER BY bp.payment_date DESC, bp.id DESC",
                       models::map_row<models::BillPayment>, bill_id);
}

// Recomputes a bill's paid amount, balance and status from its payments and applied credits
// instead of adjusting the stored figures, so running it twice gives the same result. A bill of
// 500.00 with 190.00 paid, 10.00 discount and 100.00 of credits gets 200.00 paid, 200.00 still due
// and the status partial.
Status refresh_bill_payment_status(db::Database& db, std::int64_t bill_id) {
  auto bill = bill_service::load_bill(db, bill_id);
  if (!bill) return fail(bill.error());
  auto payments = list_bill_payments_for_bill(db, bill_id);
  if (!payments) return fail(payments.error());
  double paid = 0;
  // No row is filtered out, so a voided payment and the row voiding it cancel only if the voiding
  // row carries the opposite amounts.
  for (const auto& p : *payments) paid += p.amount + p.discount_amount;
  auto conn = db.lock();
  auto credits_row = db::query_one(
      conn, "SELECT COALESCE(SUM(amount), 0) FROM vendor_credit_applications WHERE bill_id = ?1",
      [](const db::Statement& s) { return s.get_real(0); }, bill_id);
  auto credits = db::one_row(std::move(credits_row));
  if (!credits) return fail(credits.error());
  const double amount_paid = money::round_cents(paid);
  // Credits lower the balance but are not part of amount_paid, so total minus amount_paid isn't
  // the balance once a credit has been applied.
  const double balance = money::round_cents(bill->total - paid - *credits);
  // One cent left over still counts as settled: a 100.00 bill with 99.99 paid is paid, and with
  // 99.98 paid it is partial. A bill with a total of zero comes out as paid without any payment.
  const bool settled = money::to_cents_unbounded(balance).value_or(0) <= kBillCentAllowed;
  const bool begun = money::to_cents_unbounded(*credits).value_or(0) > kBillCentAllowed ||
                     money::to_cents_unbounded(amount_paid).value_or(0) > kBillCentAllowed;
  // Void is tested first so that a recount never brings a voided bill back to life. Settled comes
  // before begun because a fully paid bill meets both tests.
  std::string_view status = bill->status == BillStatus::Void ? "void"
                            : settled                        ? "paid"
                            : begun                          ? "partial"
                                                             : "unpaid";
  return db::execute(conn,
                     "UPDATE bills SET amount_paid = ?1, balance_due = ?2, status = ?3, updated_at "
                     "= datetime('now') "
                     "WHERE id = ?4",
                     amount_paid, balance, status, bill_id);
}

// --- voiding ----------------------------------------------------------------------------------

Status run_bill_void(db::Database& db, std::int64_t bill_id) {
  // Loads the bill that the void works from; its number, journal entry and purchase order are read
  // from this copy throughout.
  auto bill = bill_service::load_bill(db, bill_id);
  if (!bill) return fail(bill.error());
  // Voiding a void bill succeeds and changes nothing, so a repeated request can't refund the
  // payments twice.
  if (bill->status == BillStatus::Void) return {};
  auto conn = db.lock();
  auto tx = db::Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  if (auto r = apply_bill_void(db, *bill); !r) return r;
  return tx->commit();
}

// --- Pay Bills --------------------------------------------------------------------------------

namespace {

// The bills to pay, checked (a date, bookable amounts, each bill once, open, in the home
// currency, no more than it owes) and grouped by vendor name and vendor, in that order; a vendor
// who would get only discounts is refused.
Result<std::vector<Group>> pay_bill_groups(db::Database& db, const models::PayBills& req) {
  const std::string home = currency_service::get_home_currency_code(db);
  std::vector<Group> groups;
  std::set<std::int64_t> accepted;
  for (const auto& item : req.bills) {
    // Rounding comes before every check, so an amount of 0.004 counts as zero and the figures
    // compared are the ones that will be stored.
    const double amount = money::round_cents(item.amount);
    const double discount = money::round_cents(item.discount);
    if (!std::isfinite(amount) || !std::isfinite(discount) || !money::is_bookable(amount) ||
        !money::is_bookable(discount))
      return fail(AppError::validation("A payment or discount must be a number no larger than 999,999,999,999.99"));
    if (amount < 0 || discount < 0) return fail(AppError::validation("A payment or discount can't be negative"));
    // Rows left at zero are passed over before the duplicate test, so an untouched row neither
    // joins a payment nor clashes with a filled row for the same bill.
    if (money::is_zero(amount) && money::is_zero(discount)) continue;
    // The balance test below looks at one row at a time against the stored balance. Two rows of
    // 60.00 on a bill owing 100.00 would each pass it, so a repeated bill has to be refused here.
    if (!accepted.insert(item.bill_id).second) return fail(AppError::validation("The same bill is listed twice"));
    auto bill = bill_service::load_bill(db, item.bill_id);
    if (!bill) return fail(AppError::validation(fmt::format("Bill {} no longer exists", item.bill_id)));
    if (bill->status == BillStatus::Void)
      return fail(AppError::validation(fmt::format("Bill {} is void", unicode::echoed(bill->bill_number))));
    if (!currency_service::is_home_currency(bill->currency_code, home))
      return fail(AppError::validation(fmt::format(
          "Bill {} is in {}. Pay it from the bill, so the exchange difference posts.",
          unicode::echoed(bill->bill_number), unicode::echoed(bill->currency_code))));
    if (money::exceeds(amount + discount, bill->balance_due))
      return fail(AppError::validation(fmt::format("{:.2f} is more than the {:.2f} still owed on bill {}",
                                                   amount + discount, bill->balance_due, unicode::echoed(bill->bill_number))));
    const std::string name = bill->vendor_name.value_or("");
    // Vendors are matched by id as well as name, so two vendors who share a name still get
    // separate payments.
    auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) {
      return x.vendor_id == bill->vendor_id && x.vendor_name == name;
    });
    if (g == groups.end()) {
      groups.push_back(Group{name, bill->vendor_id, {}});
      g = groups.end() - 1;
    }
    // The bill is moved away here, so everything needed from it, such as the name and the checks
    // above, has to come earlier.
    g->entries.push_back(GroupEntry{std::move(*bill), amount, discount});
  }
  // Reached with no groups when every row in the request was zero.
  if (groups.empty()) return fail(AppError::validation("Choose at least one bill to pay"));
  // The order decides which vendor gets which check number: names run in byte order, with the id
  // separating equal names. Bills within a group keep the order of the request.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    return std::tie(a.vendor_name, a.vendor_id) < std::tie(b.vendor_name, b.vendor_id);
  });
  for (const auto& g : groups) {
    double paid = 0;
    for (const auto& e : g.entries) paid += e.amount;
    // The test is on the vendor's total, so a bill settled wholly by discount is accepted when
    // another bill of the same vendor is being paid.
    if (money::is_zero(paid))
      return fail(AppError::validation(fmt::format(
          "Nothing would be paid to {} — only discounts. Enter what's being paid.", unicode::echoed(g.vendor_name))));
  }
  return groups;
}

// The check numbers of a run: the next one to write and the width the first was written in.
struct PayBillsChecks {
  std::optional<std::uint64_t> next;
  std::size_t width = 0;
};

// Reads the starting check number. Without one, or when the method isn't check, next stays empty
// and the payments go without check numbers.
Result<PayBillsChecks> pay_bills_first_check(const models::PayBills& req, bool by_check) {
  PayBillsChecks run;
  if (!by_check || !req.first_check_number) return run;
  const std::string first(unicode::trim_white_space(*req.first_check_number));
  if (first.empty()) return run;
  // Twelve digits at most fit easily in 64 bits, so the conversion below can't overflow, and the
  // digit test keeps it from meeting a sign or a letter.
  if (first.size() > 12 ||
      !std::all_of(first.begin(), first.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return fail(AppError::validation("Enter the number printed on the first check (digits only)."));
  run.next = std::stoull(first);
  // The width is kept because the conversion drops leading zeros: "0099" becomes 99 with width 4,
  // which is written as "0099" again and followed by "0100".
  run.width = first.size();
  return run;
}

// What every payment of one Pay Bills run shares.
struct PayBillsRun {
  const models::PayBills& req;
  std::string method;
  std::int64_t payable = 0;
  std::int64_t paying = 0;
  std::optional<std::string> memo;
};

// The check number the group's payment takes, refused when the account has written it already.
Result<std::optional<std::string>> pay_bills_next_check(db::Database& db, const PayBillsRun& run,
                                                        PayBillsChecks& checks) {
  if (!checks.next) return std::optional<std::string>{};
  // Zeros pad the number to the first one's width, which is a minimum: after "9999" comes "10000".
  std::string check = fmt::format("{:0>{}}", *checks.next, checks.width);
  ++*checks.next;
  // The search is by account, so without a chosen bank account the number is taken as entered and
  // not looked up.
  if (run.req.bank_account_id) {
    auto uses = check_number_uses(db, *run.req.bank_account_id, check);
    if (!uses) return fail(uses.error());
    if (*uses > 0)
      return fail(AppError::validation(fmt::format(
          "Check #{} has already been written on this account. Start from a different number.",
          check)));
  }
  return std::optional<std::string>(std::move(check));
}

// One vendor's payment: its row, its entry and a payment row on each of its bills, whose
// statuses are brought up to date. Answers the payment's id.
Result<std::int64_t> write_pay_bills_payment(db::Database& db, db::Connection& conn,
                                             const PayBillsRun& run, const Group& g,
                                             const std::optional<std::string>& check) {
  const auto& req = run.req;
  // The digits after "BP-" are compared as numbers because as text "BP-9999" would sort above
  // "BP-10000". Payments written earlier in the same transaction are seen too, so consecutive
  // vendors get consecutive numbers. The first one ever is BP-1000.
  auto max = db::one_row(
      db::query_one(conn,
                    "SELECT MAX(CAST(SUBSTR(payment_number, 4) AS INTEGER)) FROM vendor_payments "
                    "WHERE payment_number LIKE 'BP-%'",
                    [](const db::Statement& s) { return s.get_opt_int64(0); }));
  if (!max) return fail(max.error());
  const std::string number = fmt::format("BP-{}", *max ? **max + 1 : 1000);
  double paid = 0, discounts = 0;
  for (const auto& e : g.entries) {
    paid += e.amount;
    discounts += e.discount;
  }
  paid = money::round_cents(paid);
  discounts = money::round_cents(discounts);
  const std::string bills = join_numbers(g);
  const std::string description =
      check ? fmt::format("Check #{} — {}: {}", *check, g.vendor_name, bills)
            : fmt::format("{} — {}: {}", number, g.vendor_name, bills);
  // The payment first, so that its entry is posted whole, carrying the payment and vendor.
  auto payment_id =
      db::insert(conn,
                 "INSERT INTO vendor_payments (payment_number, vendor_id, payment_date, amount, "
                 "discount_total, payment_method, check_number, bank_account_id, memo) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                 number, g.vendor_id, req.payment_date, paid, discounts, run.method, check,
                 req.bank_account_id, run.memo);
  if (!payment_id) return fail(payment_id.error());
  // One entry books the vendor's whole payment: the two account ids say which accounts it moves
  // between, and the discounts have their own total and description.
  auto entry = bill_postings::post_vendor_payment_entry(
      db, *payment_id, g.vendor_id, req.payment_date, description, run.payable, run.paying, paid,
      discounts, fmt::format("Early-payment discounts — {}: {}", g.vendor_name, bills));
  if (!entry) return fail(entry.error());
  // The entry needed the payment's id and the payment needs the entry's id, so the link back is
  // filled in by a second statement.
  if (auto r = db::execute(conn, "UPDATE vendor_payments SET journal_entry_id = ?1 WHERE id = ?2",
                           *entry, *payment_id);
      !r)
    return fail(r.error());
  for (const auto& e : g.entries) {
    // Each part repeats the shared journal entry and names its vendor payment, which is how
    // find_parent_vendor_payment recognises it. The check number goes into reference_number, where
    // check_number_uses looks for it in later runs.
    if (auto r = db::execute(
            conn,
            "INSERT INTO bill_payments (bill_id, payment_date, amount, payment_method, "
            "reference_number, bank_account_id, notes, discount_amount, journal_entry_id, "
            "vendor_payment_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
            *e.bill.id, req.payment_date, e.amount, run.method, check, req.bank_account_id,
            fmt::format("Part of {}", number), e.discount, *entry, *payment_id);
        !r)
      return fail(r.error());
  }
  // The recount reads the payment rows just inserted, so it comes after them. Unlike a single
  // payment, the run doesn't adjust balances itself.
  for (const auto& e : g.entries)
    if (auto r = refresh_bill_payment_status(db, *e.bill.id); !r) return fail(r.error());
  return *payment_id;
}

}  // namespace

// Runs Pay Bills: the request is checked and grouped, the accounts are resolved, and then one
// payment per vendor is written in a single transaction. A refusal for any vendor, such as a used
// check number, means that none of the run's payments is committed.
Result<std::vector<models::VendorPayment>> process_pay_bills(db::Database& db,
                                                             const models::PayBills& req) {
  // A request that names no method is treated as paid by check.
  PayBillsRun run{req, req.payment_method.value_or("check"), 0, 0, std::nullopt};
  const bool by_check = run.method == "check";
  if (req.bills.empty()) return fail(AppError::validation("Choose at least one bill to pay"));
  auto groups = pay_bill_groups(db, req);
  if (!groups) return fail(groups.error());
  auto checks = pay_bills_first_check(req, by_check);
  if (!checks) return fail(checks.error());
  // Money leaves the ledger account of the chosen bank account, or the account with the checking
  // role when none was chosen.
  auto paying = req.bank_account_id ? bank_account_service::resolve_bank_ledger_account(db, *req.bank_account_id)
                                    : account_service::find_role_account_id(db, "checking");
  if (!paying) return fail(paying.error());
  auto payable = account_service::find_role_account_id(db, "accounts_payable");
  if (!payable) return fail(payable.error());
  run.paying = *paying;
  run.payable = *payable;
  // A memo of nothing but white space is stored as no memo.
  if (req.memo) {
    const std::string trimmed(unicode::trim_white_space(*req.memo));
    if (!trimmed.empty()) run.memo = trimmed;
  }

  std::vector<std::int64_t> ids;
  {
    auto conn = db.lock();
    auto tx = db::Transaction::begin(conn);
    if (!tx) return fail(tx.error());
    for (const auto& g : *groups) {
      auto check = pay_bills_next_check(db, run, *checks);
      if (!check) return fail(check.error());
      auto id = write_pay_bills_payment(db, conn, run, g, *check);
      if (!id) return fail(id.error());
      ids.push_back(*id);
    }
    if (auto r = tx->commit(); !r) return fail(r.error());
  }
  // The payments are read back after the commit so that the answer carries their stored fields and
  // their bill lines.
  std::vector<models::VendorPayment> out;
  for (const auto id : ids) {
    auto p = load_vendor_payment(db, id);
    if (!p) return fail(p.error());
    out.push_back(std::move(*p));
  }
  return out;
}

// Deletes a whole vendor payment with its parts and its entry, then reopens its bills. The
// refusals all come before the transaction: a voided payment, one cleared in a finalized
// reconciliation, one with a bill voided since, or one dated in a closed period.
Status remove_vendor_payment(db::Database& db, std::int64_t id) {
  auto p = load_vendor_payment(db, id);
  if (!p) return fail(p.error());
  const std::string label = p->check_number ? fmt::format("Check #{}", *p->check_number) : p->payment_number;
  if (p->voided_at)
    return fail(AppError::validation(fmt::format("{} was voided, and a voided check stays on record.", label)));
  if (p->journal_entry_id) {
    auto reconciled = ledger_service::count_finalized_reconciled_lines(db, *p->journal_entry_id);
    if (reconciled && *reconciled > 0)
      return fail(AppError::validation(fmt::format(
          "{} has cleared the bank in a finalized reconciliation, so it can't be removed.", label)));
  }
  {
    auto conn = db.lock();
    auto voided = db::query_one(
        conn,
        "SELECT b.bill_number FROM bill_payments p JOIN bills b ON b.id = p.bill_id "
        "WHERE p.vendor_payment_id = ?1 AND b.status = 'void' LIMIT 1",
        [](const db::Statement& s) { return s.get_text(0); }, id);
    if (!voided) return fail(voided.error());
    // Voiding that bill posted a refund for its share of this payment. Removing the payment as
    // well would leave the refund standing with no payment behind it.
    if (*voided)
      return fail(AppError::validation(fmt::format(
          "Bill {} was voided after {} paid it, and the void refunded that part. The payment can't "
          "be removed now.",
          unicode::echoed(**voided), label)));
  }
  if (auto r = ledger_service::ensure_period_open(db, p->payment_date, "removing a bill payment"); !r) return r;
  auto conn = db.lock();
  auto tx = db::Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  // The parts and the payment both refer to the journal entry, so the parts are deleted and the
  // payment's link is cleared before the entry itself goes.
  if (auto r = exec_id(db, "DELETE FROM bill_payments WHERE vendor_payment_id = ?1", id); !r) return r;
  if (auto r = exec_id(db, "UPDATE vendor_payments SET journal_entry_id = NULL WHERE id = ?1", id); !r) return r;
  if (auto r = ledger_service::remove(db, "vendor_payment", id); !r) return r;
  if (auto r = exec_id(db, "DELETE FROM vendor_payments WHERE id = ?1", id); !r) return r;
  // The lines were loaded before the delete and are now the only record of which bills were paid.
  // The recount runs after the parts are gone, so each balance goes back up.
  for (const auto& l : p->lines)
    if (auto r = refresh_bill_payment_status(db, l.bill_id); !r) return r;
  return tx->commit();
}

// --- reading ----------------------------------------------------------------------------------

Status mark_vendor_payments_printed(db::Database& db, const std::vector<std::int64_t>& ids) {
  auto c = db.lock();
  auto tx = db::Transaction::begin(c);
  if (!tx) return fail(tx.error());
  for (const auto id : ids) {
    // Printing again overwrites the earlier time, and an id that matches no payment updates
    // nothing and isn't an error.
    if (auto r = db::execute(
            c, "UPDATE vendor_payments SET printed_at = datetime('now') WHERE id = ?1", id);
        !r)
      return fail(r.error());
  }
  return tx->commit();
}

Result<models::VendorPayment> load_vendor_payment(db::Database& db, std::int64_t id) {
  models::VendorPayment payment;
  {
    auto conn = db.lock();
    auto row = db::query_one(conn, models::kVendorPaymentById, models::map_row<models::VendorPayment>, id);
    if (!row || !*row) return fail(AppError::not_found(fmt::format("Bill payment {} not found", id)));
    payment = std::move(**row);
  }
  auto lines = load_lines(db, id);
  if (!lines) return fail(lines.error());
  payment.lines = std::move(*lines);
  return payment;
}

// Lists payments newest first with their lines, for one vendor or, when no vendor is given, for
// all. The lines of the whole list come from one further statement, so the number of queries
// doesn't grow with the number of payments.
Result<std::vector<models::VendorPayment>> list_vendor_payment_rows(db::Database& db,
                                                                    std::optional<std::int64_t> vendor_id,
                                                                    std::int64_t limit) {
  std::vector<models::VendorPayment> payments;
  {
    auto conn = db.lock();
    // A limit below 1 is raised to 1, because SQLite takes a negative LIMIT to mean no limit at
    // all.
    auto rows =
        db::query_all(conn,
                      std::string(models::kVendorPaymentSelect) +
                          " WHERE (?1 IS NULL OR vp.vendor_id = ?1) ORDER BY vp.payment_date DESC, "
                          "vp.id DESC LIMIT ?2",
                      models::map_row<models::VendorPayment>, vendor_id, std::max<std::int64_t>(limit, 1));
    if (!rows) return fail(rows.error());
    payments = std::move(*rows);
  }
  std::vector<std::int64_t> ids;
  ids.reserve(payments.size());
  for (const auto& p : payments) ids.push_back(p.id);
  auto lines = lines_of_vendor_payments(db, ids);
  if (!lines) return fail(lines.error());
  for (auto& p : payments) p.lines = std::move((*lines)[p.id]);
  return payments;
}

// Lists the open bills that owe more than half a cent, earliest due first, each with the discount
// on offer today. Bills in another currency are listed too but marked, because a Pay Bills run
// refuses them.
Result<std::vector<models::PayableBill>> list_bills_to_pay(db::Database& db,
                                                           std::optional<std::int64_t> vendor_id) {
  const std::string home = currency_service::get_home_currency_code(db);
  const std::string today = clock::today_text();
  // Carries the currency and discount terms beside the bill from the query to the loop below, so
  // the offers are worked out after the lock is released.
  struct Row {
    models::PayableBill bill;
    std::string currency;
    bill_service::DiscountTerms terms;
  };
  std::vector<Row> rows;
  {
    // The bill and its vendor's terms in one read: the offer of each row is figured from them as
    // compute_bill_discount_offer figures it, without reading every bill and vendor again.
    auto conn = db.lock();
    auto mapped = db::query_all(
        conn,
        "SELECT b.id, b.bill_number, b.vendor_id, COALESCE(v.company_name, ''), b.bill_date, "
        "b.due_date, b.total, b.balance_due, COALESCE(b.currency_code, ''), b.subtotal, b.status, "
        "v.discount_percent, v.discount_days FROM bills b JOIN vendors v ON v.id = b.vendor_id "
        "WHERE b.status NOT IN ('paid', 'void', 'draft') AND b.balance_due > " VELQUORN_SQL_HALF_CENT
        " "
        "AND (?1 IS NULL OR b.vendor_id = ?1) ORDER BY b.due_date, v.company_name, b.id",
        [](const db::Statement& s) -> Result<Row> {
          using namespace models::rows;
          Row r;
          VQ_READ(r.bill.id, int64(s, 0));
          VQ_READ(r.bill.bill_number, text(s, 1));
          VQ_READ(r.bill.vendor_id, int64(s, 2));
          VQ_READ(r.bill.vendor_name, text(s, 3));
          VQ_READ(r.bill.bill_date, text(s, 4));
          VQ_READ(r.bill.due_date, text(s, 5));
          VQ_READ(r.bill.total, amount(s, 6));
          VQ_READ(r.bill.balance_due, amount(s, 7));
          VQ_READ(r.currency, text(s, 8));
          VQ_READ(r.terms.subtotal, amount(s, 9));
          // The status is read leniently: a value that can't be read as text is parsed as an empty
          // string instead of failing the whole list.
          r.terms.status = models::parse_bill_status(lenient(text(s, 10), std::string()));
          VQ_READ(r.terms.discount_percent, opt_amount(s, 11));
          VQ_READ(r.terms.discount_days, opt_int32(s, 12));
          r.terms.bill_date = r.bill.bill_date;
          r.terms.balance_due = r.bill.balance_due;
          return r;
        },
        vendor_id);
    if (!mapped) return fail(mapped.error());
    rows = std::move(*mapped);
  }
  std::vector<models::PayableBill> out;
  out.reserve(rows.size());
  for (auto& r : rows) {
    // A foreign bill gets its currency code instead of a discount offer, and a caller can tell
    // from that field that it has to be paid from the bill itself.
    if (!currency_service::is_home_currency(r.currency, home)) {
      r.bill.foreign_currency = r.currency;
    } else {
      auto offer = bill_service::discount_offer_for(r.terms, today);
      if (!offer) return fail(offer.error());
      r.bill.discount = *offer;
    }
    out.push_back(std::move(r.bill));
  }
  return out;
}

// --- the page's changes, audited ----------------------------------------------------------------

namespace {
using audit_service::AuditRow;
// JSON has no way to write NaN or infinity, so such a value is recorded as null.
json finite_or_null(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }
}  // namespace

// Tests the figures alone, without the database, so bad input is refused before an audited write
// begins. The comparison with the balance comes later, in record_payment_on_bill, which has the
// bill at hand.
Status check_bill_payment(const BillPayment& p) {
  if (!(p.amount > 0))
    return fail(AppError::validation("Payment amount must be greater than zero"));
  if (auto r = money::check_amount(p.amount, "Payment amount"); !r) return fail(r.error());
  if (auto r = money::check_amount(p.discount_amount, "Discount"); !r) return fail(r.error());
  return {};
}

Result<std::int64_t> record_bill_payment(db::Database& db, const BillPayment& p) {
  if (auto r = check_bill_payment(p); !r) return fail(r.error());
  return audit_service::write_audited(
      db, [&] { return record_payment_on_bill(db, p); },
      [&](std::int64_t id) {
        json values = json::object();
        values["amount"] = finite_or_null(p.amount);
        values["bill_id"] = p.bill_id;
        return AuditRow{"bill_payments", id, "INSERT", std::nullopt, values.dump()};
      });
}

Status delete_bill_payment(db::Database& db, std::int64_t payment_id) {
  std::optional<std::string> before;
  // The audit row needs the payment as it was, and after the delete it can't be read any more. If
  // this read fails, before stays empty and the removal, which loads the payment again, reports
  // the error.
  if (auto stored = load_bill_payment(db, payment_id)) before = json(*stored).dump();
  return audit_service::write_audited(
      db, [&] { return remove_bill_payment(db, payment_id); },
      [&] { return AuditRow{"bill_payments", payment_id, "DELETE", before, std::nullopt}; });
}

Status void_bill(db::Database& db, std::int64_t id) {
  // The bill is read before the void so that the audit row can tell the earlier state: a bill with
  // 250.00 paid is logged as 250.00 refunded, and one that was already void as 0.
  auto stored = bill_service::load_bill(db, id);
  const bool already_void = stored && stored->status == BillStatus::Void;
  return audit_service::write_audited(
      db, [&] { return run_bill_void(db, id); },
      [&] {
        json old_values = json::object();
        old_values["bill_number"] = stored ? stored->bill_number : std::string();
        json new_values = json::object();
        new_values["action"] = "void";
        new_values["refunded"] = finite_or_null(stored && !already_void ? stored->amount_paid : 0.0);
        return AuditRow{"bills", id, "UPDATE", old_values.dump(), new_values.dump()};
      });
}

Result<std::vector<models::VendorPayment>> pay_bills(db::Database& db,
                                                     const models::PayBills& request) {
  // A failed audit insert never fails the payments.
  return audit_service::write_audited(
      db, [&] { return process_pay_bills(db, request); },
      [](const std::vector<models::VendorPayment>& paid) {
        // One audit row is written per vendor payment, not per bill, each under the payment's own
        // id.
        std::vector<AuditRow> rows;
        rows.reserve(paid.size());
        for (const auto& p : paid) rows.push_back({"vendor_payments", p.id, "INSERT", std::nullopt, json(p).dump()});
        return rows;
      });
}

Status delete_vendor_payment(db::Database& db, std::int64_t id) {
  // Kept from before the removal for the same reason as in delete_bill_payment: the row and its
  // lines are gone by the time the audit row is built.
  std::optional<std::string> before;
  if (auto stored = load_vendor_payment(db, id)) before = json(*stored).dump();
  return audit_service::write_audited(
      db, [&] { return remove_vendor_payment(db, id); },
      [&] { return AuditRow{"vendor_payments", id, "DELETE", before, std::nullopt}; });
}

}  // namespace velquorn::vendor_payment_service
