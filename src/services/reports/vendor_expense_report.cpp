// Expense by vendor and a vendor's transactions, on either basis.
// Each body reads under one hold of the database lock so its figures come from one state of the
// books, and sorts and totals after the reads. Nothing here writes.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <ranges>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "common/clock.h"
#include "common/dates.h"
#include "common/json_writer.h"
#include "common/money.h"
#include "common/reply_outlet.h"
#include "db/all_rows.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "models/json_io.h"
#include "models/row_read.h"
#include "db/month_balances.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/report_service.h"

namespace velquorn::report_service {

namespace {

using namespace models::rows;

// The source words of entries that move money straight through a bank or card account and are
// not the posting of a document the cash basis counts by its own dates (invoices, bills, pay
// runs). An entry without a source word counts too.
#define VQ_MONEY_ENTRY_SOURCES                                                                \
  "'', 'manual', 'sales_receipt', 'bank_register', 'bank_transaction', 'deposit', "           \
  "'returned_check', 'returned_received_payment', 'mileage_reimbursement'"

}  // namespace




namespace {

// Bills, bill payments and payroll reach the vendor report through their documents, never
// through their entries; a vendor credit only counts on the accrual basis.
#define VQ_CASH_EXPENSE_SOURCES VQ_MONEY_ENTRY_SOURCES
#define VQ_ACCRUAL_EXPENSE_SOURCES VQ_MONEY_ENTRY_SOURCES ", 'vendor_credit'"

// Each entry's expense lines netted, tied to a vendor: the entry's own, else its vendor
// credit's, else (for a reversal) the reversed entry's or its vendor credit's. The credits'
// vendors are gathered once per statement: the credits have no index by entry. The period's
// entries are walked on the date index, which carries the columns the filter and the vendor
// need, and the many without a vendor of their own, not reversing and not a credit's are dropped
// there, before anything else of theirs is looked up. The credit's and the reversed entry's
// vendors and the reversed entry's source are each read by a lookup that the rare entry needing
// it alone runs, so an entry naming its vendor costs no more than that. An entry without expense
// lines comes back with a NULL expense and is passed over by the reader, which keeps the line
// sum to one evaluation per entry. The expense and money accounts are lists taken once: the `+`
// keeps the lines' own entry index as the way in, and `l.account_id > 0` (every line) opens the
// index that carries their accounts and amounts. The source words and the entry's other columns
// are tested on the entries the dates chose (`+`): planned without statistics, the source or
// vendor index would otherwise lead and read every entry of those sources in the books.
#define VQ_ENTRY_VENDOR                                                                       \
  "COALESCE(je.vendor_id, (SELECT vendor FROM credit_vendor WHERE entry = je.id), "           \
  "CASE WHEN je.source_type = 'reversal' THEN (SELECT COALESCE(r.vendor_id, "                 \
  "(SELECT vendor FROM credit_vendor WHERE entry = r.id)) FROM journal_entries r "            \
  "WHERE r.id = je.reverses_entry_id) END)"
#define VQ_ENTRY_EXPENSE_QUERY(columns, expense, sources, joins, among)                     \
  "WITH credit_vendor AS (SELECT journal_entry_id AS entry, MIN(vendor_id) AS vendor "         \
  "FROM vendor_credits WHERE journal_entry_id IS NOT NULL GROUP BY journal_entry_id) "         \
  "SELECT " columns ", " expense " FROM journal_entries je " joins                            \
  "WHERE je.is_posted = 1 AND je.entry_date >= ?1 AND je.entry_date <= ?2 "                   \
  "AND (+je.vendor_id IS NOT NULL OR +je.reverses_entry_id IS NOT NULL "                      \
  "OR +je.id IN (SELECT journal_entry_id FROM vendor_credits)) "                              \
  "AND (+je.source_type IS NULL OR +je.source_type IN (" sources ") "                         \
  "OR (je.source_type = 'reversal' AND EXISTS (SELECT 1 FROM journal_entries r "              \
  "WHERE r.id = je.reverses_entry_id AND (r.source_type IS NULL "                             \
  "OR r.source_type IN (" sources "))))) " among

#define VQ_EXPENSE_ACCOUNTS                                                                   \
  "(SELECT a.id FROM accounts a JOIN account_types at ON at.id = a.account_type_id "          \
  "WHERE at.category = 'expense')"
#define VQ_ACCRUAL_EXPENSE                                                                    \
  "(SELECT SUM(l.debit_amount - l.credit_amount) FROM journal_entry_lines l "                 \
  "WHERE l.journal_entry_id = je.id AND l.account_id > 0 AND +l.account_id IN " VQ_EXPENSE_ACCOUNTS ")"
// On cash only an entry that moves a bank or card account counts: its expense is NULL without
// such a line, found in the same pass over its lines as the expense.
#define VQ_CASH_EXPENSE                                                                       \
  "(SELECT CASE WHEN MAX(+l.account_id IN (SELECT ba.id FROM accounts ba "                   \
  "WHERE ba.account_type_id IN (1, 7))) THEN SUM(CASE WHEN +l.account_id IN "                 \
  VQ_EXPENSE_ACCOUNTS " THEN l.debit_amount - l.credit_amount END) END "                     \
  "FROM journal_entry_lines l WHERE l.journal_entry_id = je.id AND l.account_id > 0)"

// A transaction row needs the entry's own texts, its vendor's name and its register details. A
// vendor's total needs only the vendor's id and the amount: the rows are added up by vendor as
// they come and each vendor's name (and whether it is still on file) is read once after.
#define VQ_ROW_COLUMNS                                                                        \
  "je.id, je.entry_date, je.entry_number, je.description, COALESCE(je.source_type, ''), "     \
  "v.id, v.company_name, d.bank_account_id, d.entry_type, d.check_number, d.memo"
#define VQ_ROW_JOINS                                                                          \
  "JOIN vendors v ON v.id = " VQ_ENTRY_VENDOR " "                                            \
  "LEFT JOIN bank_register_details d ON d.journal_entry_id = je.id "
#define VQ_TOTAL_COLUMNS VQ_ENTRY_VENDOR
#define VQ_TOTAL_VENDORS "AND " VQ_ENTRY_VENDOR " IS NOT NULL"

// Every entry of the period is a candidate for the whole report. For one vendor (?3) only the
// entries that can come out as its own are: those naming it, its credits' entries and the
// reversals of either, each found through an index instead of walking the period. They are a
// list the entries are looked up from by id: as a table joined to the entries they led the
// planner to sift every entry of the books first.
#define VQ_ALL_ENTRIES "AND (?3 IS NULL OR v.id = ?3)"
#define VQ_ONE_VENDORS_ENTRIES                                                                \
  VQ_ALL_ENTRIES " AND je.id IN (SELECT id FROM journal_entries WHERE vendor_id = ?3 "        \
  "UNION SELECT journal_entry_id FROM vendor_credits WHERE vendor_id = ?3 "                   \
  "UNION SELECT e.id FROM journal_entries e WHERE e.reverses_entry_id IN ("                  \
  "SELECT id FROM journal_entries WHERE vendor_id = ?3 "                                      \
  "UNION SELECT journal_entry_id FROM vendor_credits WHERE vendor_id = ?3))"
constexpr std::string_view kCashEntryExpenses =
    VQ_ENTRY_EXPENSE_QUERY(VQ_ROW_COLUMNS, VQ_CASH_EXPENSE, VQ_CASH_EXPENSE_SOURCES,
                           VQ_ROW_JOINS, VQ_ALL_ENTRIES);
constexpr std::string_view kAccrualEntryExpenses =
    VQ_ENTRY_EXPENSE_QUERY(VQ_ROW_COLUMNS, VQ_ACCRUAL_EXPENSE, VQ_ACCRUAL_EXPENSE_SOURCES,
                           VQ_ROW_JOINS, VQ_ALL_ENTRIES);
constexpr std::string_view kCashVendorEntryExpenses =
    VQ_ENTRY_EXPENSE_QUERY(VQ_ROW_COLUMNS, VQ_CASH_EXPENSE, VQ_CASH_EXPENSE_SOURCES,
                           VQ_ROW_JOINS, VQ_ONE_VENDORS_ENTRIES);
constexpr std::string_view kAccrualVendorEntryExpenses =
    VQ_ENTRY_EXPENSE_QUERY(VQ_ROW_COLUMNS, VQ_ACCRUAL_EXPENSE, VQ_ACCRUAL_EXPENSE_SOURCES,
                           VQ_ROW_JOINS, VQ_ONE_VENDORS_ENTRIES);
constexpr std::string_view kCashEntryTotals =
    VQ_ENTRY_EXPENSE_QUERY(VQ_TOTAL_COLUMNS, VQ_CASH_EXPENSE, VQ_CASH_EXPENSE_SOURCES, "",
                           VQ_TOTAL_VENDORS);
constexpr std::string_view kAccrualEntryTotals =
    VQ_ENTRY_EXPENSE_QUERY(VQ_TOTAL_COLUMNS, VQ_ACCRUAL_EXPENSE, VQ_ACCRUAL_EXPENSE_SOURCES, "",
                           VQ_TOTAL_VENDORS);

#undef VQ_CASH_EXPENSE
#undef VQ_ACCRUAL_EXPENSE
#undef VQ_EXPENSE_ACCOUNTS
#undef VQ_TOTAL_VENDORS
#undef VQ_TOTAL_COLUMNS
#undef VQ_ROW_JOINS
#undef VQ_ROW_COLUMNS
#undef VQ_ONE_VENDORS_ENTRIES
#undef VQ_ALL_ENTRIES
#undef VQ_ENTRY_EXPENSE_QUERY
#undef VQ_ENTRY_VENDOR
#undef VQ_ACCRUAL_EXPENSE_SOURCES
#undef VQ_CASH_EXPENSE_SOURCES

std::string entry_kind(std::string_view source, const std::optional<std::string>& register_type) {
  if (source == "bank_transaction") return "Bank feed";
  if (source == "vendor_credit") return "Vendor credit";
  if (source == "reversal") return "Void";
  if (!register_type) return "Journal entry";
  if (*register_type == "check") return "Check";
  if (*register_type == "withdrawal") return "Withdrawal";
  return "Register";
}

bool blank(const std::optional<std::string>& s) {
  return !s || std::all_of(s->begin(), s->end(), [](unsigned char ch) { return std::isspace(ch); });
}

// A bill-side row before its expense share is known: the share's statements run after the
// listing statement is done.
struct PendingBillRow {
  std::int64_t vendor_id = 0;
  std::string vendor_name;
  std::int64_t bill_id = 0;
  double amount = 0;  // the cash amount to share out
  double total = 0;
  std::string date;
  std::string number;
  std::string kind;
  bool negate = false;
};

}  // namespace

namespace {

double shares_sum(const AccountLocationAmounts& shares) {
  double sum = 0;
  for (const auto& [key, share] : shares) sum += share.second;
  return sum;
}

}  // namespace

double payment_expense_share(const BillCosts& costs, std::int64_t bill_id, double amount,
                             double bill_total) {
  AccountLocationAmounts shares;
  if (auto it = costs.find(bill_id); it != costs.end())
    allocate_bill_cash(it->second, amount, bill_total, shares);
  return shares_sum(shares);
}

namespace {

// The bill-side rows of the period on the basis (payments, settled bills and refunds on cash;
// bills on accrual), handed to `visit` in collection order, with a vendor only its rows. The
// caller holds the lock.
class BillExpenseRows {
 public:
  using Visit = std::function<void(VendorExpenseItem&&)>;
  BillExpenseRows(db::Connection& conn, std::string_view start, std::string_view end,
                  std::optional<std::int64_t> vendor_id, const Visit& visit)
      : conn_(conn), start_(start), end_(end), vendor_id_(vendor_id), visit_(visit) {}

