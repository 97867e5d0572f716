/*
 * Writes off what a customer will not pay on an invoice, undoes that, and lists the credits
 * applied to an invoice. A write-off is stored as a customer credit flagged is_write_off, one
 * application tying it to the invoice, and a journal entry moving the amount from receivables to
 * bad debts. Undoing one write-off and clearing all those of an invoice both go through
 * remove_write_off, which takes the three parts out together. The single write-off and its undo
 * each run as audited work and recompute the invoice's balance, while the bulk reversal does
 * neither itself.
 */
#include "services/sales/invoice_books.h"
#include "common/text_cut.h"
#include "services/sales/write_off_service.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>

#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"
#include "services/sales/credit_service.h"
#include "services/sales/invoice_payment_service.h"
#include "services/sales/invoice_service.h"
#include "services/security/audit_service.h"

namespace velquorn::write_off_service {

namespace {

using models::InvoiceStatus;

struct Accounts {
  std::int64_t bad_debts = 0;
  std::int64_t receivable = 0;
};

// Takes one write-off back out: its entry reversed, its application and the credit gone, the
// invoice's balance recomputed when `refresh`.
Status remove_write_off(db::Database& db, db::Connection& c, std::int64_t credit_id,
                        std::optional<std::int64_t> entry_id, std::optional<std::int64_t> invoice_id,
                        bool refresh) {
  // A credit without an entry has nothing to reverse, and its rows are still deleted. The
  // applications go before the credit because they refer to it by credit_id.
  if (entry_id) {
    auto r = ledger_service::reverse_entry_for_correction(db, *entry_id, "Write-off reversed: the customer paid");
    if (!r) return fail(r.error());
  }
  if (auto r = db::execute(c, "DELETE FROM customer_credit_applications WHERE credit_id = ?1", credit_id); !r)
    return r;
  if (auto r = db::execute(c, "DELETE FROM customer_credits WHERE id = ?1", credit_id); !r) return r;
  if (refresh && invoice_id) {
    auto inv = invoice_payment_service::refresh_invoice_balance(db, *invoice_id);
    if (!inv) return fail(inv.error());
  }
  return {};
}

}  // namespace

// Answers the id of the new credit, which is what undo_write_off takes. Without an amount in the
// request the whole balance due is written off; a smaller amount leaves the rest owed, and the
// invoice can be written off again later.
Result<std::int64_t> write_off_invoice_balance(db::Database& db, const models::WriteOff& request) {
  if (auto r = ledger_service::check_book_date(request.write_off_date, "Write-off date"); !r)
    return fail(r.error());
  if (request.amount)
    if (auto r = money::check_amount(*request.amount, "The amount to write off"); !r) return fail(r.error());
  // Both accounts are looked up before any writing starts, so a missing role account fails the
  // request with nothing to roll back.
  Accounts accounts;
  {
    auto bad = account_service::find_role_account_id(db, "bad_debts");
    if (!bad) return fail(bad.error());
    auto ar = account_service::find_role_account_id(db, "accounts_receivable");
    if (!ar) return fail(ar.error());
    accounts = {*bad, *ar};
  }
  // A memo of nothing but white space counts as none, which keeps a dangling colon out of the
  // description and the notes.
  std::optional<std::string> memo;
  if (request.memo) {
    auto t = unicode::trim_white_space(*request.memo);
    if (!t.empty()) memo = std::string(t);
  }
  // Declared outside the work because the audit row built by the second lambda, and the final
  // return, read what the first lambda puts here.
  std::int64_t credit_id = 0;
  double amount = 0;
  std::string invoice_number;
  auto done = audit_service::write_audited(db, [&]() -> Status {
    auto c = db.lock();
    // What is owed is read inside the transaction, so a payment or another write-off of the
    // same invoice arriving at the same moment is counted.
    auto inv = invoice_service::load_invoice(db, request.invoice_id);
    if (!inv) return fail(inv.error());
    invoice_number = inv->invoice_number;
    if (inv->status == InvoiceStatus::Draft)
      return fail(AppError::validation(fmt::format(
          "Invoice {} is a draft \u2014 it was never owed. Delete it instead.", unicode::echoed(inv->invoice_number))));
    if (inv->status == InvoiceStatus::Void)
      return fail(AppError::validation(fmt::format("Invoice {} is void.", unicode::echoed(inv->invoice_number))));
    if (!money::is_positive(inv->balance_due))
      return fail(AppError::validation(fmt::format("Nothing is owed on invoice {}.", unicode::echoed(inv->invoice_number))));
    // Rounding comes before the sign test, so a request for 0.004 becomes 0.00 and is refused.
    // Writing the test as !(amount > 0) also turns away NaN, which amount <= 0 would let through.
    amount = money::round_cents(request.amount.value_or(inv->balance_due));
    if (!(amount > 0)) return fail(AppError::validation("The amount to write off must be positive."));
    if (money::exceeds(amount, inv->balance_due))
      return fail(AppError::validation(fmt::format("{:.2f} is more than the {:.2f} still owed on invoice {}.",
                                                   amount, inv->balance_due, unicode::echoed(inv->invoice_number))));
    const std::string desc =
        memo ? fmt::format("Bad debt written off \u2014 Invoice {}: {}", inv->invoice_number, *memo)
             : fmt::format("Bad debt written off \u2014 Invoice {}", inv->invoice_number);
    // Credit numbers must not repeat, and one invoice can be written off in parts. For invoice
    // 1042 the first is WO-1042, then WO-1042-2 and WO-1042-3. Undoing a write-off deletes its
    // row, so its number can be given out again.
    std::string number = fmt::format("WO-{}", inv->invoice_number);
    for (int n = 2;; ++n) {
      auto taken = db::query_int64(c, "SELECT 1 FROM customer_credits WHERE credit_number = ?1", number);
      if (!taken) return fail(taken.error());
      if (!*taken) break;
      number = fmt::format("WO-{}-{}", inv->invoice_number, n);
    }
    // The credit is in the invoice's own amounts; the books take it at the invoice's rate.
    const double rate = inv->exchange_rate > 0 ? inv->exchange_rate : 1.0;
    // With 100.00 written off at a rate of 1.25, the credit and its application hold 100.00 and
    // both journal lines hold 125.00. A rate of zero or below counts as 1, so the two figures are
    // then the same.
    const double booked = money::round_cents(amount * rate);
    const std::string notes = memo ? fmt::format("Written off: {}", *memo) : "Written off as a bad debt";
    // An invoice brought in as history gets its entry before anything is taken off it.
    if (auto posted = invoice_service::ensure_invoice_entry(db, request.invoice_id); !posted)
      return fail(posted.error());
    // The credit first, so that its entry is posted whole, carrying the credit and its customer.
    if (auto r = db::execute(c,
                            "INSERT INTO customer_credits (credit_number, customer_id, credit_date, amount, "
                            "applied_amount, income_account_id, status, notes, is_write_off) "
                            "VALUES (?1, ?2, ?3, ?4, ?4, ?5, 'applied', ?6, 1)",
                            number, inv->customer_id, request.write_off_date, amount, accounts.bad_debts, notes);
        !r)
      return r;
    // Read straight after the insert, since the application inserted next would replace the last
    // row id. The credit was stored with applied_amount equal to amount and status 'applied', so
    // none of it is left over for another invoice.
    credit_id = c.last_insert_rowid();
    if (auto r = db::execute(c,
                            "INSERT INTO customer_credit_applications (credit_id, invoice_id, amount, applied_date) "
                            "VALUES (?1, ?2, ?3, ?4)",
                            credit_id, request.invoice_id, amount, request.write_off_date);
        !r)
      return r;
    models::JournalEntry entry;
    entry.entry_date = request.write_off_date;
    entry.description = desc;
    entry.source_type = "write_off";
    entry.source_id = credit_id;
    entry.customer_id = inv->customer_id;
    entry.is_posted = true;
    // Bad debts is debited and receivables credited with the same rounded figure, so the entry
    // balances whatever the rate.
    entry.lines.push_back(credit_service::new_journal_line(accounts.bad_debts, booked, 0, 1, desc));
    entry.lines.push_back(credit_service::new_journal_line(accounts.receivable, 0, booked, 2, desc));
    if (auto r = credit_service::post_customer_credit_entry(db, c, credit_id, std::move(entry)); !r) return r;
    // Comes last, when the application is in place for the recomputed balance to take into
    // account.
    auto refreshed = invoice_payment_service::refresh_invoice_balance(db, request.invoice_id);
    if (!refreshed) return fail(refreshed.error());
    return {};
  }, [&] {
    return audit_service::AuditRow{
        "customer_credits", credit_id, "INSERT", std::nullopt,
        json{{"amount", amount}, {"date", request.write_off_date}, {"write_off", invoice_number}}.dump()};
  });
  if (!done) return fail(done.error());
  return credit_id;
}

// Takes the id of a credit, checks that it really is a write-off, and removes it with the
// invoice's balance refreshed. A second call for the same id finds no row and answers that the
// write-off no longer exists.
Status undo_write_off(db::Database& db, std::int64_t credit_id) {
  return audit_service::write_audited(db, [&]() -> Status {
    auto c = db.lock();
    struct Row {
      std::optional<std::int64_t> entry, invoice;
      bool write_off;
    };
    auto row = db::found_or(
        db::query_one(
            c,
            "SELECT cc.journal_entry_id, (SELECT invoice_id FROM customer_credit_applications WHERE "
            "credit_id = cc.id LIMIT 1), COALESCE(cc.is_write_off, 0) = 1 FROM customer_credits cc WHERE cc.id = ?1",
            [](const db::Statement& st) -> Result<Row> {
              // An empty entry or invoice column is a valid result and stays an empty optional;
              // only a read that fails is an error here.
              auto e = st.get_opt_int64(0);
              auto i = st.get_opt_int64(1);
              auto w = st.get_int64(2);
              if (!e || !i || !w) return fail(AppError::database("Could not read the write-off"));
              return Row{*e, *i, *w != 0};
            },
            credit_id),
        AppError::not_found("That write-off no longer exists."));
    if (!row) return fail(row.error());
    // Ordinary customer credits live in the same table, and without this test their ids would be
    // deleted just as readily. A null is_write_off is read as 0, so such a row is refused too.
    if (!row->write_off) return fail(AppError::validation("That credit isn't a write-off."));
    // A write-off with no application left skips the void check, and remove_write_off then has no
    // balance to refresh.
    if (row->invoice) {
      auto inv = invoice_service::load_invoice(db, *row->invoice);
      if (!inv) return fail(inv.error());
      if (inv->status == InvoiceStatus::Void)
        return fail(AppError::validation("The invoice has since been voided."));
    }
    return remove_write_off(db, c, credit_id, row->entry, row->invoice, true);
  }, [&] {
    // The details sit in the slot before the last, which the insert's audit row leaves empty, and
    // the last slot is empty instead: a deletion has a before and no after.
    return audit_service::AuditRow{"customer_credits", credit_id, "DELETE", json{{"write_off_reversed", true}}.dump(),
                                   std::nullopt};
  });
}

// Removes every write-off applied to the invoice, and succeeds without changes when there are
// none. It writes no audit row and leaves the invoice's balance as it was, so a caller that needs
// either must see to it.
Status reverse_invoice_write_offs(db::Database& db, std::int64_t invoice_id) {
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    // The ids are gathered before anything is removed, because remove_write_off deletes from the
    // two tables the query is walking. DISTINCT keeps a credit with two applications to this
    // invoice from appearing twice, which would reverse its entry twice.
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> found;
    {
      auto walked = db::query_each(
          c,
          "SELECT DISTINCT cc.id, cc.journal_entry_id FROM customer_credits cc JOIN "
          "customer_credit_applications a ON a.credit_id = cc.id WHERE a.invoice_id = ?1 AND "
          "COALESCE(cc.is_write_off, 0) = 1 ORDER BY cc.id",
          [&](db::Statement& row) -> Status {
            auto id = row.get_int64(0);
            auto entry = row.get_opt_int64(1);
            if (!id || !entry) return fail(AppError::database("Could not read a write-off of the invoice"));
            found.emplace_back(*id, *entry);
            return {};
          },
          invoice_id);
      if (!walked) return fail(walked.error());
    }
    for (const auto& [id, entry] : found)
      if (auto r = remove_write_off(db, c, id, entry, invoice_id, false); !r) return r;
    return {};
  });
}

