/*
 * Turns a bounced customer check into bookkeeping, and takes that bookkeeping back out again.
 * process_returned_check first builds a Plan from the source payment, which is where refusals
 * about its state happen. It then posts a journal entry, writes negative payment rows that carry
 * the entry's id, and may bill the customer a fee. reverse_returned_check finds those rows through
 * returns_payment_id, deletes them, clears the bounce marks and removes the entry by its source
 * type and id. In both directions the invoice balances are refreshed only after the payment rows
 * have changed.
 */
#include "services/sales/returned_check_service.h"
#include "common/text_cut.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/sales/customer.h"
#include "services/banking/bank_account_service.h"
#include "services/catalog/service_item_service.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"
#include "services/sales/invoice_payment_service.h"
#include "services/sales/invoice_service.h"
#include "services/sales/received_payment_service.h"
#include "services/sales/money_in_lines.h"
#include "services/security/audit_service.h"

namespace velquorn::returned_check_service {

namespace {

using money_in::entry_line;

// A fee that is negative, infinite or not a number becomes 0, which the callers read as no fee.
// The finite test has to come first, because std::max with NaN as its first argument hands the NaN
// back.
double fee_cents(double v) { return std::isfinite(v) ? money::round_cents(std::max(v, 0.0)) : 0.0; }

// The bank of a deposit, for payments that were banked in a batch. A failed read is passed up
// rather than returned as an empty optional, because post_return takes an empty bank id to mean
// the checking role account.
Result<std::optional<std::int64_t>> deposit_bank(db::Database& db, std::int64_t deposit_id) {
  auto c = db.lock();
  auto bank = db::one_row(db::query_int64(c, "SELECT bank_account_id FROM deposits WHERE id = ?1", deposit_id));
  if (!bank) return fail(bank.error());
  return std::optional<std::int64_t>(*bank);
}

// Used for descriptions, so a failed lookup must not stop a return: it gives an empty name instead
// of an error.
std::string customer_name(db::Database& db, std::int64_t customer_id) {
  auto c = db.lock();
  auto name = db::query_one(
      c, "SELECT " VQ_CUSTOMER_DISPLAY_NAME("c") " FROM customers c WHERE c.id = ?1",
      [](const db::Statement& st) { return st.get_opt_text(0); }, customer_id);
  // Three layers are peeled here: the query's result, the row, and the nullable text. Any of them
  // being empty gives the blank name.
  if (!name || !*name || !**name) return "";
  return ***name;
}

// What one return has to take back, filled by one of the two planners below and then read by the
// posting, the row writing and the fee billing. The amount is that of the whole check, so for a
// received payment it can be more than the payments in to_return add up to, the rest having been
// left on account. An empty bank_account_id makes post_return use the checking role account.
struct Plan {
  std::vector<models::Payment> to_return;
  std::optional<std::int64_t> bank_account_id;
  std::string label;
  std::int64_t customer_id = 0;
  std::string customer_name;
  double amount = 0;
};

// What returning a single invoice's payment takes back, refused when the check never reached the
// bank, was part of a larger payment, or is already returned.
Result<Plan> plan_payment_return(db::Database& db, std::int64_t payment_id) {
  Plan plan;
  auto p = invoice_payment_service::load_invoice_payment(db, payment_id);
  if (!p) return fail(p.error());
  if (p->received_payment_id) {
    auto rp = received_payment_service::load_received_payment(db, *p->received_payment_id);
    // If the parent payment can't be loaded, only its number in the message goes blank; the
    // refusal stands.
    const std::string number = rp ? rp->receipt_number : "";
    return fail(AppError::validation(fmt::format(
        "This is part of payment {0}, which paid more than one invoice. Return {0} from Receive Payment.",
        unicode::echoed(number))));
  }
  // A row pointing at another payment is itself the negative half of a return. Writing the amount
  // test as a negated comparison also catches zero and NaN.
  if (p->returns_payment_id || !(p->amount > 0))
    return fail(AppError::validation("This row already records a returned check."));
  if (p->returned) return fail(AppError::validation("This check has already been returned."));
  if (p->voided_at)
    return fail(AppError::validation("The invoice this paid was voided and the payment refunded."));
  // The deposit is looked at first, so the undeposited flag matters only for a payment without a
  // deposit. A deposited payment takes its bank from the deposit and not from its own row.
  if (p->deposit_id) {
    auto b = deposit_bank(db, *p->deposit_id);
    if (!b) return fail(b.error());
    plan.bank_account_id = *b;
  } else if (p->to_undeposited_funds) {
    return fail(AppError::validation(
        "This payment is still waiting in Undeposited Funds, so it never reached the bank. Delete the payment instead."));
  } else {
    plan.bank_account_id = p->bank_account_id;
  }
  auto inv = invoice_service::load_invoice(db, p->invoice_id);
  if (!inv) return fail(inv.error());
  // A reference made only of blanks counts as none. Reference " 1042 " on invoice 77 gives "check
  // 1042 (invoice 77)", and a blank one gives "payment on invoice 77".
  const auto ref = p->reference_number ? unicode::trim_white_space(*p->reference_number) : "";
  plan.label = ref.empty() ? fmt::format("payment on invoice {}", inv->invoice_number)
                           : fmt::format("check {} (invoice {})", ref, inv->invoice_number);
  plan.customer_id = inv->customer_id;
  plan.customer_name = customer_name(db, inv->customer_id);
  plan.amount = p->amount;
  // The payment is moved into the plan last, since the lines above still read from it.
  plan.to_return.push_back(std::move(*p));
  return plan;
}

// What returning a received payment takes back: every invoice payment it made.
Result<Plan> plan_received_return(db::Database& db, std::int64_t received_id) {
  Plan plan;
  auto rp = received_payment_service::load_received_payment(db, received_id);
  if (!rp) return fail(rp.error());
  if (rp->bounced_at)
    return fail(AppError::validation(fmt::format("{} has already been returned.", unicode::echoed(rp->receipt_number))));
  // The credit must be untouched, because the return sets it to zero. If 40.00 was left on account
  // and 25.00 remains, 15.00 has been used elsewhere, and voiding the credit would leave that use
  // with nothing behind it.
  if (rp->credit_id && money::exceeds(rp->unapplied_amount, rp->credit_remaining))
    return fail(AppError::validation(fmt::format(
        "Part of what {} left on account has since been applied to an invoice or refunded. Undo that first, then return the check.",
        unicode::echoed(rp->receipt_number))));
  if (rp->deposit_id) {
    auto b = deposit_bank(db, *rp->deposit_id);
    if (!b) return fail(b.error());
    plan.bank_account_id = *b;
  } else if (rp->to_undeposited_funds) {
    return fail(AppError::validation(fmt::format(
        "{} is still waiting in Undeposited Funds, so it never reached the bank. Remove it instead.",
        unicode::echoed(rp->receipt_number))));
  } else {
    plan.bank_account_id = rp->bank_account_id;
  }
  // The payments are loaded in full because write_return_rows copies their method, reference and
  // date. One voided invoice refuses the whole check. A check left entirely on account has no
  // lines, so to_return stays empty and just the entry and the bounce marks are written.
  for (const auto& line : rp->lines) {
    auto p = invoice_payment_service::load_invoice_payment(db, line.payment_id);
    if (!p) return fail(p.error());
    if (p->voided_at)
      return fail(AppError::validation(fmt::format(
          "Invoice {} was voided after {} paid it. Its refund already gave that part back.",
          unicode::echoed(line.invoice_number), unicode::echoed(rp->receipt_number))));
    plan.to_return.push_back(std::move(*p));
  }
  plan.label = rp->reference_number
                   ? fmt::format("check {} ({})", *rp->reference_number, rp->receipt_number)
                   : rp->receipt_number;
  plan.customer_id = rp->customer_id;
  plan.customer_name = rp->customer_name;
  // The bank takes back the full check, including any part that paid no invoice, so this is not
  // the sum of the lines.
  plan.amount = rp->amount;
  return plan;
}

// The entry of the return: the amount back into receivable out of the bank, and the bank's fee.
Result<std::int64_t> post_return(db::Database& db, const models::ReturnCheck& in, const Plan& plan, double bank_fee) {
  const bool received = in.source_type == "received_payment";
  // A payment with no bank account of its own falls back to the ledger account holding the
  // "checking" role.
  auto bank_ledger = plan.bank_account_id
                         ? bank_account_service::resolve_bank_ledger_account(db, *plan.bank_account_id)
                         : account_service::find_role_account_id(db, "checking");
  if (!bank_ledger) return fail(bank_ledger.error());
  // These tests run only when there is a fee, and they are what allows the fee lines further down
  // to dereference bank_fee_account_id. Charging the fee to the bank's own account would debit and
  // credit the same account and so record nothing.
  if (money::is_positive(bank_fee)) {
    if (!in.bank_fee_account_id)
      return fail(AppError::validation("Choose the expense account for the bank's fee (Bank Charges)."));
    if (*in.bank_fee_account_id == *bank_ledger)
      return fail(AppError::validation("Charge the bank's fee to an expense account, not to the bank itself."));
    if (auto a = account_service::load_account(db, *in.bank_fee_account_id); !a)
      return fail(AppError::validation("The fee's account no longer exists"));
  }
  auto receivable = account_service::find_role_account_id(db, "accounts_receivable");
  if (!receivable) return fail(receivable.error());
  const std::string description = fmt::format("Returned {} from {}", plan.label, plan.customer_name);

  models::JournalEntry e;
  e.entry_date = in.return_date;
  e.description = description;
  // This type and the source id are the key by which reverse_returned_check removes the entry, so
  // the two strings must stay the same in both places.
  e.source_type = received ? "returned_received_payment" : "returned_check";
  e.source_id = in.source_id;
  e.customer_id = plan.customer_id;
  e.is_posted = true;
  const double amount = money::round_cents(plan.amount);
  // For a 100.00 check with a 15.00 bank fee, receivable is debited 100.00 and the bank credited
  // 100.00, then the expense account is debited 15.00 and the bank credited 15.00. The bank falls
  // by 115.00 over two lines, so the check and the fee keep their own descriptions.
  e.lines.push_back(entry_line(*receivable, amount, 0, description, 1));
  e.lines.push_back(entry_line(*bank_ledger, 0, amount, description, 2));
  if (money::is_positive(bank_fee)) {
    const std::string fee_text = "Bank fee for returned " + plan.label;
    e.lines.push_back(entry_line(*in.bank_fee_account_id, bank_fee, 0, fee_text, 3));
    e.lines.push_back(entry_line(*bank_ledger, 0, bank_fee, fee_text, 4));
  }
  return ledger_service::post(db, std::move(e), ledger_service::kDocumentEntry);
}

// The negative payments that reopen the invoices, the received payment marked bounced and what it
// left on account voided, and the invoices' balances again.
Status write_return_rows(db::Database& db, const models::ReturnCheck& in, const Plan& plan, std::int64_t entry,
                         models::ReturnCheckResult& out) {
  const bool received = in.source_type == "received_payment";
  auto c = db.lock();
  auto run = [&](std::string_view sql, const auto&... args) { return db::execute(c, sql, args...); };
  for (const auto& p : plan.to_return) {
    // A payment of 60.00 gets a companion row of -60.00, so the two cancel and the original stays
    // as history. Copying received_payment_id keeps the row with its receipt, and
    // returns_payment_id tells it apart from the original; the reversal searches on both.
    if (auto r = run("INSERT INTO payments (invoice_id, payment_date, amount, payment_method, "
                     "reference_number, notes, bank_account_id, to_undeposited_funds, journal_entry_id, "
                     "received_payment_id, returns_payment_id) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8, ?9, ?10)",
                     p.invoice_id, in.return_date, -p.amount, p.payment_method, p.reference_number,
                     "Returned check — payment of " + p.payment_date, plan.bank_account_id, entry,
                     p.received_payment_id, *p.id);
        !r)
      return r;
    out.reopened_invoice_ids.push_back(p.invoice_id);
  }
  if (received) {
    // bounced_at is what makes plan_received_return refuse a second return. For a check left
    // wholly on account it is also the mark that lets the reversal recognize the return, as there
    // are no negative payments.
    if (auto r = run("UPDATE received_payments SET bounced_at = ?1, bounce_journal_entry_id = ?2 WHERE id = ?3",
                     in.return_date, entry, in.source_id);
        !r)
      return r;
    // When the payment left no credit the subquery gives NULL, which equals no id, so no row is
    // changed.
    if (auto r = run("UPDATE customer_credits SET amount = 0, status = 'void', updated_at = datetime('now') "
                     "WHERE id = (SELECT credit_id FROM received_payments WHERE id = ?1)",
                     in.source_id);
        !r)
      return r;
  }
  // Refreshing waits until the negative rows are in place, otherwise the balances would still
  // count the returned money as paid.
  for (auto invoice : out.reopened_invoice_ids)
    if (auto r = invoice_payment_service::refresh_invoice_balance(db, invoice); !r) return fail(r.error());
  return {};
}

// The customer's fee, billed on an invoice of its own through the "RETURNED-CHECK" service (made
// the first time it is needed).
Status bill_customer_fee(db::Database& db, const models::ReturnCheck& in, const Plan& plan, double customer_fee,
                         models::ReturnCheckResult& out) {
  auto found = service_item_service::find_service_by_code(db, "RETURNED-CHECK");
  if (!found) return fail(found.error());
  std::int64_t service_id = 0;
  // The service is looked up by its code, so changing that code on the stored service would cause
  // a new one to be made at the next fee.
  if (*found) {
    service_id = *(*found)->id;
  } else {
    models::Service s;
    s.code = "RETURNED-CHECK";
    s.name = "Returned check fee";
    s.description = "Charged when a customer's check is returned unpaid";
    // The first fee charged becomes the default price. Later fees of another size leave it alone,
    // since the invoice line below carries its own unit price.
    s.default_price = customer_fee;
    // A missing "other_income" role is not an error: the service is then submitted without an
    // income account chosen here.
    if (auto other = account_service::find_role_account_id(db, "other_income")) s.income_account_id = *other;
    s.is_taxable = false;
    s.is_active = true;
    auto made = service_item_service::insert_service(db, s);
    if (!made) return fail(made.error());
    service_id = *made;
  }
  auto due = invoice_service::compute_due_date(db, plan.customer_id, in.return_date);
  if (!due) return fail(due.error());
  models::Invoice inv;
  inv.customer_id = plan.customer_id;
  // The number goes in blank, and the one reported to the caller is read from the invoice that
  // create_invoice hands back.
  inv.invoice_number.clear();
  inv.currency_code.clear();
  inv.invoice_date = in.return_date;
  inv.due_date = *due;
  inv.status = models::InvoiceStatus::Sent;
  inv.notes = "Fee for returned " + plan.label;
  models::InvoiceLineItem line;
  line.service_id = service_id;
  line.description = "Returned check fee";
  line.quantity = 1;
  line.unit_price = customer_fee;
  line.line_order = 1;
  inv.line_items.push_back(std::move(line));
  auto made = invoice_service::create_invoice(db, std::move(inv));
  if (!made) return fail(made.error());
  out.fee_invoice_id = made->id;
  out.fee_invoice_number = made->invoice_number;
  return {};
}

Result<models::ReturnCheckResult> validate_and_write(db::Database& db, const models::ReturnCheck& in,
                                                     double bank_fee, double customer_fee) {
  // The plan starts out as the refusal, so a source type matching neither branch falls through to
  // it before anything is written.
  Result<Plan> plan = fail(AppError::validation(
      "Unknown payment kind: a returned check is a \"received_payment\" or a \"payment\""));
  if (in.source_type == "payment") plan = plan_payment_return(db, in.source_id);
  else if (in.source_type == "received_payment") plan = plan_received_return(db, in.source_id);
  if (!plan) return fail(plan.error());
  // The entry is posted first because the payment rows and the received payment store its id. The
  // fee invoice comes last, and its failure is returned as a failure of the whole return.
  auto entry = post_return(db, in, *plan, bank_fee);
  if (!entry) return fail(entry.error());
  models::ReturnCheckResult out;
  out.journal_entry_id = *entry;
  if (auto r = write_return_rows(db, in, *plan, *entry, out); !r) return fail(r.error());
  if (money::is_positive(customer_fee))
    if (auto r = bill_customer_fee(db, in, *plan, customer_fee, out); !r) return fail(r.error());
  return out;
}

}  // namespace

Result<models::ReturnCheckResult> process_returned_check(db::Database& db, const models::ReturnCheck& in) {
  if (auto r = ledger_service::check_book_date(in.return_date, "Return date"); !r) return fail(r.error());
  // The fees are rounded once, here, and the rounded values go to the range checks, the entry, the
  // invoice and the audit row, so these can't differ by a cent.
  const double bank_fee = fee_cents(in.bank_fee);
  const double customer_fee = fee_cents(in.customer_fee);
  if (auto r = money::check_amount(bank_fee, "Bank's fee"); !r) return fail(r.error());
  if (auto r = money::check_amount(customer_fee, "Customer fee"); !r) return fail(r.error());
  return audit_service::write_audited(
      db, [&] { return validate_and_write(db, in, bank_fee, customer_fee); },
      [&](const models::ReturnCheckResult&) {
        auto c = db.lock();
        json values = json::object();
        // The amount stays null when the read below fails or finds no row, so the audit row is
        // still produced.
        values["amount"] = nullptr;
        if (in.source_type == "received_payment") {
          auto a = db::query_one(c, "SELECT amount FROM received_payments WHERE id = ?1",
                                 [](const db::Statement& st) { return st.get_real(0); }, in.source_id);
          if (a && *a) values["amount"] = **a;
        } else {
          auto a = db::query_one(c, "SELECT amount FROM payments WHERE id = ?1",
                                 [](const db::Statement& st) { return st.get_real(0); }, in.source_id);
          if (a && *a) values["amount"] = **a;
        }
        values["bank_fee"] = bank_fee;
        values["customer_fee"] = customer_fee;
        values["return_date"] = in.return_date;
        values["source_type"] = in.source_type;
        // The row is filed under the id of the source payment, not an id of the return's own. The
        // reversal uses the same name and id with "DELETE", which keeps both events together.
        return audit_service::AuditRow{"returned_checks", in.source_id, "INSERT", std::nullopt, values.dump()};
      });
}

// Undoes a return in a fixed order: collect the negative rows, make the refusals, delete, restore
// the credit, remove the entry, refresh the balances. A source type other than the two known words
// is refused before the write begins.
Status reverse_returned_check(db::Database& db, std::string_view source_type, std::int64_t source_id) {
  const bool received = source_type == "received_payment";
  if (!received && source_type != "payment")
    return fail(AppError::validation(
        "Unknown payment kind: a returned check is a \"received_payment\" or a \"payment\""));
  return audit_service::write_audited(
      db,
      [&]() -> Status {
        auto c = db.lock();
        // Pairs of payment id and invoice id, gathered before any deletion. The invoice ids are
        // needed at the end, when the rows that held them are gone.
        std::vector<std::pair<std::int64_t, std::int64_t>> rows;
        {
          auto walked = db::query_each(
              c,
              received ? "SELECT id, invoice_id FROM payments WHERE received_payment_id = ?1 "
                         "AND returns_payment_id IS NOT NULL"
                       : "SELECT id, invoice_id FROM payments WHERE returns_payment_id = ?1",
              [&](const db::Statement& st) -> Status {
                auto id = st.get_int64(0);
                auto inv = st.get_int64(1);
                if (!id || !inv) return fail(AppError::database("Could not read a return row"));
                rows.emplace_back(*id, *inv);
                return {};
              },
              source_id);
          if (!walked) return fail(walked.error());
        }
        bool bounced = false;
        if (received) {
          auto b = db::query_one(c, "SELECT bounced_at FROM received_payments WHERE id = ?1",
                                 [](const db::Statement& st) { return st.get_opt_text(0); }, source_id);
          if (!b) return fail(b.error());
          bounced = *b && **b;
        }
        // Either sign is enough. A check that paid no invoice left no negative rows and is known
        // only by its bounce date.
        if (rows.empty() && !bounced) return fail(AppError::validation("That check hasn't been returned."));
        std::int64_t voided = 0;
        // All rows are checked before the first is deleted, so one voided row refuses the whole
        // undo.
        for (const auto& [id, inv] : rows) {
          auto n = db::one_row(db::query_int64(
              c, "SELECT COUNT(*) FROM payments WHERE id = ?1 AND voided_at IS NOT NULL", id));
          if (!n) return fail(n.error());
          voided += *n;
        }
        if (voided > 0)
          return fail(AppError::validation(
              "An invoice the check paid has since been voided, so the return can't be undone."));
        auto run = [&](std::string_view sql, const auto&... args) { return db::execute(c, sql, args...); };
        for (const auto& [id, inv] : rows)
          if (auto r = run("DELETE FROM payments WHERE id = ?1", id); !r) return r;
        if (received) {
          if (auto r = run("UPDATE received_payments SET bounced_at = NULL, bounce_journal_entry_id = NULL WHERE id = ?1",
                           source_id);
              !r)
            return r;
          // This has to follow the deletion above, because it sums the payments that remain. For a
          // 100.00 check that paid 60.00 on an invoice the sum is 60.00 and the credit returns to
          // 40.00; with the -60.00 row still present the sum would be 0 and the credit 100.00.
          if (auto r = run("UPDATE customer_credits SET amount = (SELECT rp.amount - COALESCE((SELECT "
                           "SUM(p.amount) FROM payments p WHERE p.received_payment_id = rp.id), 0) FROM "
                           "received_payments rp WHERE rp.id = ?1), status = 'open', updated_at = "
                           "datetime('now') WHERE id = (SELECT credit_id FROM received_payments WHERE id = ?1)",
                           source_id);
              !r)
            return r;
        }
        if (auto r = ledger_service::remove(
                db, received ? "returned_received_payment" : "returned_check", source_id);
            !r)
          return r;
        for (const auto& [id, inv] : rows)
          if (auto r = invoice_payment_service::refresh_invoice_balance(db, inv); !r) return fail(r.error());
        return {};
      },
      [&] {
        json old = json::object();
        old["source_type"] = std::string(source_type);
        return audit_service::AuditRow{"returned_checks", source_id, "DELETE", old.dump(), std::nullopt};
      });
}

}  // namespace velquorn::returned_check_service