  Status cash() {
    if (auto r = payments(); !r) return r;
    if (auto r = paid_bills(); !r) return r;
    return refunds();
  }

  // The whole bill counts when it is dated, whatever its lines hold.
  Status accrual() {
    auto walked = db::query_each(
        conn_,
        query("SELECT v.id, v.company_name, b.id, b.bill_date, b.bill_number, b.notes, b.total, "
              "b.total - b.balance_due, b.balance_due FROM bills b "
              "JOIN vendors v ON v.id = b.vendor_id "
              "WHERE b.bill_date >= ?1 AND b.bill_date <= ?2 AND COALESCE(b.status, '') <> 'void'"),
        [&](const db::Statement& s) -> Status {
      VendorExpenseItem item;
      VQ_READ(item.vendor_id, int64(s, 0));
      if (!wanted(item.vendor_id)) return {};
      VQ_READ(item.vendor_name, text(s, 1));
      auto& r = item.row;
      r.kind = "Bill";
      VQ_READ(r.bill_id, int64(s, 2));
      VQ_READ(r.date, text(s, 3));
      VQ_READ(r.number, text(s, 4));
      VQ_READ(r.memo, opt_text(s, 5));
      VQ_READ(r.amount, amount(s, 6));
      VQ_READ(r.paid, amount(s, 7));
      VQ_READ(r.outstanding, amount(s, 8));
      visit_(std::move(item));
      return {};
    });
    if (!walked) return fail(walked.error());
    return {};
  }