Result<std::vector<models::InvoiceCreditApplication>> list_invoice_credits(db::Database& db,
                                                                           std::int64_t invoice_id) {
  // Ordinary credits and write-offs come back together, oldest application first and told apart by
  // is_write_off. Several applications on one date keep the order of their ids, and an invoice
  // with none gives an empty list.
  auto c = db.lock();
  return db::query_all(
      c,
      "SELECT cc.id, cc.credit_number, a.amount, a.applied_date, COALESCE(cc.is_write_off, 0) = 1, cc.notes "
      "FROM customer_credit_applications a JOIN customer_credits cc ON cc.id = a.credit_id "
      "WHERE a.invoice_id = ?1 ORDER BY a.applied_date, a.id",
      [](const db::Statement& row) -> Result<models::InvoiceCreditApplication> {
        using namespace models::rows;
        // The column numbers follow the order of the SELECT list, so a column added in the middle
        // shifts the ones after it.
        models::InvoiceCreditApplication a;
        VQ_READ(a.credit_id, int64(row, 0));
        VQ_READ(a.credit_number, text(row, 1));
        VQ_READ(a.amount, amount(row, 2));
        VQ_READ(a.applied_date, text(row, 3));
        VQ_READ(a.is_write_off, flag_nonzero(row, 4));
        VQ_READ(a.notes, opt_text(row, 5));
        return a;
      },
      invoice_id);
}

}  // namespace velquorn::write_off_service
