/*
 * Builds a customer's account statement from invoices, payments, received payments and credits.
 * Seven queries each have a reader that turns a row into an Entry, whose sign says whether it
 * raises or lowers what the customer owes. build_customer_statement sorts the entries, adds those
 * before the start date into the opening balance, turns those of the period into lines with a
 * running balance, and then adds aging and unapplied credits. list_statement_customers repeats
 * that build for the customers with activity up to the end date and drops the empty results.
 * Queries and readers are joined by column position, so a changed SELECT needs its reader changed
 * with it.
 */
#include "services/sales/customer_statement_service.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "common/dates.h"
#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/home_amounts.h"
#include "db/one_row.h"
#include "services/sales/customer_address_block.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::customer_statement_service {

namespace {

// One dated entry gathered from the books before sorting; the rank orders entries of one day.
struct Entry {
  // Compared as text for both sorting and the period test, which works because zero-padded
  // year-month-day text sorts like the dates themselves.
  std::string date;
  std::string kind;
  std::string number;
  std::optional<std::string> detail;
  // Positive raises what the customer owes, negative lowers it: an invoice of 100 is +100, a
  // payment of 40 is -40.
  double signed_amount = 0;
  std::uint8_t rank = 0;
  // The row's id in the table it was read from. Rows of two tables may share an id, so it settles
  // ties but does not identify an entry.
  std::int64_t source_id = 0;
};

// The lower rank comes first within a day. An invoice of 100 paid the same day thus runs 100, then
// 0; the other way round the balance would dip to -100 in between.
enum Rank : std::uint8_t { kReturnedCheck = 0, kInvoice = 1, kPayment = 2, kCredit = 3, kRefund = 4 };

std::optional<std::string> not_blank(std::optional<std::string> text) {
  // White space alone counts as no text. Text that has something in it is returned as it came, not
  // trimmed.
  if (!text || unicode::trim_white_space(*text).empty()) return std::nullopt;
  return text;
}

// Every entry read maps its row into `out`; a column that cannot be read ends the build.
template <class Visit>
Status read_entries(db::Connection& c, std::string_view sql, std::int64_t customer_id, Visit visit) {
  // The customer is the one value bound, so an entry query can use ?1 and no further parameter.
  return db::query_each(c, sql, visit, customer_id);
}

// The statement runs in the home currency: an invoice in another, and what was paid straight
// against it, count at the invoice's rate, as receivables hold them.
constexpr std::string_view kInvoiceEntries =
    "SELECT id, invoice_date, " VQ_HOME_AMOUNT("invoices", "total") ", invoice_number, due_date FROM invoices "
    "WHERE customer_id = ?1 AND status NOT IN ('draft', 'void')";

// Payments made straight against an invoice; a row that returns another carries the negative of
// the returned amount.
constexpr std::string_view kDirectPaymentEntries =
    "SELECT p.id, p.payment_date, " VQ_HOME_AMOUNT("i", "p.amount") ", i.invoice_number, p.payment_method, "
    "p.reference_number, p.returns_payment_id FROM payments p JOIN invoices i ON i.id = p.invoice_id "
    "WHERE i.customer_id = ?1 AND i.status <> 'void' AND p.received_payment_id IS NULL";

// A received payment is one line with its full amount, however many invoices it was spread over.
// The payments rows it created are kept out of the direct query by received_payment_id IS NULL, or
// the money would count twice. GROUP_CONCAT gives NULL when nothing was applied.
constexpr std::string_view kReceivedPaymentEntries =
    "SELECT rp.id, rp.payment_date, rp.amount, rp.receipt_number, rp.payment_method, "
    "rp.reference_number, (SELECT GROUP_CONCAT(i.invoice_number, ', ') FROM payments p "
    "JOIN invoices i ON i.id = p.invoice_id WHERE p.received_payment_id = rp.id) "
    "FROM received_payments rp WHERE rp.customer_id = ?1";

// The payment itself stays in the query above under its payment date. This second entry puts the
// amount back on the day of the return: 200 received is -200, and the bounce is a later +200.
constexpr std::string_view kBouncedPaymentEntries =
    "SELECT id, bounced_at, amount, receipt_number, reference_number FROM received_payments "
    "WHERE customer_id = ?1 AND bounced_at IS NOT NULL";

// A voided application of a received payment hands its money back to the customer's account,
// unless it was a returned check (which its own entries show).
constexpr std::string_view kVoidedApplicationEntries =
    "SELECT p.id, DATE(p.voided_at), " VQ_HOME_AMOUNT("i", "p.amount") ", rp.receipt_number, i.invoice_number "
    "FROM payments p "
    "JOIN received_payments rp ON rp.id = p.received_payment_id JOIN invoices i ON i.id = p.invoice_id "
    "WHERE rp.customer_id = ?1 AND p.voided_at IS NOT NULL AND p.returns_payment_id IS NULL "
    "AND NOT EXISTS (SELECT 1 FROM payments r WHERE r.returns_payment_id = p.id)";

// Credits that no received payment created (an overpayment's credit is the payment's own line).
constexpr std::string_view kCreditEntries =
    "SELECT cc.id, cc.credit_date, cc.amount, cc.credit_number, cc.notes, "
    "COALESCE(cc.is_write_off, 0) FROM customer_credits cc WHERE cc.customer_id = ?1 "
    "AND COALESCE(cc.status, '') <> 'void' "
    "AND NOT EXISTS (SELECT 1 FROM received_payments rp WHERE rp.credit_id = cc.id)";

// A refund without a date of its own is placed on the date of its credit, so that the entry can
// still be sorted.
constexpr std::string_view kCreditRefundEntries =
    "SELECT id, COALESCE(refund_date, credit_date), refunded_amount, credit_number, refund_method, "
    "refund_reference FROM customer_credits WHERE customer_id = ?1 "
    "AND COALESCE(refunded_amount, 0) > " VELQUORN_SQL_HALF_CENT;

// The entries read so far, and the head every kind starts with: its id, date and amount (in
// columns 0-2, the amount signed as the kind moves the balance) and its number.
struct EntryList {
  std::vector<Entry> entries;

