/*
 * Records money received from a customer as one payment split over invoices, lists and removes
 * such payments, and applies customer credits. A new payment passes its checks on payer, shares
 * and credit uses first, then is written as a payment row, one journal entry, a row per invoice
 * share, and a customer credit for what no invoice took. Invoice balances are refreshed after the
 * shares are stored and before credits are applied, since applying a credit measures it against
 * the stored balance. Recording and removing both run through the audit service, which takes the
 * work and the audit row as callbacks. Reads fetch the payment rows first and attach their invoice
 * lines in a second query.
 */
#include "services/sales/invoice_books.h"
#include "common/text_cut.h"
#include "services/sales/received_payment_service.h"

#include <cmath>
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/sales/customer.h"
#include "services/banking/bank_account_service.h"
#include "services/ledger/account_service.h"
#include "services/currency/currency_service.h"
#include "services/ledger/ledger_service.h"
#include "services/sales/invoice_payment_service.h"
#include "services/sales/invoice_service.h"
#include "services/sales/money_in_lines.h"
#include "services/security/audit_service.h"

namespace velquorn::received_payment_service {

using models::CreditUse;
using models::InvoiceStatus;
using models::NewReceivedPayment;
using models::ReceivedPayment;
using models::ReceivedPaymentLine;

namespace {

using money_in::entry_line;
using money_in::trimmed_or_none;

using money::round_cents;

// One invoice's part of the payment after checking. The share is rounded to cents and above zero,
// and an invoice id appears once in a list of these, so later steps can insert and sum them
// without checking again.
struct KeptShare {
  std::string invoice_number;
  std::int64_t invoice_id = 0;
  double share = 0;
};

// The name of the customer who paid; "Choose the customer who paid" when there is none.
Result<std::string> payer_name(db::Database& db, std::int64_t customer_id) {
  // A NULL name in the row becomes an empty string and still counts as a customer found. Only a
  // failed read or an id with no row gives the error below.
  auto c = db.lock();
  auto name = db::query_one(
      c, "SELECT " VQ_CUSTOMER_DISPLAY_NAME("c") " FROM customers c WHERE c.id = ?1",
      [](const db::Statement& st) -> Result<std::string> {
        auto v = st.get_opt_text(0);
        if (!v) return fail(v.error());
        return v->value_or("");
      },
      customer_id);
  if (!name || !*name) return fail(AppError::validation("Choose the customer who paid"));
  return std::move(**name);
}

// The invoices the payment goes to, each checked: the customer's own, open, in the home currency,
// listed once and not paid past its balance. Nothing applied is passed over.
Result<std::vector<KeptShare>> shares_of(db::Database& db, const NewReceivedPayment& in) {
  // The home currency is read once, ahead of the loop, because each invoice is compared with it.
  const std::string home = currency_service::get_home_currency_code(db);
  std::vector<KeptShare> kept;
  for (const auto& app : in.applications) {
    // An amount the books cannot take is refused, never passed over as if it were nothing.
    if (auto r = money::check_amount(app.amount, "An amount applied to an invoice"); !r)
      return fail(r.error());
    const double share = round_cents(app.amount);
    // A line that rounds to zero is dropped before the duplicate and invoice checks. A form may
    // therefore send an invoice once with 0 and once with 50.00, and only the 50.00 is kept and
    // checked.
    if (money::is_zero(share)) continue;
    if (share < 0) return fail(AppError::validation("An amount applied to an invoice can't be negative"));
    // Each share is compared with the balance on its own, so a repeated invoice has to be refused
    // here. Two lines of 60.00 on an invoice owing 100.00 would each pass the balance check and
    // together pay 120.00.
    for (const auto& k : kept)
      if (k.invoice_id == app.invoice_id)
        return fail(AppError::validation("The same invoice is listed twice"));
    auto inv = invoice_service::load_invoice(db, app.invoice_id);
    if (!inv) return fail(AppError::validation(fmt::format("Invoice {} no longer exists", app.invoice_id)));
    if (inv->customer_id != in.customer_id)
      return fail(AppError::validation(
          fmt::format("Invoice {} belongs to another customer", unicode::echoed(inv->invoice_number))));
    if (inv->status == InvoiceStatus::Draft)
      return fail(AppError::validation(fmt::format(
          "Invoice {} is still a draft. Send it, or record the payment on the invoice itself.",
          unicode::echoed(inv->invoice_number))));
    if (inv->status == InvoiceStatus::Void)
      return fail(AppError::validation(fmt::format("Invoice {} is void", unicode::echoed(inv->invoice_number))));
    // A blank currency code counts as the home currency. An invoice in another currency is refused
    // because the entry posted for this payment has just two lines, the deposit and the
    // receivable, and no line for an exchange difference.
    if (!unicode::trim_white_space(inv->currency_code).empty() &&
        !currency_service::is_home_currency(inv->currency_code, home))
      return fail(AppError::validation(fmt::format(
          "Invoice {} is in {}. Record its payment on the invoice, so the exchange difference posts.",
          unicode::echoed(inv->invoice_number), unicode::echoed(inv->currency_code))));
    // The balance compared here is the one stored before this payment. The sum of the shares
    // against the money received is checked later, in validate_and_insert.
    if (money::exceeds(share, inv->balance_due))
      return fail(AppError::validation(fmt::format("{:.2f} is more than the {:.2f} still owed on invoice {}",
                                                   share, inv->balance_due, unicode::echoed(inv->invoice_number))));
    kept.push_back({inv->invoice_number, app.invoice_id, share});
  }
  return kept;
}

// The credits used beside the payment: none negative or unbookable, and on each invoice no more
// than what the payment leaves owing.
Status check_credit_uses(db::Database& db, const NewReceivedPayment& in, const std::vector<KeptShare>& kept) {
  // Looks at each use by itself first, so that a negative amount cannot offset a larger one when
  // the uses of an invoice are added up below.
  for (const auto& use : in.credit_uses) {
    if (money::is_negative(use.amount)) return fail(AppError::validation("A credit used can't be negative"));
    if (auto r = money::check_amount(use.amount, "A credit used"); !r) return r;
  }
  // Adds up the credit uses of each invoice that also takes a share. With 100.00 owed, a share of
  // 70.00 and credits of 20.00 and 15.00, the 105.00 is refused before anything is written. A
  // credit used on an invoice without a share isn't seen by this loop; apply_credit_to_invoice
  // compares it with the balance when it is applied.
  for (const auto& k : kept) {
    auto inv = invoice_service::load_invoice(db, k.invoice_id);
    if (!inv) return fail(inv.error());
    double credit = 0;
    for (const auto& use : in.credit_uses)
      if (use.invoice_id == k.invoice_id) credit += use.amount;
    credit = round_cents(credit);
    if (money::is_positive(credit) && money::exceeds(credit + k.share, inv->balance_due))
      return fail(AppError::validation(
          fmt::format("{:.2f} paid and {:.2f} of credit is more than the {:.2f} still owed on invoice {}",
                      k.share, credit, inv->balance_due, unicode::echoed(k.invoice_number))));
  }
  return {};
}

// The entry's description: the number, the customer, the reference, and where the money went.
std::string payment_memo(const std::string& number, const std::string& customer_name,
                         const std::optional<std::string>& reference, const std::vector<KeptShare>& kept,
                         double unapplied) {
  // Builds text such as "PMT-1000 from Customer (4711): INV-1, INV-2, 80.00 on account". The
  // bracket is left out without a reference, and the on-account part when the invoices take the
  // whole amount.
  std::string memo = number + " from " + customer_name;
  if (reference) memo += " (" + *reference + ")";
  if (!kept.empty() || money::is_positive(unapplied)) {
    std::string list;
    for (const auto& k : kept) list += (list.empty() ? "" : ", ") + k.invoice_number;
    if (money::is_positive(unapplied)) list += fmt::format("{}{:.2f} on account", list.empty() ? "" : ", ", unapplied);
    memo += ": " + list;
  }
  return memo;
}

// The checks and the writes of one payment, run inside the transaction.
Result<std::int64_t> validate_and_insert(db::Database& db, const NewReceivedPayment& in) {
  // The amount is rounded before it is tested, so 0.004 becomes zero and is refused. The same
  // rounded figure goes into the payment row and both journal lines.
  const double amount = round_cents(in.amount);
  if (!(amount > 0)) return fail(AppError::validation("Payment amount must be positive"));
  if (auto r = money::check_amount(amount, "Payment amount"); !r) return fail(r.error());
  auto customer_name = payer_name(db, in.customer_id);
  if (!customer_name) return fail(customer_name.error());
  auto shares = shares_of(db, in);
  if (!shares) return fail(shares.error());
  const std::vector<KeptShare>& kept = *shares;
  if (auto r = check_credit_uses(db, in, kept); !r) return fail(r.error());
  double applied = 0;
  // Rounds the sum as well as the shares, because adding doubles can leave a tiny remainder that
  // would otherwise carry into the comparison and the unapplied part.
  for (const auto& k : kept) applied += k.share;
  applied = round_cents(applied);
  if (money::exceeds(applied, amount))
    return fail(AppError::validation(
        fmt::format("The invoices take {:.2f}, more than the {:.2f} received", applied, amount)));
  // What no invoice took. A payment of 500.00 with shares of 300.00 and 120.00 leaves 80.00, which
  // becomes a customer credit below. With no shares at all the whole payment goes on account.
  const double unapplied = round_cents(amount - applied);

  // Undeposited funds wins over a bank account given with it, and the role account "checking" is
  // used when neither is chosen. The accounts are resolved before the first insert, so a missing
  // one stops the payment with nothing written.
  auto deposit_account =
      in.to_undeposited_funds ? account_service::find_role_account_id(db, "undeposited_funds")
      : in.bank_account_id    ? bank_account_service::resolve_bank_ledger_account(db, *in.bank_account_id)
                              : account_service::find_role_account_id(db, "checking");
  if (!deposit_account) return fail(deposit_account.error());
  auto receivable = account_service::find_role_account_id(db, "accounts_receivable");
  if (!receivable) return fail(receivable.error());
  const auto reference = trimmed_or_none(in.reference_number);
  const auto notes = trimmed_or_none(in.notes);
  // Kept empty when the money goes to undeposited funds, even if the caller named a bank, so that
  // the stored rows agree with the account the entry is posted to.
  const std::optional<std::int64_t> bank_id =
      in.to_undeposited_funds ? std::nullopt : in.bank_account_id;

  auto c = db.lock();
  // The next number is one above the highest found: 1041 gives PMT-1042, and no earlier number
  // gives PMT-1000. The connection taken just above stays held through the insert that uses the
  // number.
  auto top = db::one_row(db::query_one(c, kHighestPaymentNumberSql,
                                       [](const db::Statement& st) { return st.get_opt_int64(0); }));
  if (!top) return fail(top.error());
  const std::string number = fmt::format("PMT-{}", *top ? **top + 1 : 1000);

  const std::string memo = payment_memo(number, *customer_name, reference, kept, unapplied);
  // The payment first, so that its entry is posted whole, carrying the payment and its customer.
  auto run = [&](std::string_view sql, const auto&... args) { return db::execute(c, sql, args...); };
  // The row goes in without its journal entry and credit, as neither exists yet. Both ids are
  // filled in by updates further down.
  if (auto r = run("INSERT INTO received_payments (receipt_number, customer_id, payment_date, amount, "
                   "payment_method, reference_number, bank_account_id, to_undeposited_funds, "
                   "notes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                   number, in.customer_id, in.payment_date, amount, in.payment_method, reference,
                   bank_id, in.to_undeposited_funds, notes);
      !r)
    return fail(r.error());
  // Read straight after the insert, because a later insert on the same connection replaces the
  // last row id. The entry's source, the shares and the updates all depend on this value.
  const std::int64_t id = c.last_insert_rowid();
  models::JournalEntry e;
  e.entry_date = in.payment_date;
  e.description = memo;
  e.source_type = "received_payment";
  e.source_id = id;
  e.customer_id = in.customer_id;
  e.is_posted = true;
  // The full amount goes to the deposit account and the same amount to the other side of
  // receivables, including any part left on account. The two lines balance whatever the split
  // between invoices is.
  e.lines.push_back(entry_line(*deposit_account, amount, 0, memo, 1));
  e.lines.push_back(entry_line(*receivable, 0, amount, memo, 2));
  auto entry = ledger_service::post(db, std::move(e), ledger_service::kDocumentEntry);
  if (!entry) return fail(entry.error());
  // Entry and payment refer to each other. The entry needs the payment's id as its source, so the
  // payment is inserted first and learns its entry's id only here.
  if (auto r = run("UPDATE received_payments SET journal_entry_id = ?1 WHERE id = ?2", *entry, id); !r)
    return fail(r.error());
  const std::string part_of = "Part of " + number;
  // Each share becomes an ordinary invoice payment that repeats the method, reference and bank of
  // the whole. All of them point at the one journal entry; nothing further is posted per invoice,
  // or the money would be counted twice.
  for (const auto& k : kept)
    if (auto r = run("INSERT INTO payments (invoice_id, payment_date, amount, payment_method, "
                     "reference_number, notes, bank_account_id, to_undeposited_funds, "
                     "journal_entry_id, received_payment_id) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                     k.invoice_id, in.payment_date, k.share, in.payment_method, reference, part_of,
                     bank_id, in.to_undeposited_funds, *entry, id);
        !r)
      return fail(r.error());
  // The credit takes the payment's own number and journal entry, because that entry has already
  // put the full amount against receivables. It starts open with nothing applied.
  if (money::is_positive(unapplied)) {
    if (auto r = run("INSERT INTO customer_credits (credit_number, customer_id, credit_date, amount, "
                     "applied_amount, status, notes, journal_entry_id) "
                     "VALUES (?1, ?2, ?3, ?4, 0, 'open', ?5, ?6)",
                     number, in.customer_id, in.payment_date, unapplied,
                     "Unapplied from payment " + number, *entry);
        !r)
      return fail(r.error());
    // Again taken before another insert can change it. The link stored next lets removal find the
    // credit and see whether it has been used.
    const std::int64_t credit = c.last_insert_rowid();
    if (auto r = run("UPDATE received_payments SET credit_id = ?1 WHERE id = ?2", credit, id); !r)
      return fail(r.error());
  }
  // Must come after the share rows and before the credits. For an invoice owing 100.00 with 70.00
  // paid here, a credit is then held against the remaining 30.00 and not against the old 100.00.
  for (const auto& k : kept)
    if (auto r = invoice_payment_service::refresh_invoice_balance(db, k.invoice_id); !r)
      return fail(r.error());
  if (auto r = apply_credit_uses(db, in.customer_id, in.credit_uses); !r) return fail(r.error());
  return id;
}

// The live shares of the given payments, read in one statement and grouped by payment.
Result<std::map<std::int64_t, std::vector<ReceivedPaymentLine>>> lines_of_received_payments(
    db::Database& db, const std::vector<std::int64_t>& ids) {
  // Payments without lines get no key in this map. An empty id list returns before the database is
  // locked or queried.
  std::map<std::int64_t, std::vector<ReceivedPaymentLine>> out;
  if (ids.empty()) return out;
  auto c = db.lock();
  auto walked = db::query_each(
      c, kReceivedPaymentLinesSql,
      [&](db::Statement& row) -> Status {
        ReceivedPaymentLine l;
        // A column that can't be read fails the whole load, so a caller gets no partial list that
        // could be taken for the full split of a payment.
        auto pid = row.get_int64(0);
        auto inv = row.get_int64(1);
        auto num = row.get_text(2);
        auto amt = row.get_real(3);
        auto owner = row.get_int64(4);
        if (!pid || !inv || !num || !amt || !owner)
          return fail(AppError::database("Could not read a payment line"));
        l.payment_id = *pid;
        l.invoice_id = *inv;
        l.invoice_number = std::move(*num);
        l.amount = *amt;
        out[*owner].push_back(std::move(l));
        return {};
      },
      db::id_list(ids));
  if (!walked) return fail(walked.error());
  return out;
}

// Takes the payment by value, completes it and hands it back, so a failure to read the lines
// returns an error and never a payment with its lines silently missing.
Result<ReceivedPayment> fill_lines(db::Database& db, ReceivedPayment p) {
  auto lines = load_received_payment_lines(db, p.id);
  if (!lines) return fail(lines.error());
  p.lines = std::move(*lines);
  return p;
}

}  // namespace

// Writes the payment and its audit row through write_audited, then loads the payment afresh. The
// result thus shows what was stored, such as the assigned number and the lines, and not just what
// was passed in.
Result<ReceivedPayment> record_customer_payment(db::Database& db, const NewReceivedPayment& in) {
  auto id = audit_service::write_audited(
      db, [&] { return validate_and_insert(db, in); },
      [&](std::int64_t made) -> std::optional<audit_service::AuditRow> {
        // The audit row is built from the stored payment, so it includes the number, entry and
        // credit given during the insert. If the payment can't be read back, no row is supplied.
        auto stored = load_received_payment(db, made);
        if (!stored) return std::nullopt;
        return audit_service::AuditRow{"received_payments", made, "INSERT", std::nullopt,
                                       json(*stored).dump()};
      });
  if (!id) return fail(id.error());
  return load_received_payment(db, *id);
}

Result<ReceivedPayment> load_received_payment(db::Database& db, std::int64_t id) {
  // Declared outside the block so that the lock taken inside is released before fill_lines asks
  // for its own.
  Result<std::optional<ReceivedPayment>> row = std::optional<ReceivedPayment>{};
  {
    auto c = db.lock();
    row = db::query_one(c, models::kReceivedPaymentById, models::map_received_payment_row, id);
  }
  if (!row || !*row) return fail(AppError::not_found(fmt::format("Payment {} not found", id)));
  return fill_lines(db, std::move(**row));
}

Result<std::vector<ReceivedPaymentLine>> load_received_payment_lines(db::Database& db, std::int64_t id) {
  auto lines = lines_of_received_payments(db, std::vector<std::int64_t>{id});
  if (!lines) return fail(lines.error());
  // Indexing the map creates an empty list when the payment has no lines, so a payment held wholly
  // on account gives an empty result and not an error.
  return std::move((*lines)[id]);
}

// Reads the payments, then the lines of all of them with a single further query, however long the
// list is. A limit of zero or less is raised to 1, which also matters because SQLite treats a
// negative LIMIT as no limit.
Result<std::vector<ReceivedPayment>> query_received_payments(db::Database& db,
                                                              std::optional<std::int64_t> customer_id,
                                                              std::int64_t limit) {
  std::vector<ReceivedPayment> out;
  {
    auto c = db.lock();
    auto walked = db::query_each(
        c, models::kReceivedPaymentList,
        [&](db::Statement& row) -> Status {
          auto p = models::map_received_payment_row(row);
          if (!p) return fail(p.error());
          out.push_back(std::move(*p));
          return {};
        },
        customer_id, std::max<std::int64_t>(limit, 1));
    if (!walked) return fail(walked.error());
  }
  std::vector<std::int64_t> ids;
  ids.reserve(out.size());
  for (const auto& p : out) ids.push_back(p.id);
  auto lines = lines_of_received_payments(db, ids);
  if (!lines) return fail(lines.error());
  // Lines are matched by payment id, so the order of the payments from the first query is kept. A
  // payment without lines gets an empty list.
  for (auto& p : out) p.lines = std::move((*lines)[p.id]);
  return out;
}

// Undoes a recorded payment: the guards run first, then the shares, credit, entry and payment are
// deleted, and the invoices are refreshed. A new table that refers to the payment needs its place
// in this order.
Status remove_received_payment(db::Database& db, std::int64_t id) {
  std::string old_values;
  auto removed = audit_service::write_audited(
      db,
      [&]() -> Status {
        // The guards read inside the removal's transaction: a deposit, a return or a use of the
        // credit that lands meanwhile is seen.
        auto p = load_received_payment(db, id);
        if (!p) return fail(p.error());
        if (p->bounced_at)
          return fail(AppError::validation(fmt::format(
              "{} was returned by the bank. Undo the return first if the payment itself was entered wrong.",
              unicode::echoed(p->receipt_number))));
        if (p->deposit_number)
          return fail(AppError::validation(fmt::format(
              "Payment {} was taken to the bank in deposit {}. Delete that deposit first, then remove the payment.",
              unicode::echoed(p->receipt_number), unicode::echoed(*p->deposit_number))));
        // A payment without a journal entry has no ledger lines to be reconciled, so the question
        // is asked only when there is one.
        if (p->journal_entry_id) {
          auto n = ledger_service::count_finalized_reconciled_lines(db, *p->journal_entry_id);
          if (!n) return fail(n.error());
          if (*n > 0)
            return fail(AppError::validation(fmt::format(
                "Payment {} has cleared the bank in a finalized reconciliation, so it can't be removed.",
                unicode::echoed(p->receipt_number))));
        }
        // The credit must still hold all that the payment left on account. With 80.00 left and
        // 50.00 remaining, 30.00 has been used elsewhere, and deleting the credit would take away
        // money already spent.
        if (p->credit_id && money::exceeds(p->unapplied_amount, p->credit_remaining))
          return fail(AppError::validation(fmt::format(
              "Part of what {} left on account has since been applied to an invoice or refunded, so the payment can't be removed.",
              unicode::echoed(p->receipt_number))));
        auto c = db.lock();
        // Looks for a share that was voided along with its invoice. One such row is enough to
        // refuse, hence the LIMIT 1, and its invoice number goes into the message.
        auto voided = db::query_one(
            c,
            "SELECT i.invoice_number FROM payments p JOIN invoices i ON i.id = p.invoice_id "
            "WHERE p.received_payment_id = ?1 AND p.voided_at IS NOT NULL LIMIT 1",
            [](const db::Statement& st) { return st.get_text(0); }, id);
        if (!voided) return fail(voided.error());
        if (*voided)
          return fail(AppError::validation(fmt::format(
              "Invoice {} was voided after {} paid it, and the void refunded that part. The payment can't be removed now.",
              unicode::echoed(**voided), unicode::echoed(p->receipt_number))));
        if (auto r = ledger_service::ensure_period_open(db, p->payment_date, "removing a payment"); !r)
          return r;
        // Taken while the payment is still intact, since after the deletes there is nothing left
        // to describe. The audit callback below reads this variable by reference.
        old_values = json(*p).dump();
        auto run = [&](std::string_view sql, const auto&... args) { return db::execute(c, sql, args...); };
        // Rows that point at others go first. The shares refer to the payment and the entry, and
        // the credit refers to the entry, so they are gone before the entry is removed; the
        // payment's own links are cleared before either target is deleted.
        if (auto r = run("DELETE FROM payments WHERE received_payment_id = ?1", id); !r) return r;
        if (auto r = run("UPDATE received_payments SET credit_id = NULL, journal_entry_id = NULL WHERE id = ?1", id); !r)
          return r;
        if (p->credit_id)
          if (auto r = run("DELETE FROM customer_credits WHERE id = ?1", *p->credit_id); !r) return r;
        if (auto r = ledger_service::remove(db, "received_payment", id); !r) return r;
        if (auto r = run("DELETE FROM received_payments WHERE id = ?1", id); !r) return r;
        // The invoice ids come from the copy loaded at the start, because the share rows are
        // already deleted. Refreshing any earlier would still count them as paid.
        for (const auto& l : p->lines)
          if (auto r = invoice_payment_service::refresh_invoice_balance(db, l.invoice_id); !r)
            return fail(r.error());
        return {};
      },
      [&] {
        return audit_service::AuditRow{"received_payments", id, "DELETE", old_values, std::nullopt};
      });
  return removed;
}

// Lists what a customer can still pay, earliest due date first, leaving out balances too small to
// make a cent. Invoices in another currency are included and carry their code, so a caller can
// tell them apart from those that shares_of accepts.
Result<std::vector<models::PayableInvoice>> query_open_invoices_for_customer(db::Database& db,
                                                                             std::int64_t customer_id) {
  const std::string home = currency_service::get_home_currency_code(db);
  auto c = db.lock();
  std::vector<models::PayableInvoice> out;
  auto walked = db::query_each(
      c,
      "SELECT id, invoice_number, invoice_date, due_date, total, balance_due, "
      "COALESCE(currency_code, '') FROM invoices WHERE customer_id = ?1 AND status NOT IN "
      "('paid', 'void', 'draft') AND balance_due > " VELQUORN_SQL_HALF_CENT
      " ORDER BY due_date, invoice_date, id",
      [&](const db::Statement& row) -> Status {
        auto p = models::map_row<models::PayableInvoice>(row);
        if (!p) return fail(std::move(p.error()));
        // The row holds the invoice's currency code; only another than the home one is named.
        if (const auto& code = p->foreign_currency;
            code && (unicode::trim_white_space(*code).empty() || currency_service::is_home_currency(*code, home)))
          p->foreign_currency.reset();
        out.push_back(std::move(*p));
        return {};
      },
      customer_id);
  if (!walked) return fail(walked.error());
  return out;
}

// Takes part of one credit off one invoice. It checks the credit's remainder and the invoice's
// balance but not that both belong to the same customer, nor whether the credit is a write-off;
// apply_credit_uses checks those before calling it.
Status apply_credit_to_invoice(db::Database& db, std::int64_t credit_id, std::int64_t invoice_id,
                               double amount) {
  // Written as a negated comparison so that a NaN, for which every comparison is false, is refused
  // together with zero and negative amounts.
  if (!(amount > 0)) return fail(AppError::validation("Apply amount must be positive"));
  if (auto r = money::check_amount(amount, "Apply amount"); !r) return r;
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    struct Credit {
      double amount, applied, refunded;
      std::string status;
    };
    auto credit = db::found_or(db::query_one(
        c,
        "SELECT amount, applied_amount, COALESCE(refunded_amount, 0), COALESCE(status, '') FROM "
        "customer_credits WHERE id = ?1",
        [](const db::Statement& st) -> Result<Credit> {
          auto a = st.get_real(0);
          auto ap = st.get_real(1);
          auto rf = st.get_real(2);
          auto s = st.get_text(3);
          if (!a || !ap || !rf || !s) return fail(AppError::database("Could not read the credit"));
          return Credit{*a, *ap, *rf, *s};
        },
        credit_id),
        AppError::not_found(fmt::format("Customer credit {} not found", credit_id)));
    if (!credit) return fail(credit.error());
    if (credit->status == "void") return fail(AppError::validation("That credit has been voided."));
    auto balance = db::found_or(db::query_one(
        c, "SELECT balance_due FROM invoices WHERE id = ?1",
        [](const db::Statement& st) { return st.get_real(0); }, invoice_id),
        AppError::not_found(fmt::format("Invoice {} not found", invoice_id)));
    if (!balance) return fail(balance.error());
    // A credit carries no currency: it is in the home currency and only settles invoices in it.
    {
      auto currency = db::one_row(db::query_one(
          c, "SELECT COALESCE(currency_code, ''), invoice_number FROM invoices WHERE id = ?1",
          [](const db::Statement& st) -> Result<std::pair<std::string, std::string>> {
            auto code = st.get_text(0);
            auto number = st.get_text(1);
            if (!code || !number) return fail(AppError::database("Could not read the invoice"));
            return std::pair{*code, *number};
          },
          invoice_id));
      if (!currency) return fail(currency.error());
      const std::string home = currency_service::get_home_currency_code(db);
      if (!currency_service::is_home_currency(currency->first, home))
        return fail(AppError::validation(fmt::format(
            "Invoice {} is in {}; a credit carries no currency, so it applies only to invoices in {}.",
            unicode::echoed(currency->second), unicode::echoed(currency->first), unicode::echoed(home))));
    }
    // Refunds reduce a credit just as applications do. A credit of 100.00 with 60.00 applied and
    // 10.00 refunded has 30.00 left to give.
    if (money::exceeds(amount, credit->amount - credit->applied - credit->refunded))
      return fail(AppError::validation("Amount exceeds the credit's remaining balance"));
    if (money::exceeds(amount, *balance)) return fail(AppError::validation("Amount exceeds the invoice's balance"));
    // An invoice brought in as history gets its entry before a credit is taken off it.
    if (auto posted = invoice_service::ensure_invoice_entry(db, invoice_id); !posted) return fail(posted.error());
    const double applied = credit->applied + amount;
    // The status follows from what is left. Applying 30.00 to that credit brings applied to 90.00
    // and leaves nothing, so it becomes "applied"; applying 20.00 leaves 10.00 and it stays
    // "open".
    const char* status = !money::is_positive(credit->amount - applied - credit->refunded) ? "applied" : "open";
    if (auto r = db::execute(c, "UPDATE customer_credits SET applied_amount = ?1, status = ?2, updated_at = datetime('now') "
        "WHERE id = ?3", applied, status, credit_id); !r) return r;
    // With two arguments, MAX in SQLite returns the larger value of the row, here the later of the
    // two dates. An application is thus dated no earlier than the credit or the invoice it joins.
    if (auto r = db::execute(c, "INSERT INTO customer_credit_applications (credit_id, invoice_id, amount, applied_date) "
        "VALUES (?1, ?2, ?3, MAX((SELECT credit_date FROM customer_credits WHERE id = ?1), "
        "(SELECT invoice_date FROM invoices WHERE id = ?2)))", credit_id, invoice_id, amount); !r) return r;
    // Comes after the application row is stored, so that the invoice's new balance can take it
    // into account.
    if (auto r = invoice_payment_service::refresh_invoice_balance(db, invoice_id); !r)
      return fail(r.error());
    return {};
  });
}