 private:
  bool wanted(std::int64_t id) const { return !vendor_id_ || *vendor_id_ == id; }

  // Each source's statement ends on its conditions on the bill `b`; for one vendor it reads that
  // vendor's bills alone.
  db::ParamQuery query(std::string_view sql) const {
    db::ParamQuery q;
    q.sql = sql;
    q.params = {std::string(start_), std::string(end_)};
    if (vendor_id_) q.add(" AND b.vendor_id = ?", *vendor_id_);
    return q;
  }

  // Reads a bill-side source (`read(s, pending)` says whether a row is kept), then turns each
  // kept row into its share of expense.
  template <class Read>
  Status bill_source(std::string_view sql, const Read& read) {
    std::vector<PendingBillRow> pending;
    auto walked = db::query_each(conn_, query(sql), [&](const db::Statement& s) -> Status {
      PendingBillRow p;
      VQ_READ(p.vendor_id, int64(s, 0));
      if (!wanted(p.vendor_id)) return {};
      VQ_READ(p.vendor_name, text(s, 1));
      auto keep = read(s, p);
      if (!keep) return fail(keep.error());
      if (*keep) pending.push_back(std::move(p));
      return {};
    });
    if (!walked) return fail(walked.error());
    return share_out(pending);
  }

  // The bills' costs are read together: a year holds tens of thousands of payments.
  Status share_out(std::vector<PendingBillRow>& pending) {
    std::vector<std::int64_t> bills;
    bills.reserve(pending.size());
    for (const auto& p : pending) bills.push_back(p.bill_id);
    auto costs = bill_costs(conn_, bills);
    if (!costs) return fail(costs.error());
    for (auto& p : pending) {
      const double share = payment_expense_share(*costs, p.bill_id, p.amount, p.total);
      const double value = p.negate ? -share : share;
      VendorExpenseItem item{p.vendor_id, std::move(p.vendor_name), {}};
      item.row.date = std::move(p.date);
      item.row.kind = std::move(p.kind);
      item.row.number = std::move(p.number);
      item.row.amount = value;
      item.row.paid = value;
      item.row.bill_id = p.bill_id;
      visit_(std::move(item));
    }
    return {};
  }