  // The returned pointer leads into the vector and is good until the next entry is added, so a
  // reader calls head once and fills in the detail right away. If a reader fails after that, the
  // half-filled entry stays in the list, but read_all_entries then answers the error and drops the
  // list.
  Result<Entry*> head(const db::Statement& st, std::string kind, std::uint8_t rank, double sign,
                      int number_col) {
    auto id = st.get_int64(0);
    if (!id) return fail(std::move(id.error()));
    auto date = st.get_text(1);
    if (!date) return fail(std::move(date.error()));
    auto amount = st.get_real(2);
    if (!amount) return fail(std::move(amount.error()));
    auto number = st.get_text(number_col);
    if (!number) return fail(std::move(number.error()));
    entries.push_back(Entry{std::move(*date), std::move(kind), std::move(*number), std::nullopt,
                            sign * *amount, rank, *id});
    return &entries.back();
  }
};

// Sign +1, as an invoice adds to the debt.
Status invoice_entry(const db::Statement& st, EntryList& list) {
  auto e = list.head(st, "Invoice", kInvoice, 1, 3);
  if (!e) return fail(std::move(e.error()));
  auto due = st.get_text(4);
  if (!due) return fail(std::move(due.error()));
  (*e)->detail = "Due " + dates::display(*due);
  return {};
}

Status direct_payment_entry(const db::Statement& st, EntryList& list) {
  // Read before head, because kind and rank both depend on whether this row returns another
  // payment.
  auto returns = st.get_opt_int64(6);
  if (!returns) return fail(std::move(returns.error()));
  const bool returned = returns->has_value();
  // The sign is -1 in both cases. A payment of 80 becomes -80; the row that returns it is stored
  // as -80 and so becomes +80, which restores the debt.
  auto e = list.head(st, returned ? "Returned check" : "Payment", returned ? kReturnedCheck : kPayment, -1, 3);
  if (!e) return fail(std::move(e.error()));
  auto method = st.get_opt_text(4);
  if (!method) return fail(std::move(method.error()));
  auto reference = st.get_opt_text(5);
  if (!reference) return fail(std::move(reference.error()));
  // With method check and reference 1042, a payment on INV-7 reads "Check 1042, on INV-7" and its
  // return "Check 1042 returned unpaid". Without a phrase the texts shrink to "On INV-7" and
  // "Returned unpaid".
  const auto phrase = payment_method_text(*method, *reference);
  if (returned)
    (*e)->detail = phrase ? *phrase + " returned unpaid" : "Returned unpaid";
  else
    (*e)->detail = phrase ? fmt::format("{}, on {}", *phrase, (*e)->number) : "On " + (*e)->number;
  return {};
}

Status received_payment_entry(const db::Statement& st, EntryList& list) {
  auto e = list.head(st, "Payment", kPayment, -1, 3);
  if (!e) return fail(std::move(e.error()));
  auto method = st.get_opt_text(4);
  if (!method) return fail(std::move(method.error()));
  auto reference = st.get_opt_text(5);
  if (!reference) return fail(std::move(reference.error()));
  auto invoices = st.get_opt_text(6);
  if (!invoices) return fail(std::move(invoices.error()));
  std::string detail;
  if (auto phrase = payment_method_text(*method, *reference)) detail = *phrase + ", ";
  // Payments applied to invoices list their numbers, as in "Check 55, on INV-1, INV-2". Money not
  // applied to an invoice reads "on account".
  detail += (*invoices && !(*invoices)->empty()) ? "on " + **invoices : "on account";
  (*e)->detail = std::move(detail);
  return {};
}

Status bounced_payment_entry(const db::Statement& st, EntryList& list) {
  // Sign +1 on a positive stored amount, unlike the direct return above, whose stored amount is
  // already negative.
  auto e = list.head(st, "Returned check", kReturnedCheck, 1, 3);
  if (!e) return fail(std::move(e.error()));
  auto reference = st.get_opt_text(4);
  if (!reference) return fail(std::move(reference.error()));
  auto check = not_blank(std::move(*reference));
  (*e)->detail = check ? fmt::format("Check {} returned unpaid", *check) : "Returned unpaid";
  return {};
}

Status voided_application_entry(const db::Statement& st, EntryList& list) {
  // Sign +1 balances the received payment, which stays at its full amount. Say 300 was received
  // for invoices of 100 and 200 and the second is voided: its own line is gone, so +100, -300 and
  // +200 end at 0.
  auto e = list.head(st, "Refund", kRefund, 1, 3);
  if (!e) return fail(std::move(e.error()));
  auto invoice = st.get_text(4);
  if (!invoice) return fail(std::move(invoice.error()));
  (*e)->detail = fmt::format("Refunded when {} was voided", *invoice);
  return {};
}

Status credit_entry(const db::Statement& st, EntryList& list) {
  // Read first, as the flag decides the kind. A write-off lowers the balance just as a credit
  // does; the two differ in name alone.
  auto write_off = st.get_int64(5);
  if (!write_off) return fail(std::move(write_off.error()));
  auto e = list.head(st, *write_off == 1 ? "Write-off" : "Credit", kCredit, -1, 3);
  if (!e) return fail(std::move(e.error()));
  auto notes = st.get_opt_text(4);
  if (!notes) return fail(std::move(notes.error()));
  (*e)->detail = not_blank(std::move(*notes));
  return {};
}

Status credit_refund_entry(const db::Statement& st, EntryList& list) {
  // Sign +1, since money paid back uses up the credit: a credit of 50 with 20 refunded gives -50
  // and +20, leaving -30.
  auto e = list.head(st, "Refund", kRefund, 1, 3);
  if (!e) return fail(std::move(e.error()));
  auto method = st.get_opt_text(4);
  if (!method) return fail(std::move(method.error()));
  auto reference = st.get_opt_text(5);
  if (!reference) return fail(std::move(reference.error()));
  if (auto phrase = payment_method_text(*method, *reference)) (*e)->detail = "Paid back: " + *phrase;
  return {};
}

Result<std::vector<Entry>> read_all_entries(db::Database& db, std::int64_t customer_id) {
  using Reader = Status (*)(const db::Statement&, EntryList&);
  // The order of this table shows in one case: entries equal in date, rank and id keep the order
  // in which they were read, so a direct payment then stands before a received one.
  const std::pair<std::string_view, Reader> kinds[] = {
      {kInvoiceEntries, &invoice_entry},
      {kDirectPaymentEntries, &direct_payment_entry},
      {kReceivedPaymentEntries, &received_payment_entry},
      {kBouncedPaymentEntries, &bounced_payment_entry},
      {kVoidedApplicationEntries, &voided_application_entry},
      {kCreditEntries, &credit_entry},
      {kCreditRefundEntries, &credit_refund_entry},
  };
  EntryList list;
  // One hold of the lock spans all the queries, so that an invoice and the payment on it are read
  // from the same state of the books. The first failure ends the reading, because a statement with
  // a kind missing would show a wrong balance.
  auto c = db.lock();
  for (const auto& [sql, reader] : kinds)
    if (auto r = read_entries(c, sql, customer_id, [&](const db::Statement& st) { return reader(st, list); }); !r)
      return fail(std::move(r.error()));
  // The move is written out because a member of a local object is not moved on return by itself;
  // the vector would be copied.
  return std::move(list.entries);
}

}  // namespace

