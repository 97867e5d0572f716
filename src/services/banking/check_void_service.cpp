/*
 * Voids a written check by posting a reversing journal entry on the void date, leaving the
 * original entry in the books. void_written_check tests the date and picks one of three paths by
 * the request's kind; each path applies its own refusals and then the shared ones in
 * ensure_check_voidable. The reversal, any negative bill payment rows, the status updates and the
 * audit row go through one write_audited call. Each path returns the reversal's journal entry id.
 * The database lock is held from the first check to the commit and taken again by the helpers on
 * the way, so it has to be re-entrant.
 */
#include "services/banking/check_void_service.h"

#include <fmt/format.h>

#include "common/text.h"
#include "common/text_cut.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/banking/bank_register_service.h"
#include "services/ledger/ledger_service.h"
#include "services/purchases/bill_service.h"
#include "services/purchases/vendor_payment_service.h"
#include "services/security/audit_service.h"

namespace velquorn::check_void_service {

namespace {

// The voided entry's customer and vendor, which its reversal carries.
ledger_service::EntryParty party_of(const models::JournalEntry& entry) {
  return {.customer_id = entry.customer_id, .vendor_id = entry.vendor_id};
}

// Here request.id is the journal entry itself. Unlike the two payment paths, the checks run inside
// the write callback, so a refusal is returned from there and no reversal is posted.
Result<std::int64_t> void_register_check(db::Database& db, const models::VoidCheck& request) {
  std::int64_t reversal = 0;
  // The lock and the transaction cover the checks, the reversal and the party copy together.
  auto c = db.lock();
  auto written = audit_service::write_audited(
      db,
      [&]() -> Status {
        auto entry = ledger_service::load_journal_entry(db, request.id);
        if (!entry) return fail(entry.error());
        if (entry->source_type.value_or("") != "bank_register")
          return fail(AppError::validation(
              "Only an entry written in the register is voided here. A bill payment is voided "
              "from the bill, a paycheck from its pay run."));
        // The label names the check in refusals and in the reversal's description; an entry with
        // no description falls back to its number.
        const std::string label =
            entry->description && !entry->description->empty() ? *entry->description : entry->entry_number;
        if (auto g = ensure_check_voidable(db, request.id, request.void_date, label); !g)
          return fail(g.error());
        auto posted = ledger_service::reverse(db, request.id, request.void_date,
                                              void_description(label, request.memo), party_of(*entry));
        if (!posted) return fail(posted.error());
        // Kept outside both callbacks because the audit callback puts it in its row and the
        // function returns it; it holds a real id only once the posting has succeeded.
        reversal = *posted;
        return {};
      },
      [&] {
        json j = json::object();
        j["by"] = reversal;
        j["voided"] = request.void_date;
        return audit_service::AuditRow{"journal_entries", request.id, "UPDATE", "{}", j.dump()};
      });
  if (!written) return fail(written.error());
  return reversal;
}

// Here request.id is a bill_payments row. The refusals go from the payment's own state to its bill
// and then to its posting, so the user reads the most specific reason first.
Result<std::int64_t> void_bill_payment_check(db::Database& db, const models::VoidCheck& request) {
  // Held from the first check to the commit, so two voids of one payment cannot both pass.
  auto c = db.lock();
  auto payment = load_bill_payment(db, request.id);
  if (!payment) return fail(payment.error());
  // One row of a check that paid several bills cannot be voided alone, because the posting to
  // reverse belongs to the check as a whole.
  if (payment->vendor_payment_id)
    return fail(AppError::validation(
        "This is part of a check that paid several bills. Void that check from Pay Bills."));
  // Rows added by insert_voiding_bill_payment are refused here, by their link to the voided
  // payment or by their negative amount; voiding one would bring the payment back.
  if (payment->voids_payment_id || payment->amount < 0)
    return fail(AppError::validation("This row already records a void."));
  if (payment->voided) return fail(AppError::validation("This payment has already been voided."));
  auto bill = bill_service::load_bill(db, payment->bill_id);
  if (!bill) return fail(bill.error());
  if (bill->status == models::BillStatus::Void)
    return fail(AppError::validation(
        fmt::format("Bill {} was voided, which already refunded this payment.", unicode::echoed(bill->bill_number))));
  auto posting = find_bill_payment_posting(db, request.id);
  if (!posting) return fail(posting.error());
  // The outer result carries a database error and the inner optional says whether a posting
  // exists, which is why the id is read with two stars below.
  if (!*posting) return fail(AppError::validation("This payment has no posting to void."));
  const std::string label = bill_payment_check_label(*payment, bill->bill_number);
  if (auto g = ensure_check_voidable(db, **posting, request.void_date, label); !g) return fail(g.error());

  std::int64_t reversal = 0;
  auto written = audit_service::write_audited(
      db,
      [&]() -> Status {
        // The vendor comes from the bill, since the payment row that was loaded carries none.
        auto posted = ledger_service::reverse(db, **posting, request.void_date,
                                              void_description(label, request.memo),
                                              {.customer_id = std::nullopt, .vendor_id = bill->vendor_id});
        if (!posted) return fail(posted.error());
        reversal = *posted;
        // Follows the posting because the new row stores the reversal's id. The bill's status is
        // refreshed last, once the negative row is in place.
        if (auto r = insert_voiding_bill_payment(db, *payment, request.void_date, reversal, std::nullopt); !r)
          return fail(r.error());
        return vendor_payment_service::refresh_bill_payment_status(db, payment->bill_id);
      },
      [&] {
        json j = json::object();
        j["voided"] = request.void_date;
        return audit_service::AuditRow{"bill_payments", request.id, "UPDATE", "{}", j.dump()};
      });
  if (!written) return fail(written.error());
  return reversal;
}

// Voids a whole check that may have paid several bills, with one reversal for all of them. A check
// of 300 that paid 100 and 200 gets one reversing entry and two rows, of -100 and -200.
Result<std::int64_t> void_vendor_payment_check(db::Database& db, const models::VoidCheck& request) {
  // Held from the first check to the commit, so two voids of one check cannot both pass.
  auto c = db.lock();
  auto payment = vendor_payment_service::load_vendor_payment(db, request.id);
  if (!payment) return fail(payment.error());
  if (payment->voided_at) return fail(AppError::validation("This check has already been voided."));
  // Uses the check number when there is one, and otherwise the payment's own number.
  const std::string label =
      payment->check_number
          ? fmt::format("Check #{} to {}", *payment->check_number, payment->vendor_name)
          : fmt::format("{} to {}", payment->payment_number, payment->vendor_name);
  if (!payment->journal_entry_id) return fail(AppError::validation("This payment has no posting to void."));
  {
    // One voided bill among those paid is enough to refuse the whole check: that part has already
    // been refunded, and reversing the full entry would refund it twice. LIMIT 1 suffices because
    // the message names just one bill.
    auto voided_bill = db::query_one(
        c,
        "SELECT b.bill_number FROM bill_payments p JOIN bills b ON b.id = p.bill_id "
        "WHERE p.vendor_payment_id = ?1 AND b.status = 'void' LIMIT 1",
        [](const db::Statement& st) { return models::rows::text(st, 0); }, payment->id);
    if (!voided_bill) return fail(voided_bill.error());
    if (*voided_bill)
      return fail(AppError::validation(fmt::format(
          "Bill {} was voided after {} paid it, which already refunded that part.", unicode::echoed(**voided_bill), label)));
  }
  const std::int64_t entry_id = *payment->journal_entry_id;
  // The entry that comes back is kept, so its customer and vendor can go onto the reversal without
  // loading it again.
  auto voided = ensure_check_voidable(db, entry_id, request.void_date, label);
  if (!voided) return fail(voided.error());

  std::int64_t reversal = 0;
  auto written = audit_service::write_audited(
      db,
      [&]() -> Status {
        auto posted = ledger_service::reverse(db, entry_id, request.void_date,
                                              void_description(label, request.memo), party_of(*voided));
        if (!posted) return fail(posted.error());
        reversal = *posted;
        // Each payment row is read afresh by its id, because the negative copy needs its amount,
        // discount, method and reference. The copy keeps the check's id, so it too is refused when
        // someone tries to void it as a single bill payment.
        for (const auto& line : payment->lines) {
          auto row = load_bill_payment(db, line.bill_payment_id);
          if (!row) return fail(row.error());
          if (auto r = insert_voiding_bill_payment(db, *row, request.void_date, reversal, payment->id); !r)
            return fail(r.error());
        }
        // This is the mark tested at the top of the function, so a second void of the same check
        // stops there.
        if (auto r = db::execute(c, "UPDATE vendor_payments SET voided_at = ?1 WHERE id = ?2",
                                 request.void_date, payment->id);
            !r)
          return fail(r.error());
        // A separate loop, so that statuses are refreshed only after all the negative rows are in
        // and the check is marked; a bill paid by two lines would otherwise be refreshed halfway.
        for (const auto& line : payment->lines)
          if (auto r = vendor_payment_service::refresh_bill_payment_status(db, line.bill_id); !r) return r;
        return {};
      },
      [&] {
        json j = json::object();
        j["voided"] = request.void_date;
        return audit_service::AuditRow{"vendor_payments", payment->id, "UPDATE", "{}", j.dump()};
      });
  if (!written) return fail(written.error());
  return reversal;
}

}  // namespace

// A memo of only white space counts as none. "Check #1042" with the memo " lost " gives "VOID:
// Check #1042 (lost)", and without a memo "VOID: Check #1042".
std::string void_description(std::string_view label, const std::optional<std::string>& memo) {
  if (memo) {
    auto t = unicode::trim_white_space(*memo);
    if (!t.empty()) return fmt::format("VOID: {} ({})", label, t);
  }
  return fmt::format("VOID: {}", label);
}

// The refusals shared by the three kinds, tested on the journal entry behind the check. It writes
// nothing, and hands back the loaded entry when the void may go ahead. The label appears in the
// messages only.
Result<models::JournalEntry> ensure_check_voidable(db::Database& db, std::int64_t id,
                                                   std::string_view void_date, std::string_view label) {
  auto entry = ledger_service::load_journal_entry(db, id);
  if (!entry) return fail(entry.error());
  {
    auto c = db.lock();
    // A reversal is recognised in two ways: by its direct link to this entry, or by source type,
    // source id and a number starting with REV-. Either one is enough to refuse.
    auto done = db::one_row(db::query_one(
        c,
        "SELECT EXISTS (SELECT 1 FROM journal_entries WHERE reverses_entry_id = ?1) "
        "OR EXISTS (SELECT 1 FROM journal_entries WHERE source_type = 'reversal' AND source_id = ?1 "
        "AND entry_number LIKE 'REV-%')",
        [](const db::Statement& st) { return st.get_flag_nonzero(0); }, id));
    if (!done) return fail(done.error());
    if (*done) return fail(AppError::validation(fmt::format("{} has already been voided or reversed.", label)));
  }
  auto locked = ledger_service::count_finalized_reconciled_lines(db, id);
  if (!locked) return fail(locked.error());
  if (*locked > 0)
    return fail(AppError::validation(fmt::format(
        "{} cleared the bank in a finalized reconciliation, so it can't be voided. If the money "
        "came back, record it as a deposit.",
        label)));
  // Compares the dates as text, which gives the right order only for the strict form that
  // void_written_check has already required. Voiding on the day of writing passes.
  if (void_date < std::string_view(entry->entry_date))
    return fail(AppError::validation(
        fmt::format("A check can't be voided before it was written ({}).", unicode::echoed(entry->entry_date))));
  // The void date's period is the one tested, because that is where the reversal is posted; the
  // period of the check's own date is not looked at here.
  if (auto r = ledger_service::ensure_period_open(db, void_date, "voiding a check"); !r)
    return fail(r.error());
  return entry;
}

Result<std::int64_t> void_written_check(db::Database& db, const models::VoidCheck& request) {
  // Dates are compared as text from here on, so only the strict form goes further.
  if (auto r = ledger_service::require_book_date(request.void_date, "Void date"); !r) return fail(r.error());
  // The kind decides which table request.id belongs to: a journal entry, a bill payment or a
  // vendor payment. The same number means different checks under different kinds, and an unknown
  // kind is refused, not guessed.
  if (request.kind == "register") return void_register_check(db, request);
  if (request.kind == "bill_payment") return void_bill_payment_check(db, request);
  if (request.kind == "vendor_payment") return void_vendor_payment_check(db, request);
  return fail(AppError::validation(
      fmt::format("Unknown kind of check: {}", unicode::echoed(request.kind))));
}

// The voided flag is not a stored column: it is true when another row names this one in
// voids_payment_id. A null discount is read as zero, so that it can be negated later.
Result<BillPayment> load_bill_payment(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto row = db::query_one(
      c,
      "SELECT id, bill_id, payment_date, amount, payment_method, reference_number, "
      "bank_account_id, notes, COALESCE(discount_amount, 0) as discount_amount, "
      "vendor_payment_id, voids_payment_id, "
      "EXISTS (SELECT 1 FROM bill_payments v WHERE v.voids_payment_id = bill_payments.id) "
      "FROM bill_payments WHERE id = ?1",
      [](const db::Statement& st) -> Result<BillPayment> {
        namespace rows = models::rows;
        BillPayment p;
        VQ_READ(p.id, rows::int64(st, 0));
        VQ_READ(p.bill_id, rows::int64(st, 1));
        VQ_READ(p.payment_date, rows::text(st, 2));
        VQ_READ(p.amount, rows::amount(st, 3));
        VQ_READ(p.payment_method, rows::opt_text(st, 4));
        VQ_READ(p.reference_number, rows::opt_text(st, 5));
        VQ_READ(p.bank_account_id, rows::opt_int64(st, 6));
        VQ_READ(p.notes, rows::opt_text(st, 7));
        VQ_READ(p.discount_amount, rows::amount(st, 8));
        VQ_READ(p.vendor_payment_id, rows::opt_int64(st, 9));
        VQ_READ(p.voids_payment_id, rows::opt_int64(st, 10));
        VQ_READ(p.voided, rows::flag_nonzero(st, 11));
        return p;
      },
      id);
  return db::found_or(std::move(row), AppError::not_found(fmt::format("Bill payment {} not found", id)));
}

// Leaves the optional empty when the payment has no posting, so the caller decides what that
// means.
Result<std::optional<std::int64_t>> find_bill_payment_posting(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::query_int64(
      c, "SELECT id FROM journal_entries WHERE source_type = 'bill_payment' AND source_id = ?1", id);
}

// For bill B-17, the reference " 1042 " gives "Check #1042 for Bill B-17" when the method is check
// and "Payment 1042 for Bill B-17" otherwise. A missing or blank reference falls back to the
// payment date.
std::string bill_payment_check_label(const BillPayment& p, std::string_view bill_number) {
  const auto reference =
      p.reference_number ? unicode::trim_white_space(*p.reference_number) : std::string_view();
  if (reference.empty()) return fmt::format("Payment of {} for Bill {}", p.payment_date, bill_number);
  if (p.payment_method && *p.payment_method == "check")
    return fmt::format("Check #{} for Bill {}", reference, bill_number);
  return fmt::format("Payment {} for Bill {}", reference, bill_number);
}

// Adds a row and leaves the original untouched: a payment of 250 with a discount of 5 gets a
// partner of -250 and -5, so the two sum to zero. Storing the original's id in voids_payment_id is
// what makes load_bill_payment report it as voided. The caller must run this in the same
// transaction as the reversal, or the bill and the ledger could disagree.
Result<std::int64_t> insert_voiding_bill_payment(db::Database& db, const BillPayment& v,
                                                 std::string_view void_date, std::int64_t reversal_id,
                                                 std::optional<std::int64_t> vendor_payment_id) {
  auto c = db.lock();
  return db::insert(c,
                    "INSERT INTO bill_payments (bill_id, payment_date, amount, payment_method, "
                    "reference_number, "
                    "bank_account_id, notes, discount_amount, journal_entry_id, "
                    "vendor_payment_id, voids_payment_id) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                    v.bill_id, void_date, -v.amount, v.payment_method, v.reference_number,
                    v.bank_account_id, fmt::format("Voided \u2014 payment of {}", v.payment_date),
                    -v.discount_amount, reversal_id, vendor_payment_id, v.id);
}

}  // namespace velquorn::check_void_service