  Status payments() {
    return bill_source(
        "SELECT v.id, v.company_name, bp.amount, b.total, b.id, bp.payment_date, b.bill_number "
        "FROM bill_payments bp JOIN bills b ON b.id = bp.bill_id "
        "JOIN vendors v ON v.id = b.vendor_id "
        "WHERE bp.payment_date >= ?1 AND bp.payment_date <= ?2",
        [](const db::Statement& s, PendingBillRow& p) -> Result<bool> {
          VQ_READ(p.amount, amount(s, 2));
          VQ_READ(p.total, amount(s, 3));
          VQ_READ(p.bill_id, int64(s, 4));
          VQ_READ(p.date, text(s, 5));
          VQ_READ(p.number, text(s, 6));
          p.kind = "Bill payment";
          return true;  // kept whatever its share, 0 included
        });
  }

  // Paid amounts beyond the bill's payment rows count on the bill's own date. Most bills have
  // none: they are passed over in the statement, by the same test the reader makes, before their
  // vendor or texts are read; a bill missing a figure still comes to the reader, which refuses
  // it. The status is tested on the bills the dates chose (`+`): planned without statistics,
  // the status index would read every settled bill of the books.
  Status paid_bills() {
    return bill_source(
        "SELECT v.id, v.company_name, b.id, b.amount_paid, b.total, "
        "COALESCE((SELECT SUM(bp.amount) FROM bill_payments bp WHERE bp.bill_id = b.id), 0) "
        "AS recorded, b.bill_date, b.bill_number FROM bills b JOIN vendors v ON v.id = b.vendor_id "
        "WHERE +b.status IN ('paid', 'partial') AND b.bill_date >= ?1 AND b.bill_date <= ?2 "
        "AND (b.total IS NULL OR b.amount_paid IS NULL "
        "OR (b.total > " VELQUORN_SQL_HALF_CENT " AND b.amount_paid - recorded > " VELQUORN_SQL_HALF_CENT "))",
        [](const db::Statement& s, PendingBillRow& p) -> Result<bool> {
          double paid = 0, recorded = 0;
          VQ_READ(p.bill_id, int64(s, 2));
          VQ_READ(paid, amount(s, 3));
          VQ_READ(p.total, amount(s, 4));
          VQ_READ(recorded, amount(s, 5));
          VQ_READ(p.date, text(s, 6));
          VQ_READ(p.number, text(s, 7));
          p.amount = paid - recorded;
          p.kind = "Paid bill";
          return money::is_positive(p.total) && money::is_positive(p.amount);
        });
  }

