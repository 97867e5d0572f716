/*
 * Moves receipts and payments waiting in Undeposited Funds into a bank account as one numbered
 * deposit, and can undo that later. Recording reads the waiting list again, checks the request
 * against it, takes off the fees, posts one journal entry and stamps the deposit's id on the
 * source rows. That deposit_id column is the shared state: it must be null for a row to count as
 * waiting, and removal sets it back to null so the items can be chosen again. Recording and
 * removal both run their checks and writes through write_audited, so a check and the write that
 * depends on it belong to the same unit of work.
 */
#include "services/banking/deposit_service.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "common/money.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/sales/customer.h"
#include "services/banking/bank_account_service.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"
#include "services/sales/money_in_lines.h"
#include "services/security/audit_service.h"

namespace velquorn::deposit_service {

using models::Deposit;
using models::UndepositedItem;

namespace {

using money_in::entry_line;
using money_in::trimmed_or_none;


// Pastes an SQL name expression for the alias c, so a query using it must join customers as c. The
// COALESCE around it in the queries turns a null name into an empty string, because read_waiting
// takes the payer as required text.
#define VQ_PAYER VQ_CUSTOMER_DISPLAY_NAME("c")

// id, date, amount, payer, customer id, reference, method, document number, notes [, invoices]
constexpr std::string_view kWaitingReceipts =
    "SELECT r.id, r.receipt_date, r.amount, COALESCE(" VQ_PAYER ", ''), r.customer_id, "
    "r.reference_number, r.payment_method, r.receipt_number, r.memo "
    "FROM sales_receipts r JOIN customers c ON c.id = r.customer_id "
    "WHERE r.bank_account_id IS NULL AND r.deposit_id IS NULL AND r.voided_at IS NULL";
// Payments that belong to a received payment are left out here, since kWaitingReceived lists that
// received payment as one item. Listing both would offer the same money twice.
constexpr std::string_view kWaitingPayments =
    "SELECT p.id, p.payment_date, p.amount, COALESCE(" VQ_PAYER ", ''), i.customer_id, "
    "p.reference_number, p.payment_method, i.invoice_number, p.notes "
    "FROM payments p JOIN invoices i ON i.id = p.invoice_id JOIN customers c ON c.id = i.customer_id "
    "WHERE p.to_undeposited_funds = 1 AND p.deposit_id IS NULL AND p.voided_at IS NULL "
    "AND p.received_payment_id IS NULL";
// One received payment can cover several invoices, so a tenth column joins their numbers into one
// text. GROUP_CONCAT gives null when no payment row points at it, which is why that column is read
// as optional.
constexpr std::string_view kWaitingReceived =
    "SELECT rp.id, rp.payment_date, rp.amount, COALESCE(" VQ_PAYER ", ''), rp.customer_id, "
    "rp.reference_number, rp.payment_method, rp.receipt_number, rp.notes, "
    "(SELECT GROUP_CONCAT(i.invoice_number, ', ') FROM payments p JOIN invoices i ON i.id = "
    "p.invoice_id WHERE p.received_payment_id = rp.id) "
    "FROM received_payments rp JOIN customers c ON c.id = rp.customer_id "
    "WHERE rp.to_undeposited_funds = 1 AND rp.deposit_id IS NULL";

// Runs one of the three waiting queries and appends its rows to out. Columns are read by position,
// so the three SELECT lists must keep the same first nine columns in the same order. The kind is
// stored as source_type, which later matches the request's items and picks the table to stamp.
Status read_waiting(db::Connection& c, std::string_view sql, std::string_view kind,
                    std::vector<UndepositedItem>& out) {
  return db::query_each(c, sql, [&](db::Statement& row) -> Status {
    UndepositedItem it;
    it.source_type = std::string(kind);
    auto id = row.get_int64(0);
    auto date = row.get_text(1);
    auto amount = row.get_real(2);
    auto payer = row.get_text(3);
    auto customer = row.get_opt_int64(4);
    auto ref = row.get_opt_text(5);
    auto method = row.get_opt_text(6);
    auto doc = row.get_text(7);
    auto notes = row.get_opt_text(8);
    // These test whether the reads failed, not whether a value is null: a null reference or method
    // passes as an empty optional. The test has to come before the dereferences below.
    if (!id || !date || !amount || !payer || !customer || !ref || !method || !doc || !notes)
      return fail(AppError::database("Could not read an undeposited item"));
    it.source_id = *id;
    it.date = std::move(*date);
    it.amount = *amount;
    it.payer = std::move(*payer);
    it.customer_id = *customer;
    it.reference = std::move(*ref);
    it.payment_method = std::move(*method);
    it.document_number = std::move(*doc);
    it.notes = keep_non_blank(*notes);
    if (kind == "received_payment") {
      auto invoices = row.get_opt_text(9);
      if (!invoices) return fail(invoices.error());
      // The outer test is for null, the inner one for empty text. A receipt number 57 covering
      // invoices 1001 and 1002 shows as "57 (1001, 1002)"; without invoices it stays "57".
      if (*invoices && !(*invoices)->empty())
        it.document_number = fmt::format("{} ({})", it.document_number, **invoices);
    }
    out.push_back(std::move(it));
    return {};
  });
}

// A fee that has been through prepare_fees: rounded to cents, above zero, and charged to an
// account that could be loaded.
struct PreparedFee {
  std::int64_t account_id = 0;
  double amount = 0;
  std::optional<std::string> memo;
};

// Shared by load_deposit and query_deposits, and tied by position to the columns of kDepositHead;
// a column added there in the middle shifts the indexes here. It fills the item count and fee
// total but leaves the item and fee lists empty.
Result<Deposit> map_deposit_head(const db::Statement& st) {
  Deposit d;
  auto id = st.get_int64(0);
  auto num = st.get_text(1);
  auto bank = st.get_int64(2);
  auto bank_name = st.get_opt_text(3);
  auto date = st.get_text(4);
  auto memo = st.get_opt_text(5);
  auto total = st.get_real(6);
  auto count = st.get_int64(7);
  auto entry = st.get_opt_int64(8);
  auto created = st.get_opt_text(9);
  auto fees = st.get_real(10);
  if (!id || !num || !bank || !bank_name || !date || !memo || !total || !count || !entry ||
      !created || !fees)
    return fail(AppError::database("Could not read a deposit"));
  d.id = *id;
  d.deposit_number = std::move(*num);
  d.bank_account_id = *bank;
  d.bank_account_name = std::move(*bank_name);
  d.deposit_date = std::move(*date);
  d.memo = std::move(*memo);
  // This is the net amount that reached the bank, not the sum of the items. Items of 100.00 with a
  // 3.00 fee give a total of 97.00 and a fee_total of 3.00.
  d.total = *total;
  d.item_count = *count;
  d.journal_entry_id = *entry;
  d.created_at = std::move(*created);
  d.fee_total = *fees;
  return d;
}

// Ends without a WHERE or ORDER BY so that callers can append their own. A null fee_total reads as
// 0.
constexpr std::string_view kDepositHead =
    "SELECT d.id, d.deposit_number, d.bank_account_id, b.name, d.deposit_date, d.memo, d.total, "
    "(SELECT COUNT(*) FROM deposit_items i WHERE i.deposit_id = d.id), d.journal_entry_id, "
    "d.created_at, COALESCE(d.fee_total, 0) FROM deposits d JOIN bank_accounts b ON b.id = "
    "d.bank_account_id";

// The chosen items, each still waiting in Undeposited Funds, and their total.
struct ChosenItems {
  // Kept in the order of the request, which is also the order used in the description and in
  // deposit_items.
  std::vector<UndepositedItem> items;
  double total = 0;
};

// Type and id are compared together because ids come from separate tables: payment 7 and sales
// receipt 7 are different items. Without this check a repeated item would match the waiting list
// twice and its amount would be added twice.
Status check_listed_once(const models::NewDeposit& in) {
  for (std::size_t i = 0; i < in.items.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (in.items[i].source_type == in.items[j].source_type &&
          in.items[i].source_id == in.items[j].source_id)
        return fail(AppError::validation("The same item is listed twice"));
  return {};
}

// Takes only the type and id from the request; amount, payer and reference come from the freshly
// read waiting list. An item deposited or voided since the user saw the list is no longer there,
// so the whole deposit is refused.
Result<ChosenItems> choose_waiting_items(db::Database& db, const models::NewDeposit& in) {
  auto waiting = query_undeposited_items(db);
  if (!waiting) return fail(waiting.error());
  ChosenItems chosen;
  for (const auto& ref : in.items) {
    auto it = std::find_if(waiting->begin(), waiting->end(), [&](const UndepositedItem& w) {
      return w.source_type == ref.source_type && w.source_id == ref.source_id;
    });
    if (it == waiting->end()) {
      // An unknown source type also ends here, because it can match no waiting item, and it is
      // echoed back in the message. Code that runs after this can therefore count on one of the
      // three known types.
      const std::string word = ref.source_type == "payment" || ref.source_type == "received_payment"
                                   ? "Payment"
                               : ref.source_type == "sales_receipt" ? "Receipt"
                                                                    : unicode::echoed(ref.source_type);
      return fail(AppError::validation(fmt::format(
          "{} {} is not waiting in Undeposited Funds (already deposited, voided, or paid straight "
          "into a bank account)",
          word, ref.source_id)));
    }
    chosen.items.push_back(*it);
    chosen.total += it->amount;
  }
  // Adding doubles leaves tiny remainders, such as 0.1 + 0.2 giving 0.30000000000000004, so the
  // sum is brought back to whole cents before it is compared or posted.
  chosen.total = money::round_cents(chosen.total);
  return chosen;
}

// The fees taken off the deposit; zero fees drop out, and none may land on the bank or
// Undeposited Funds, where it would cancel part of the deposit itself.
Result<std::vector<PreparedFee>> prepare_fees(db::Database& db, const models::NewDeposit& in,
                                              std::int64_t bank_ledger, std::int64_t undeposited) {
  std::vector<PreparedFee> fees;
  for (const auto& f : in.fees) {
    if (auto r = money::check_amount(f.amount, "A fee"); !r) return fail(r.error());
    // Rounding comes before the zero and sign tests, so a fee of 0.004 becomes 0.00 and is dropped
    // instead of producing an empty ledger line.
    const double amount = money::round_cents(f.amount);
    if (money::is_zero(amount)) continue;
    if (amount < 0)
      return fail(AppError::validation("A fee is what came off the deposit — enter it as a positive amount"));
    if (f.account_id == bank_ledger || f.account_id == undeposited)
      return fail(AppError::validation(
          "Charge the fee to an expense account (Merchant Fees, Bank Charges), not to the bank or "
          "Undeposited Funds"));
    if (auto a = account_service::load_account(db, f.account_id); !a)
      return fail(AppError::validation("The fee's account no longer exists"));
    fees.push_back({f.account_id, amount, trimmed_or_none(f.memo)});
  }
  return fees;
}

// SUBSTR from position 5 skips "DEP-", and the cast makes MAX compare numbers; as text, DEP-999
// would rank above DEP-1000. With DEP-1000 and DEP-1041 on record the next is DEP-1042; gaps below
// the highest are not filled. With no matching rows MAX is null and numbering starts at DEP-1000.
// The caller must hold the lock until the new row is inserted, or two deposits could get the same
// number.
Result<std::string> next_deposit_number(db::Connection& c) {
  auto top = db::one_row(db::query_one(
      c,
      "SELECT MAX(CAST(SUBSTR(deposit_number, 5) AS INTEGER)) FROM deposits WHERE deposit_number "
      "LIKE 'DEP-%'",
      [](const db::Statement& st) { return st.get_opt_int64(0); }));
  if (!top) return fail(top.error());
  return fmt::format("DEP-{}", *top ? **top + 1 : 1000);
}

// "DEP-1001 — Deposit to Checking: Ann 1001; Bo 1002 …", naming at most four items.
Result<std::string> deposit_description(db::Connection& c, const models::NewDeposit& in,
                                        const std::string& number,
                                        const std::vector<UndepositedItem>& chosen,
                                        const std::optional<std::string>& memo) {
  auto bank_name = db::one_row(db::query_one(
      c, "SELECT name FROM bank_accounts WHERE id = ?1",
      [](const db::Statement& st) { return st.get_text(0); }, in.bank_account_id));
  if (!bank_name) return fail(bank_name.error());
  std::string list;
  for (std::size_t i = 0; i < chosen.size() && i < 4; ++i) {
    const auto payer = unicode::trim_white_space(chosen[i].payer);
    // A blank payer leaves just the document number, without a leading space.
    std::string element = payer.empty() ? chosen[i].document_number
                                        : fmt::format("{} {}", payer, chosen[i].document_number);
    list += (i ? "; " : "") + element;
  }
  // Six items give four names followed by "; and 2 more", which keeps the entry's description
  // short.
  if (chosen.size() > 4) list += fmt::format("; and {} more", chosen.size() - 4);
  std::string description = fmt::format("{} — Deposit to {}: {}", number, *bank_name, list);
  if (memo) description += " — " + *memo;
  return description;
}

// The bank takes the net, each fee its account, and Undeposited Funds gives up the items' total.
models::JournalEntry deposit_entry(const models::NewDeposit& in, std::int64_t id, const std::string& number,
                                   const std::string& description, std::int64_t bank_ledger,
                                   std::int64_t undeposited, double net, double items_total,
                                   const std::vector<PreparedFee>& fees) {
  // The entry balances because net is the items' total less the same fees that get their own
  // lines. Items of 250.00 with fees of 5.00 and 2.50 put 242.50 on the bank, 5.00 and 2.50 on the
  // fee accounts, and 250.00 on the other side against Undeposited Funds.
  models::JournalEntry e;
  e.entry_date = in.deposit_date;
  e.description = description;
  e.source_type = "deposit";
  // Ties the entry back to its deposit, so the deposit row must already exist when this is built.
  e.source_id = id;
  e.is_posted = true;
  std::int32_t order = 1;
  e.lines.push_back(entry_line(bank_ledger, net, 0, description, order++));
  for (const auto& f : fees)
    e.lines.push_back(entry_line(f.account_id, f.amount, 0,
                                 f.memo ? fmt::format("{} — {}", number, *f.memo)
                                        : fmt::format("{} — fee taken from deposit", number),
                                 order++));
  e.lines.push_back(entry_line(undeposited, 0, items_total, description, order++));
  return e;
}

// Each item joins the deposit, and its payment or receipt is marked as deposited.
Status insert_deposit_items(db::Connection& c, std::int64_t id, const std::vector<UndepositedItem>& chosen) {
  auto run = [&](std::string_view sql, const auto&... args) { return db::execute(c, sql, args...); };
  for (const auto& it : chosen) {
    // Amount, payer and reference are copied into the item row, and load_deposit shows these
    // copies without going back to the source tables.
    if (auto r = run("INSERT INTO deposit_items (deposit_id, source_type, source_id, amount, payer, "
                     "reference) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                     id, it.source_type, it.source_id, it.amount, it.payer, it.reference);
        !r)
      return fail(r.error());
    // A table name can't be a bound parameter, so it is formatted into the SQL. It comes from
    // these three literals, and source_type was set by read_waiting, not taken from the request.
    const char* table = it.source_type == "received_payment" ? "received_payments"
                        : it.source_type == "sales_receipt"  ? "sales_receipts"
                                                             : "payments";
    if (auto r = run(fmt::format("UPDATE {} SET deposit_id = ?1 WHERE id = ?2", table), id, it.source_id); !r)
      return fail(r.error());
    // The payments under a received payment get the stamp too. remove_deposit looks for returned
    // checks through payments.deposit_id and would miss these rows otherwise.
    if (it.source_type == "received_payment")
      if (auto r = run("UPDATE payments SET deposit_id = ?1 WHERE received_payment_id = ?2", id, it.source_id); !r)
        return fail(r.error());
  }
  return {};
}

// Checks, numbering, posting and the inserts; runs inside the transaction.
Result<std::int64_t> validate_and_insert(db::Database& db, const models::NewDeposit& in) {
  // Ten characters is the length of a YYYY-MM-DD date, so an empty or shortened one stops here
  // before any lookup.
  if (in.deposit_date.size() < 10)
    return fail(AppError::validation("A valid deposit date is required"));
  if (in.items.empty()) return fail(AppError::validation("Choose at least one item to deposit"));
  if (auto once = check_listed_once(in); !once) return fail(once.error());
  auto bank_ledger = bank_account_service::resolve_bank_ledger_account(db, in.bank_account_id);
  if (!bank_ledger) return fail(bank_ledger.error());
  auto undeposited = account_service::find_role_account_id(db, "undeposited_funds");
  if (!undeposited) return fail(undeposited.error());
  auto chosen = choose_waiting_items(db, in);
  if (!chosen) return fail(chosen.error());
  const double items_total = chosen->total;
  const auto memo = trimmed_or_none(in.memo);
  auto fees = prepare_fees(db, in, *bank_ledger, *undeposited);
  if (!fees) return fail(fees.error());
  double fee_total = 0;
  for (const auto& f : *fees) fee_total += f.amount;
  fee_total = money::round_cents(fee_total);
  const double net = money::round_cents(items_total - fee_total);
  // Written as a negated comparison so that a NaN is refused too, which net <= 0 would let
  // through. Items of 50.00 with fees of 50.00 leave a net of 0 and are refused as well.
  if (!(net > 0))
    return fail(AppError::validation(fmt::format(
        "The fees ({:.2f}) take the whole deposit ({:.2f}); nothing would reach the bank", fee_total,
        items_total)));
  if (auto r = money::check_amount(items_total, "Deposit total"); !r) return fail(r.error());

  // Held from reading the highest number to the last insert, so the number is still free when the
  // deposit row takes it.
  auto c = db.lock();
  auto number = next_deposit_number(c);
  if (!number) return fail(number.error());
  auto description = deposit_description(c, in, *number, chosen->items, memo);
  if (!description) return fail(description.error());

  // The deposit first, so that its entry is posted whole, carrying the deposit.
  auto id = db::insert(c,
                       "INSERT INTO deposits (deposit_number, bank_account_id, deposit_date, memo, total, "
                       "fee_total) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                       *number, in.bank_account_id, in.deposit_date, memo, net, fee_total);
  if (!id) return fail(id.error());
  for (const auto& f : *fees)
    if (auto r = db::execute(c, "INSERT INTO deposit_fees (deposit_id, account_id, amount, memo) VALUES (?1, ?2, ?3, ?4)",
                             *id, f.account_id, f.amount, f.memo);
        !r)
      return fail(r.error());
  auto entry = ledger_service::post(db,
                                    deposit_entry(in, *id, *number, *description, *bank_ledger, *undeposited,
                                                  net, items_total, *fees),
                                    ledger_service::kDocumentEntry);
  if (!entry) return fail(entry.error());
  // The entry id exists only after posting, while posting needs the deposit's id, so the link back
  // is filled in by this second write. remove_deposit finds the entry to reverse through it.
  if (auto r = db::execute(c, "UPDATE deposits SET journal_entry_id = ?1 WHERE id = ?2", *entry, *id); !r)
    return fail(r.error());
  if (auto r = insert_deposit_items(c, *id, chosen->items); !r) return fail(r.error());
  return *id;
}

#undef VQ_PAYER

}  // namespace

// Decides by the trimmed text but returns the original: " paid late " keeps its spaces, while "
// " becomes none.
std::optional<std::string> keep_non_blank(const std::optional<std::string>& text) {
  if (!text || unicode::trim_white_space(*text).empty()) return std::nullopt;
  return text;
}

Result<std::vector<UndepositedItem>> query_undeposited_items(db::Database& db) {
  std::vector<UndepositedItem> out;
  {
    // One lock spans the three reads, so nothing can move between the lists while they are
    // gathered. The block releases it before the sort, which works on the local copy.
    auto c = db.lock();
    if (auto r = read_waiting(c, kWaitingReceipts, "sales_receipt", out); !r) return fail(r.error());
    if (auto r = read_waiting(c, kWaitingPayments, "payment", out); !r) return fail(r.error());
    if (auto r = read_waiting(c, kWaitingReceived, "received_payment", out); !r) return fail(r.error());
  }
  // Dates are compared as text, which follows the calendar for YYYY-MM-DD. Ids from different
  // tables can be equal on the same day; the stable sort then keeps the reading order of receipts,
  // payments, received payments, so the list doesn't shuffle between calls.
  std::stable_sort(out.begin(), out.end(), [](const UndepositedItem& a, const UndepositedItem& b) {
    if (a.date != b.date) return a.date < b.date;
    return a.source_id < b.source_id;
  });
  return out;
}

// The first callback does the work and yields the new id, and the second builds the audit row from
// it. The deposit is then loaded again, so the caller gets what the request didn't contain, such
// as the number, the bank's name and the fee accounts' names.
Result<Deposit> record_deposit(db::Database& db, const models::NewDeposit& in) {
  auto id = audit_service::write_audited(
      db, [&] { return validate_and_insert(db, in); },
      [&](std::int64_t made) -> std::optional<audit_service::AuditRow> {
        auto d = load_deposit(db, made);
        if (!d) return std::nullopt;
        json values = json::object();
        values["bank_account_id"] = d->bank_account_id;
        values["items"] = d->item_count;
        // The net after fees, as stored in the deposit, so it can be lower than the sum of the
        // items.
        values["total"] = d->total;
        return audit_service::AuditRow{"deposits", made, "INSERT", std::nullopt, values.dump()};
      });
  if (!id) return fail(id.error());
  return load_deposit(db, *id);
}

// Reads head, fees and items under one lock, so the three parts belong to the same state of the
// deposit. Fees and items are ordered by id, which repeats the order they were inserted in.
Result<Deposit> load_deposit(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  auto head = db::query_one(c, std::string(kDepositHead) + " WHERE d.id = ?1", map_deposit_head, id);
  if (!head || !*head) return fail(AppError::not_found(fmt::format("deposit {} not found", id)));
  Deposit d = std::move(**head);
  {
    // The LEFT JOIN keeps a fee in the list even when its account row is gone. Joining text with
    // null gives null in SQL, so the account label is read as optional.
    auto walked = db::query_each(
        c,
        "SELECT f.account_id, f.amount, f.memo, a.account_number || ' - ' || a.name FROM "
        "deposit_fees f LEFT JOIN accounts a ON a.id = f.account_id WHERE f.deposit_id = ?1 ORDER BY f.id",
        [&](db::Statement& row) -> Status {
          auto acc = row.get_int64(0);
          auto amt = row.get_real(1);
          auto memo = row.get_opt_text(2);
          auto name = row.get_opt_text(3);
          if (!acc || !amt || !memo || !name) return fail(AppError::database("Could not read a deposit fee"));
          d.fees.push_back({*acc, *amt, std::move(*memo), std::move(*name)});
          return {};
        },
        id);
    if (!walked) return fail(walked.error());
  }
  auto walked = db::query_each(
      c,
      "SELECT id, source_type, source_id, amount, payer, reference FROM deposit_items WHERE "
      "deposit_id = ?1 ORDER BY id",
      [&](db::Statement& row) -> Status {
        auto iid = row.get_int64(0);
        auto type = row.get_text(1);
        auto sid = row.get_int64(2);
        auto amt = row.get_real(3);
        auto payer = row.get_opt_text(4);
        auto ref = row.get_opt_text(5);
        if (!iid || !type || !sid || !amt || !payer || !ref)
          return fail(AppError::database("Could not read a deposit item"));
        d.items.push_back({*iid, std::move(*type), *sid, *amt, std::move(*payer), std::move(*ref)});
        return {};
      },
      id);
  if (!walked) return fail(walked.error());
  return d;
}

// Returns heads without their fees and items; load_deposit is needed for those. Deposits of the
// same date come with the highest id first.
Result<std::vector<Deposit>> query_deposits(db::Database& db, std::int64_t limit) {
  auto c = db.lock();
  // The limit is raised to at least 1, because SQLite takes a negative LIMIT as no limit at all. A
  // limit of 0 therefore returns one row, not none.
  return db::query_all(
      c, std::string(kDepositHead) + " ORDER BY d.deposit_date DESC, d.id DESC LIMIT ?1",
      map_deposit_head, std::max<std::int64_t>(limit, 1));
}

// The order matters: refuse first, then reverse the ledger entry, then release the source rows,
// and delete the deposit last. Loading the deposit also supplies the number for the messages and
// the entry to reverse.
Status remove_deposit(db::Database& db, std::int64_t id) {
  return audit_service::write_audited(
      db,
      [&]() -> Status {
        // Guards inside the transaction: a return recorded meanwhile is seen.
        auto d = load_deposit(db, id);
        if (!d) return fail(d.error());
        auto c = db.lock();
        // Adds up two ways a return is recorded: a payment row whose returns_payment_id points at
        // a payment in this deposit, and a received payment with bounced_at set. One of either
        // kind is enough to refuse, since deleting the deposit would put a returned check back
        // among the waiting items.
        auto returned = db::one_row(db::query_int64(
            c,
            "SELECT (SELECT COUNT(*) FROM payments p WHERE p.deposit_id = ?1 AND EXISTS (SELECT 1 "
            "FROM payments r WHERE r.returns_payment_id = p.id)) + (SELECT COUNT(*) FROM "
            "received_payments WHERE deposit_id = ?1 AND bounced_at IS NOT NULL)",
            id));
        if (!returned) return fail(returned.error());
        if (*returned > 0)
          return fail(AppError::validation(fmt::format(
              "A check in deposit {} was returned by the bank. Undo the return first.", unicode::echoed(d->deposit_number))));
        // A deposit without a journal entry has nothing to reverse, so both the reconciliation
        // guard and the reversal are skipped.
        if (d->journal_entry_id) {
          auto n = ledger_service::count_finalized_reconciled_lines(db, *d->journal_entry_id);
          if (!n) return fail(n.error());
          if (*n > 0)
            return fail(AppError::validation(fmt::format(
                "Deposit {} has cleared the bank in a finalized reconciliation, so it can't be deleted.",
                unicode::echoed(d->deposit_number))));
          // The original entry is countered by a reversal, so the ledger stops counting the
          // deposit before its row disappears. This must follow the reconciliation guard, as a
          // line cleared in a finalized reconciliation must not be undone.
          auto rev = ledger_service::reverse_entry_for_correction(db, *d->journal_entry_id,
                                                                  "Delete " + d->deposit_number);
          if (!rev) return fail(rev.error());
        }
        // Clearing deposit_id is what puts the items back on the waiting list. Items and fees go
        // before the deposit row they refer to, so no step leaves them pointing at a missing
        // deposit. The statements share the single parameter ?1, the deposit's id, and the first
        // failure ends the loop.
        for (const char* sql : {"UPDATE sales_receipts SET deposit_id = NULL WHERE deposit_id = ?1",
                                "UPDATE payments SET deposit_id = NULL WHERE deposit_id = ?1",
                                "UPDATE received_payments SET deposit_id = NULL WHERE deposit_id = ?1",
                                "DELETE FROM deposit_items WHERE deposit_id = ?1",
                                "DELETE FROM deposit_fees WHERE deposit_id = ?1",
                                "DELETE FROM deposits WHERE id = ?1"}) {
          if (auto r = db::execute(c, sql, id); !r) return r;
        }
        return {};
      },
      [&] {
        return audit_service::AuditRow{"deposits", id, "UPDATE", "{}", R"({"action":"delete"})"};
      });
}

}  // namespace velquorn::deposit_service