std::optional<std::string> payment_method_text(const std::optional<std::string>& method,
                                               const std::optional<std::string>& reference) {
  std::optional<std::string> ref;
  if (reference) {
    auto trimmed = unicode::trim_white_space(*reference);
    if (!trimmed.empty()) ref = std::string(trimmed);
  }
  std::string_view name;
  if (method) {
    if (*method == "cash") name = "Cash";
    else if (*method == "check") name = "Check";
    else if (*method == "credit_card") name = "Card";
    else if (*method == "bank_transfer") name = "Transfer";
  }
  // "check" with "1042" gives "Check 1042", and "cash" without a reference gives "Cash". A method
  // outside the four is treated like none: with reference 77 the text is "Ref 77", with no
  // reference there is no text.
  if (!name.empty()) return ref ? fmt::format("{} {}", name, *ref) : std::string(name);
  if (ref) return "Ref " + *ref;
  return std::nullopt;
}

Result<StatementAging> load_statement_aging(db::Database& db, std::int64_t customer_id,
                                            std::string_view as_of) {
  StatementAging aging;
  auto c = db.lock();
  // Lateness is the whole number of days between two dates, negative while the invoice is not yet
  // due. as_of is bound to ?2 and serves twice: to measure the lateness and to leave out invoices
  // dated after it.
  auto walked = db::query_each(
      c,
      "SELECT " VQ_HOME_AMOUNT("invoices", "balance_due") ", julianday(?2) - julianday(due_date) FROM invoices "
      "WHERE customer_id = ?1 AND status NOT IN ('draft', 'void', 'paid') "
      "AND balance_due > " VELQUORN_SQL_HALF_CENT " AND invoice_date <= ?2",
      [&](const db::Statement& row) -> Status {
        auto balance = row.get_real(0);
        if (!balance) return fail(std::move(balance.error()));
        auto late = row.get_real(1);
        if (!late) return fail(std::move(late.error()));
        const double d = *late;
        // The upper bound belongs to each bucket: due on the day itself is current, 30 days late
        // falls in days_1_30, 31 in days_31_60, and 91 in over_90. The reference lets the one
        // addition below reach the chosen field.
        double& bucket = d <= 0    ? aging.current
                         : d <= 30 ? aging.days_1_30
                         : d <= 60 ? aging.days_31_60
                         : d <= 90 ? aging.days_61_90
                                   : aging.over_90;
        bucket += *balance;
        return {};
      },
      customer_id, std::string(as_of));
  if (!walked) return fail(std::move(walked.error()));
  // Rounded once after the sums are complete, so that rounding errors of single invoices do not
  // add up.
  for (double* bucket : {&aging.current, &aging.days_1_30, &aging.days_31_60, &aging.days_61_90,
                         &aging.over_90})
    *bucket = money::round_cents(*bucket);
  return aging;
}