  // An invoice's refund shares the source word; it credits no payables line, so its amount is 0
  // and it is passed over. Found by the source word, dates tested after, as for the customers'
  // refunds.
  Status refunds() {
    return bill_source(
        "SELECT v.id, v.company_name, b.id, b.total, "
        "COALESCE((SELECT SUM(l.credit_amount) FROM journal_entry_lines l "
        "JOIN accounts a ON a.id = l.account_id "
        "WHERE l.journal_entry_id = je.id AND a.system_role = 'accounts_payable'), 0), "
        "je.entry_date, b.bill_number FROM journal_entries je "
        "JOIN bills b ON b.id = je.source_id JOIN vendors v ON v.id = b.vendor_id "
        "WHERE je.source_type = 'refund' AND +je.entry_date >= ?1 AND +je.entry_date <= ?2",
        [](const db::Statement& s, PendingBillRow& p) -> Result<bool> {
          VQ_READ(p.bill_id, int64(s, 2));
          VQ_READ(p.total, amount(s, 3));
          VQ_READ(p.amount, amount(s, 4));
          VQ_READ(p.date, text(s, 5));
          VQ_READ(p.number, text(s, 6));
          p.kind = "Refund";
          p.negate = true;
          return money::is_positive(p.total) && money::is_positive(p.amount);
        });
  }

