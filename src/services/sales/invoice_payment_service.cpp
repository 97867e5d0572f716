#include "services/sales/invoice_payment_service.h"
#include "common/text_cut.h"

#include <cmath>

#include <fmt/format.h>

#include "common/json.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/ledger/ledger_service.h"
#include "services/sales/invoice_postings.h"
#include "services/sales/invoice_service.h"
#include "services/security/audit_service.h"

namespace velquorn::invoice_payment_service {

namespace {
// A payment may run one cent over the balance due (the customer's own rounding), never more; by
// the same cent a balance counts as settled and a payment or credit as made.
constexpr std::int64_t kCentAllowed = 1;

// Why a stand-alone removal may not take the payment: another screen undoes it, or its date is
// closed. Nothing is written.
Status payment_deletion_refusal(db::Database& db, const Payment& p) {
  if (p.returns_payment_id)
    return fail(AppError::validation(
        "This records a returned check. Undo the return from the payment it took back."));
  if (p.returned)
    return fail(AppError::validation(
        "This check was returned by the bank. Undo the return first if the payment itself was "
        "entered wrong."));
  {
    auto c = db.lock();
    auto receipt = db::query_one(
        c,
        "SELECT rp.id, rp.receipt_number FROM payments p JOIN received_payments rp ON rp.id = "
        "p.received_payment_id WHERE p.id = ?1",
        [](const db::Statement& st) { return st.get_text(1); }, *p.id);
    if (!receipt) return fail(receipt.error());
    if (*receipt)
      return fail(AppError::validation(fmt::format(
          "This is part of payment {0}, which paid more than one invoice. Remove {0} from "
          "Receive Payment instead.",
          unicode::echoed(**receipt))));
    if (p.deposit_id) {
      auto number = db::query_one(c, "SELECT deposit_number FROM deposits WHERE id = ?1",
                                  [](const db::Statement& st) { return st.get_text(0); },
                                  *p.deposit_id);
      const std::string named = number && *number ? **number : std::string("a deposit");
      return fail(AppError::validation(fmt::format(
          "This payment was taken to the bank in deposit {}. Delete that deposit first, then "
          "remove the payment.",
          unicode::echoed(named))));
    }
  }
  return ledger_service::ensure_period_open(db, p.payment_date, "deleting a payment");
}

}  // namespace

Result<Payment> load_invoice_payment(db::Database& db, std::int64_t id) {
  static const std::string kById = std::string(models::kPaymentSelect) + " WHERE p.id = ?1";
  auto c = db.lock();
  return db::found_or(db::query_one(c, kById, models::map_row<models::Payment>, id),
                      AppError::not_found(fmt::format("Payment {} not found", id)));
}

Result<Payment> record_invoice_payment(db::Database& db, Payment p) {
  std::int64_t id = 0;
  // The invoice is read and checked inside the transaction that records the payment: two
  // payments cannot both pass against one balance, and a refusal takes back whatever the
  // reading stored (a status gone overdue) with the rest.
  auto r = db::in_transaction(db, [&](db::Connection&) -> Status {
    auto inv = invoice_service::load_invoice(db, p.invoice_id);
    if (!inv) return fail(inv.error());
    if (!(p.amount > 0)) return fail(AppError::validation("Payment amount must be positive"));
    // Amounts enter the books bounded, and one that is not is refused as such before it is
    // compared (or written out in a refusal).
    if (auto checked = money::check_amount(p.amount, "Payment amount"); !checked)
      return fail(checked.error());
    if (inv->status == models::InvoiceStatus::Void)
      return fail(AppError::validation("Cannot record a payment against a void invoice"));
    if (money::to_cents_unbounded(p.amount).value_or(0) >
        money::to_cents_unbounded(inv->balance_due).value_or(0) + kCentAllowed)
      return fail(AppError::validation(fmt::format(
          "Payment amount {:.2f} exceeds balance due {:.2f}", p.amount, inv->balance_due)));
    // A date must be a real book date before it is compared.
    if (auto checked = ledger_service::check_book_date(p.payment_date, "Payment date"); !checked)
      return fail(checked.error());
    auto posted = invoice_postings::post_invoice_payment(db, *inv, p);
    if (!posted) return fail(posted.error());
    id = *posted;
    return {};
  });
  if (!r) return fail(r.error());
  p.id = id;
  return p;
}

Status check_payment(const Payment& p) {
  if (!(p.amount > 0))
    return fail(AppError::validation("Payment amount must be greater than zero"));
  return {};
}

Result<Payment> record_payment(db::Database& db, Payment p) {
  if (auto r = check_payment(p); !r) return fail(r.error());
  // A failed audit insert never fails the payment.
  return audit_service::write_audited(
      db, [&] { return record_invoice_payment(db, std::move(p)); },
      [](const Payment& recorded) -> std::optional<audit_service::AuditRow> {
        if (!recorded.id) return std::nullopt;
        json values = json::object();
        values["amount"] = std::isfinite(recorded.amount) ? json(recorded.amount) : json(nullptr);
        values["invoice_id"] = recorded.invoice_id;
        return audit_service::AuditRow{"payments", *recorded.id, "INSERT", std::nullopt, values.dump()};
      });
}

Result<models::Invoice> refresh_invoice_balance(db::Database& db, std::int64_t invoice_id) {
  using S = models::InvoiceStatus;
  auto inv = invoice_service::load_invoice(db, invoice_id);
  if (!inv) return fail(inv.error());
  auto payments = query_invoice_payments(db, invoice_id);
  if (!payments) return fail(payments.error());
  double paid = 0;
  for (const auto& p : *payments) paid += p.amount;
  paid = money::round_cents(paid);
  double credits = 0;
  {
    auto c = db.lock();
    auto sum = db::one_row(db::query_one(
        c, "SELECT COALESCE(SUM(amount), 0) FROM customer_credit_applications WHERE invoice_id = ?1",
        [](const db::Statement& st) { return st.get_real(0); }, invoice_id));
    if (!sum) return fail(sum.error());
    credits = money::round_cents(*sum);
  }
  inv->balance_due = money::round_cents(inv->total - paid - credits);
  inv->amount_paid = paid;
  if (inv->status != S::Draft && inv->status != S::Void) {
    if (money::to_cents_unbounded(inv->balance_due).value_or(0) <= kCentAllowed)
      inv->status = S::Paid;
    else if (money::to_cents_unbounded(paid).value_or(0) > kCentAllowed ||
             money::to_cents_unbounded(credits).value_or(0) > kCentAllowed)
      inv->status = S::Partial;
    else if (inv->status == S::Partial || inv->status == S::Paid)
      inv->status = S::Sent;
  }
  if (auto r = write_invoice_amounts(db, *inv); !r) return fail(r.error());
  return inv;
}

Status write_invoice_amounts(db::Database& db, const models::Invoice& inv) {
  if (!inv.id) return fail(AppError::validation("Invoice ID required"));
  auto c = db.lock();
  return db::execute(c, "UPDATE invoices SET amount_paid = ?1, balance_due = ?2, status = ?3, "
      "paid_at = CASE WHEN ?3 = 'paid' THEN datetime('now') ELSE paid_at END, "
      "updated_at = datetime('now') WHERE id = ?4", inv.amount_paid, inv.balance_due, models::as_str(inv.status), *inv.id);
}

Result<std::vector<Payment>> query_invoice_payments(db::Database& db, std::int64_t invoice_id) {
  static const std::string kList = std::string(models::kPaymentSelect) +
                                   " WHERE p.invoice_id = ?1 ORDER BY p.payment_date DESC, p.id DESC";
  auto c = db.lock();
  return db::query_all(c, kList, models::map_row<models::Payment>, invoice_id);
}

Result<std::vector<models::CustomerPaymentSummary>> query_customer_payments(db::Database& db,
                                                                            std::int64_t customer_id) {
  auto c = db.lock();
  return db::query_all(
      c,
      "SELECT p.id, p.invoice_id, i.invoice_number, p.payment_date, p.amount, p.payment_method, "
      "p.reference_number, p.voided_at FROM payments p JOIN invoices i ON i.id = p.invoice_id "
      "WHERE i.customer_id = ?1 ORDER BY p.payment_date DESC, p.id DESC",
      models::map_row<models::CustomerPaymentSummary>, customer_id);
}

Status delete_invoice_payment(db::Database& db, std::int64_t payment_id) {
  // The guards read what the removal undoes: they share its lock hold and its transaction, so no
  // deposit, received payment or period close of another user can come between them. Inside a
  // caller's transaction (a host's write) this is a savepoint of it.
  std::optional<std::string> snapshot;
  return audit_service::write_audited(
      db,
      [&]() -> Status {
        auto p = load_invoice_payment(db, payment_id);
        if (!p) return fail(p.error());
        if (auto refused = payment_deletion_refusal(db, *p); !refused) return refused;
        snapshot = json(*p).dump();
        if (auto r = ledger_service::remove(db, "payment", payment_id); !r) return r;
        {
          auto c = db.lock();
          if (auto r = db::execute(c, "DELETE FROM payments WHERE id = ?1", payment_id); !r) return r;
        }
        if (auto r = refresh_invoice_balance(db, p->invoice_id); !r) return fail(r.error());
        return {};
      },
      [&] { return audit_service::AuditRow{"payments", payment_id, "DELETE", snapshot, std::nullopt}; });
}

Status set_payment_link_status(db::Database& db, std::int64_t link_id, std::string_view status) {
  auto c = db.lock();
  return db::execute(c, "UPDATE invoice_payment_links SET status = ?1 WHERE id = ?2", status, link_id);
}

}  // namespace velquorn::invoice_payment_service