// Applies the uses one after another in a single transaction. Each one reads its credit again, so
// two uses of the same 100.00 credit for 70.00 and 40.00 fail on the second, which finds only
// 30.00 left.
Status apply_credit_uses(db::Database& db, std::int64_t customer_id, const std::vector<CreditUse>& uses) {
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    for (const auto& use : uses) {
      // Uses below a cent are skipped before any lookup, so an untouched line in a form does no
      // harm even if its credit is gone. The absolute value lets a negative amount through to be
      // refused by apply_credit_to_invoice.
      if (!money::reaches_cent(std::fabs(use.amount))) continue;
      struct Credit {
        std::int64_t customer_id;
        std::string number;
        bool write_off;
      };
      auto credit = db::query_one(
          c,
          "SELECT customer_id, credit_number, COALESCE(is_write_off, 0) = 1 FROM customer_credits "
          "WHERE id = ?1",
          [](const db::Statement& st) -> Result<Credit> {
            auto cu = st.get_int64(0);
            auto n = st.get_text(1);
            auto w = st.get_int64(2);
            if (!cu || !n || !w) return fail(AppError::database("Could not read the credit"));
            return Credit{*cu, *n, *w != 0};
          },
          use.credit_id);
      if (!credit || !*credit) return fail(AppError::not_found("One of the credits no longer exists."));
      auto inv = invoice_service::load_invoice(db, use.invoice_id);
      if (!inv) return fail(inv.error());
      // Both sides are compared with the customer passed in, not just with each other. A credit
      // and an invoice that share some other customer are refused too.
      if ((*credit)->customer_id != customer_id || inv->customer_id != customer_id)
        return fail(AppError::validation(fmt::format("Credit {} and invoice {} aren't the same customer's.",
                                                     unicode::echoed((*credit)->number), unicode::echoed(inv->invoice_number))));
      if ((*credit)->write_off)
        return fail(AppError::validation(fmt::format("{} is a write-off, not a credit.", unicode::echoed((*credit)->number))));
      if (inv->status == InvoiceStatus::Draft || inv->status == InvoiceStatus::Void)
        return fail(AppError::validation(
            fmt::format("Invoice {} isn't open to take a credit.", unicode::echoed(inv->invoice_number))));
      if (auto r = apply_credit_to_invoice(db, use.credit_id, use.invoice_id, round_cents(use.amount)); !r) {
        // Only validation messages get the credit and invoice numbers put in front, since with
        // several uses the user must know which one failed. Other kinds of error are returned
        // unchanged, so callers can still tell them apart.
        if (r.error().kind == ErrorKind::Validation)
          return fail(AppError::validation(fmt::format("{} on invoice {}: {}", unicode::echoed((*credit)->number),
                                                       unicode::echoed(inv->invoice_number), r.error().message)));
        return r;
      }
    }
    return {};
  });
}

}  // namespace velquorn::received_payment_service