  db::Connection& conn_;
  std::string_view start_;
  std::string_view end_;
  std::optional<std::int64_t> vendor_id_;
  const Visit& visit_;
};

Status each_bill_expense_row(db::Connection& conn, std::string_view start, std::string_view end,
                             bool cash, std::optional<std::int64_t> vendor_id,
                             const std::function<void(VendorExpenseItem&&)>& visit) {
  BillExpenseRows rows(conn, start, end, vendor_id, visit);
  return cash ? rows.cash() : rows.accrual();
}

// An entry's expense as its row carries it: nothing (NULL) without expense lines; the row is
// dropped when the lines net to less than half a cent.
Result<std::optional<double>> entry_expense(const db::Statement& s, int col) {
  double expense = 0;
  VQ_READ(expense, models::rows::amount_or(s, col, 0));
  if (money::is_zero(expense)) return std::optional<double>();
  return std::optional<double>(expense);
}

// Every expense row of the period on the basis in collection order (with a vendor, only its
// rows), handed to `visit` as it is read. The caller holds the lock.
Status each_vendor_expense_row(db::Connection& conn, std::string_view start, std::string_view end,
                               bool cash, std::optional<std::int64_t> vendor_id,
                               const std::function<void(VendorExpenseItem&&)>& visit) {
  if (auto r = each_bill_expense_row(conn, start, end, cash, vendor_id, visit); !r) return r;
  auto wanted = [&](std::int64_t id) { return !vendor_id || *vendor_id == id; };
  return db::query_each(
      conn,
      vendor_id ? (cash ? kCashVendorEntryExpenses : kAccrualVendorEntryExpenses)
                : (cash ? kCashEntryExpenses : kAccrualEntryExpenses),
      [&](const db::Statement& s) -> Status {
        VendorExpenseItem item;
        VQ_READ(item.vendor_id, int64(s, 5));
        if (!wanted(item.vendor_id)) return {};
        std::optional<double> kept;
        VQ_READ(kept, entry_expense(s, 11));
        if (!kept) return {};
        const double expense = *kept;
        VQ_READ(item.vendor_name, text(s, 6));
        std::string source;
        std::optional<std::string> entry_number, description, register_type, check_number, register_memo;
        auto& r = item.row;
        VQ_READ(r.journal_entry_id, int64(s, 0));
        VQ_READ(r.date, text(s, 1));
        VQ_READ(entry_number, opt_text(s, 2));
        VQ_READ(description, opt_text(s, 3));
        VQ_READ(source, text(s, 4));
        VQ_READ(r.bank_account_id, models::rows::opt_int64(s, 7));
        VQ_READ(register_type, opt_text(s, 8));
        VQ_READ(check_number, opt_text(s, 9));
        VQ_READ(register_memo, opt_text(s, 10));
        r.kind = entry_kind(source, register_type);
        r.register_entry_type = register_type;
        r.number = blank(check_number) ? entry_number : check_number;
        r.memo = blank(register_memo) ? description : register_memo;
        r.amount = expense;
        r.paid = expense;
        visit(std::move(item));
        return {};
      },
      start, end, vendor_id);
}

// What the journal-entry rows of the whole period add to a vendor: how many and their amount.
struct EntryExpenseTotal {
  std::int64_t vendor = 0;
  std::string name;
  std::int64_t count = 0;
  double amount = 0;
};

// What the journal-entry rows of the whole period add to each vendor, by vendor id, without the
// entries' texts and register details, which a vendor's total never shows. The rows are added up
// as they come, each vendor's in collection order, and only then are the vendors' names read,
// once each; a vendor no longer on file takes its rows with it. The caller holds the lock.
Result<std::vector<EntryExpenseTotal>> entry_expense_totals(db::Connection& conn,
                                                            std::string_view start,
                                                            std::string_view end, bool cash) {
  std::map<std::int64_t, EntryExpenseTotal> by_vendor;
  {
    auto walked = db::query_each(
        conn, cash ? kCashEntryTotals : kAccrualEntryTotals,
        [&](const db::Statement& s) -> Status {
          std::int64_t vendor = 0;
          std::optional<double> expense;
          VQ_READ(expense, entry_expense(s, 1));
          if (!expense) return {};
          VQ_READ(vendor, int64(s, 0));
          auto& t = by_vendor[vendor];
          t.count += 1;
          t.amount += *expense;
          return {};
        },
        start, end);
    if (!walked) return fail(walked.error());
  }
  std::vector<std::int64_t> ids;
  ids.reserve(by_vendor.size());
  for (const auto& [id, t] : by_vendor) ids.push_back(id);
  std::vector<EntryExpenseTotal> out;
  out.reserve(by_vendor.size());
  auto walked = db::query_each(
      conn, "SELECT id, company_name FROM vendors WHERE id IN (SELECT value FROM json_each(?1))",
      [&](const db::Statement& row) -> Status {
        std::int64_t vendor = 0;
        VQ_READ(vendor, int64(row, 0));
        auto it = by_vendor.find(vendor);
        if (it == by_vendor.end()) return {};
        EntryExpenseTotal t = std::move(it->second);
        t.vendor = vendor;
        VQ_READ(t.name, text(row, 1));
        out.push_back(std::move(t));
        return {};
      },
      db::id_list(ids));
  if (!walked) return fail(walked.error());
  return out;
}

// Vendor totals folded row by row.
class VendorExpenseTally {
 public:
  void add(const VendorExpenseItem& item) {
    const auto& r = item.row;
    if (!r.bill_id) {
      add_entries(item.vendor_id, item.vendor_name, 1, r.amount);
      return;
    }
    auto& t = vendor(item.vendor_id, item.vendor_name);
    if (r.kind == "Bill" || r.kind == "Bill payment") t.bill_count += 1;
    t.total_amount += r.amount;
    t.paid_amount += r.paid;
    t.outstanding += r.outstanding;
  }