Result<double> load_unapplied_credits(db::Database& db, std::int64_t customer_id,
                                      std::string_view as_of) {
  auto c = db.lock();
  // What is left is worked out per credit: 100 with 60 applied and 15 refunded leaves 25. The same
  // expression stands in the WHERE clause, so a used-up credit, or one with a negative rest, takes
  // no part in the sum.
  auto sum = db::query_one(
      c,
      "SELECT COALESCE(SUM(amount - applied_amount - COALESCE(refunded_amount, 0)), 0) "
      "FROM customer_credits WHERE customer_id = ?1 AND credit_date <= ?2 "
      "AND COALESCE(status, '') <> 'void' "
      "AND amount - applied_amount - COALESCE(refunded_amount, 0) > " VELQUORN_SQL_HALF_CENT,
      [](const db::Statement& st) { return st.get_real(0); }, customer_id, std::string(as_of));
  if (!sum) return fail(std::move(sum.error()));
  return sum->value_or(0.0);
}

Result<CustomerStatement> build_customer_statement(db::Database& db, std::int64_t customer_id,
                                                   std::string_view start_date,
                                                   std::string_view end_date) {
  // The dates are compared as text below, so only the zero-padded form of a real day will do.
  if (auto ok = ledger_service::check_book_date(start_date, "Start date"); !ok) return fail(ok.error());
  if (auto ok = ledger_service::check_book_date(end_date, "End date"); !ok) return fail(ok.error());
  // Equal dates are allowed and give a statement of one day.
  if (start_date > end_date) return fail(AppError::validation("The statement starts after it ends"));
  auto block = giving::load_customer_address_block(db, customer_id);
  if (!block) return fail(std::move(block.error()));

  auto entries = read_all_entries(db, customer_id);
  if (!entries) return fail(std::move(entries.error()));
  // The loop below depends on this order: it fills the opening balance first and stops at the
  // first entry past the end. The sort is stable so that full ties come out the same way for the
  // same reading order.
  std::ranges::stable_sort(*entries, [](const Entry& a, const Entry& b) {
    if (a.date != b.date) return a.date < b.date;
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.source_id < b.source_id;
  });

  CustomerStatement statement;
  statement.customer_id = customer_id;
  statement.customer_name = std::move(block->name);
  statement.email = std::move(block->email);
  statement.address_lines = std::move(block->address_lines);
  statement.start_date = std::string(start_date);
  statement.end_date = std::string(end_date);
  double opening = 0;
  double balance = 0;
  for (auto& entry : *entries) {
    // An entry dated on the start date itself belongs to the period, not to the opening balance.
    if (entry.date < start_date) {
      opening += entry.signed_amount;
      continue;
    }
    // The end date is still inside the period. Leaving the loop is correct because the entries are
    // sorted and those that follow are no earlier.
    if (entry.date > end_date) break;
    // The opening balance is rounded once; the running balance again at every line.
    if (statement.lines.empty()) balance = money::round_cents(opening);
    // With an opening balance of 100, an invoice of 50 and a payment of 30 the lines show 150 and
    // 120. Rounding at each line keeps a printed balance in step with the one before it.
    balance = money::round_cents(balance + entry.signed_amount);
    const double a = entry.signed_amount;
    // The sign picks the amount column and both columns hold positive figures: +50 gives 50 and 0,
    // -30 gives 0 and 30.
    statement.lines.push_back(StatementLine{std::move(entry.date), std::move(entry.kind),
                                            std::move(entry.number), std::move(entry.detail),
                                            a > 0 ? money::round_cents(a) : 0.0,
                                            a < 0 ? money::round_cents(-a) : 0.0, balance});
  }
  statement.opening_balance = money::round_cents(opening);
  // Without lines in the period the balance has not moved, so the closing balance is the opening
  // one.
  statement.closing_balance =
      statement.lines.empty() ? statement.opening_balance : statement.lines.back().balance;

  auto aging = load_statement_aging(db, customer_id, end_date);
  if (!aging) return fail(std::move(aging.error()));
  statement.aging = *aging;
  // Reported beside the closing balance and not subtracted from it, since credits have lowered
  // that balance already through their own entries.
  auto credits = load_unapplied_credits(db, customer_id, end_date);
  if (!credits) return fail(std::move(credits.error()));
  statement.unapplied_credits = money::round_cents(*credits);
  return statement;
}

Result<std::vector<StatementCustomer>> list_statement_customers(db::Database& db,
                                                                std::string_view start_date,
                                                                std::string_view end_date) {
  // The ids are gathered in a block of their own so that the lock is released before the
  // statements are built; each build takes it again.
  std::vector<std::int64_t> ids;
  {
    auto c = db.lock();
    // UNION drops repeats, so a customer with invoices and payments is built once. The start date
    // is not tested, because older activity can still leave an opening balance to report.
    auto read = db::query_all(
        c,
        "SELECT customer_id FROM invoices WHERE status NOT IN ('draft', 'void') AND invoice_date <= ?1 "
        "UNION SELECT customer_id FROM received_payments WHERE payment_date <= ?1 "
        "UNION SELECT customer_id FROM customer_credits WHERE credit_date <= ?1",
        [](const db::Statement& st) { return st.get_int64(0); }, std::string(end_date));
    if (!read) return fail(std::move(read.error()));
    ids = std::move(*read);
  }
  std::vector<std::pair<std::string, StatementCustomer>> rows;
  for (const auto id : ids) {
    auto statement = build_customer_statement(db, id, start_date, end_date);
    // One statement that cannot be built fails the whole list; no customer is left out silently.
    if (!statement) return fail(std::move(statement.error()));
    // A customer is skipped when there is nothing to show. One whose lines cancel out to 0 stays
    // in, because it did have movement in the period.
    if (statement->lines.empty() && money::is_zero(statement->opening_balance) &&
        money::is_zero(statement->closing_balance))
      continue;
    const auto& aging = statement->aging;
    // The last figure sums the three oldest buckets, which is the amount more than 30 days late at
    // the end date.
    StatementCustomer row{id,
                          statement->customer_name,
                          statement->email,
                          statement->opening_balance,
                          statement->closing_balance,
                          static_cast<std::int64_t>(statement->lines.size()),
                          money::round_cents(aging.days_31_60 + aging.days_61_90 + aging.over_90)};
    // std::move is just a cast here; the row is moved inside emplace_back, after the lower-case
    // name has been made from it.
    rows.emplace_back(unicode::to_lower(row.customer_name), std::move(row));
  }
  // Sorted by the lower-case name, so case does not separate customers. Equal names keep the order
  // in which their ids were read.
  std::ranges::stable_sort(rows, {}, &std::pair<std::string, StatementCustomer>::first);
  std::vector<StatementCustomer> out;
  out.reserve(rows.size());
  for (auto& row : rows) out.push_back(std::move(row.second));
  return out;
}

}  // namespace velquorn::customer_statement_service