  // Journal-entry rows, one or a vendor's already added up: fully paid, counted apart from the
  // bills.
  void add_entries(std::int64_t vendor_id, const std::string& name, std::int64_t count,
                   double amount) {
    auto& t = vendor(vendor_id, name);
    t.other_count += count;
    t.other_amount += amount;
    t.total_amount += amount;
    t.paid_amount += amount;
  }

  ExpenseByVendorReport finish(std::string_view start, std::string_view end, bool cash) {
    ExpenseByVendorReport out;
    out.start_date = std::string(start);
    out.end_date = std::string(end);
    out.basis = cash ? "cash" : "accrual";
    for (auto& [id, t] : by_vendor_) {
      // On the cash basis a vendor whose money nets to nothing has nothing to show.
      if (cash && money::within_half_cent(t.total_amount)) continue;
      out.vendors.push_back(std::move(t));
    }
    std::stable_sort(out.vendors.begin(), out.vendors.end(),
                     [](const VendorExpenseTotals& a, const VendorExpenseTotals& b) {
                       return a.total_amount > b.total_amount;
                     });
    for (const auto& t : out.vendors) out.total_expenses += t.total_amount;
    return out;
  }

 private:
  VendorExpenseTotals& vendor(std::int64_t id, const std::string& name) {
    auto [it, fresh] = by_vendor_.try_emplace(id);
    if (fresh) {
      it->second.vendor_id = id;
      it->second.vendor_name = name;
    }
    return it->second;
  }

  std::map<std::int64_t, VendorExpenseTotals> by_vendor_;
};

}  // namespace

Result<std::vector<VendorExpenseItem>> collect_vendor_expense_rows(
    db::Database& db, std::string_view start, std::string_view end, bool cash,
    std::optional<std::int64_t> vendor_id) {
  std::vector<VendorExpenseItem> out;
  auto conn = db.lock();
  auto walked = each_vendor_expense_row(conn, start, end, cash, vendor_id,
                                        [&](VendorExpenseItem&& item) {
                                          out.push_back(std::move(item));
                                        });
  if (!walked) return fail(walked.error());
  return out;
}

ExpenseByVendorReport summarise_vendor_expenses(std::string_view start, std::string_view end,
                                                const std::vector<VendorExpenseItem>& rows,
                                                bool cash) {
  VendorExpenseTally tally;
  for (const auto& item : rows) tally.add(item);
  return tally.finish(start, end, cash);
}

Result<ExpenseByVendorReport> build_expense_by_vendor(db::Database& db, std::string_view start,
                                                      std::string_view end, bool cash) {
  VendorExpenseTally tally;
  {
    auto conn = db.lock();
    auto walked = each_bill_expense_row(conn, start, end, cash, std::nullopt,
                                        [&](VendorExpenseItem&& item) { tally.add(item); });
    if (!walked) return fail(walked.error());
    auto entries = entry_expense_totals(conn, start, end, cash);
    if (!entries) return fail(entries.error());
    for (const auto& e : *entries) tally.add_entries(e.vendor, e.name, e.count, e.amount);
  }
  return tally.finish(start, end, cash);
}

Result<std::vector<VendorExpenseRow>> build_vendor_expense_transactions(db::Database& db,
                                                                        std::int64_t vendor_id,
                                                                        std::string_view start,
                                                                        std::string_view end,
                                                                        bool cash) {
  auto items = collect_vendor_expense_rows(db, start, end, cash, vendor_id);
  if (!items) return fail(items.error());
  std::vector<VendorExpenseRow> out;
  out.reserve(items->size());
  for (auto& item : *items) out.push_back(std::move(item.row));
  std::stable_sort(out.begin(), out.end(), [](const VendorExpenseRow& a, const VendorExpenseRow& b) {
    return std::tie(a.date, a.kind) < std::tie(b.date, b.kind);
  });
  return out;
}

}  // namespace velquorn::report_service
