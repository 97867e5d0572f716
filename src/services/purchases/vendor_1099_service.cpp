/*
 * Adds up what was paid to 1099-eligible vendors in a calendar year and reports those who reach a
 * threshold. compute_1099_vendor_amounts starts from one SQL total per vendor and, when the
 * settings say "selected", replaces it with the part that split_1099_payments_by_account traces to
 * the chosen accounts. Totals and split must count the same payments, so both are built from the
 * same SQL fragments. Functions that take a Connection work under the caller's lock, while those
 * that take a Database lock it themselves; list_subcontractors does so and then calls
 * compute_1099_vendor_amounts, so the lock has to be re-entrant on one thread.
 */
#include "services/purchases/vendor_1099_service.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "common/json.h"
#include "common/money.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/purchases/vendor_service.h"

namespace velquorn::vendor_1099_service {

// This file's private pieces; the folder's sources are compiled in batches, so they keep a name.
namespace counted_1099 {

namespace rows = models::rows;

// The counted bill payments of a period (?1 to ?2). A void row is judged by the payment it takes
// back, so a void always lands in the same class as its payment: card accounts and card-like
// methods are left out on both sides.
#define VQ_1099_BILL_PAYMENTS_FROM                                                                        \
  " FROM bill_payments bp"                                                                               \
  " JOIN bills b ON b.id = bp.bill_id"                                                                   \
  " LEFT JOIN bill_payments orig ON orig.id = bp.voids_payment_id"                                       \
  " LEFT JOIN bank_accounts ba ON ba.id = COALESCE(orig.bank_account_id, bp.bank_account_id)"            \
  " WHERE COALESCE(b.status, '') <> 'void' AND bp.payment_date >= ?1 AND bp.payment_date <= ?2"          \
  " AND COALESCE(ba.account_type, '') <> 'credit_card'"                                                  \
  " AND LOWER(COALESCE(orig.payment_method, bp.payment_method, '')) NOT IN"                              \
  " ('credit_card', 'debit_card', 'card', 'paypal')"

// The direct payments of a period: register checks, categorised bank lines and prepayments to a
// vendor, unless an entry reverses them (a reversal has a source type of its own).
#define VQ_1099_DIRECT_ENTRIES_WHERE                                                                      \
  " je.vendor_id IS NOT NULL"                                                                            \
  " AND je.source_type IN ('bank_register', 'bank_transaction', 'vendor_prepayment')"                    \
  " AND je.entry_date >= ?1 AND je.entry_date <= ?2"                                                     \
  " AND NOT EXISTS (SELECT 1 FROM journal_entries r WHERE r.reverses_entry_id = je.id)"

// Sums signed amounts but counts just the positive bill payments: a payment of 500 and a row of
// -500 that takes it back give total 0 and count 1. A direct entry is grouped by its id, so it
// counts once however many bank lines it has, and one without a line on account type 1 drops out.
// The LEFT JOIN keeps eligible vendors who were paid nothing, at 0. The reader takes these columns
// by position, 0 to 12.
constexpr std::string_view kVendorTotalsSql =
    "WITH pay(vendor_id, amount, cnt) AS ("
    " SELECT b.vendor_id, bp.amount, CASE WHEN bp.amount > 0 THEN 1 ELSE 0 END" VQ_1099_BILL_PAYMENTS_FROM
    " UNION ALL"
    " SELECT je.vendor_id, SUM(COALESCE(l.credit_amount, 0) - COALESCE(l.debit_amount, 0)), 1"
    " FROM journal_entries je"
    " JOIN journal_entry_lines l ON l.journal_entry_id = je.id"
    " JOIN accounts a ON a.id = l.account_id AND a.account_type_id = 1"
    " WHERE" VQ_1099_DIRECT_ENTRIES_WHERE " GROUP BY je.id),"
    " totals AS (SELECT vendor_id, SUM(amount) AS total, SUM(cnt) AS cnt FROM pay GROUP BY vendor_id)"
    " SELECT v.id, v.vendor_number, v.company_name, v.contact_name, v.address_line1, v.address_line2, v.city,"
    " v.state, v.postal_code, v.tax_id, v.tax_id_type, COALESCE(t.total, 0), COALESCE(t.cnt, 0)"
    " FROM vendors v LEFT JOIN totals t ON t.vendor_id = v.id"
    " WHERE v.is_1099_eligible = 1"
    " ORDER BY v.company_name COLLATE BINARY, v.id";

// One row per payment, not summed, because each payment is shared out by the accounts of its own
// bill.
constexpr std::string_view kSplitBillPaymentsSql =
    "SELECT b.vendor_id, bp.bill_id, bp.amount" VQ_1099_BILL_PAYMENTS_FROM
    " AND b.vendor_id IN (SELECT id FROM vendors WHERE is_1099_eligible = 1)";

// The order by entry id is required: the reader starts a new entry whenever the id changes. The
// LEFT JOIN keeps a line whose account row is missing, so its amount still weighs in the split.
constexpr std::string_view kSplitDirectLinesSql =
    "SELECT je.id, je.vendor_id, je.source_type, je.source_id, a.account_type_id, l.account_id,"
    " COALESCE(l.debit_amount, 0), COALESCE(l.credit_amount, 0)"
    " FROM journal_entries je"
    " JOIN journal_entry_lines l ON l.journal_entry_id = je.id"
    " LEFT JOIN accounts a ON a.id = l.account_id"
    " WHERE" VQ_1099_DIRECT_ENTRIES_WHERE
    " AND je.vendor_id IN (SELECT id FROM vendors WHERE is_1099_eligible = 1)"
    " ORDER BY je.id, l.line_order, l.id";

#undef VQ_1099_BILL_PAYMENTS_FROM
#undef VQ_1099_DIRECT_ENTRIES_WHERE

// Both bounds are inclusive and compared as text, hence the padding to four digits: 2025 gives
// 2025-01-01 and 2025-12-31.
std::string period_start(std::int32_t year) { return fmt::format("{:04}-01-01", year); }
std::string period_end(std::int32_t year) { return fmt::format("{:04}-12-31", year); }

using Shares = std::vector<std::pair<std::int64_t, double>>;  // (account, share), adding up to 1

// Account id 0 stands for payables when the books have none.
std::int64_t payables_account(db::Connection& c) {
  // The role is tried before the number 2000. A failed lookup is treated like no match, so this
  // function has no error to report.
  auto by_role = db::query_int64(c, "SELECT id FROM accounts WHERE system_role = 'accounts_payable' ORDER BY id LIMIT 1");
  if (by_role && *by_role) return **by_role;
  auto by_number = db::query_int64(c, "SELECT id FROM accounts WHERE account_number = '2000' ORDER BY id LIMIT 1");
  if (by_number && *by_number) return **by_number;
  return 0;
}

// Per account, in order of first appearance.
struct AccountAmounts {
  std::vector<std::pair<std::int64_t, double>> items;
  // Amounts of the same account merge in place: adding 100 to account 7, 50 to account 9 and 25 to
  // account 7 leaves (7, 125), (9, 50) and a total of 175.
  void add(std::int64_t account, double amount) {
    for (auto& [a, v] : items)
      if (a == account) {
        v += amount;
        return;
      }
    items.emplace_back(account, amount);
  }
  double total() const {
    double t = 0;
    for (const auto& [a, v] : items) t += v;
    return t;
  }
};

// Answers how a bill's cost divides among accounts, so that a payment of the bill can be divided
// the same way. It keeps a reference to the connection, which must outlive it. Calling preload
// first is an optimisation: `of` reads a bill it does not know by itself.
class BillShares {
 public:
  BillShares(db::Connection& c, std::int64_t payables) : c_(c), payables_(payables) {}

  // Computed once per bill and reused for the bill's other payments.
  Result<const Shares*> of(std::int64_t bill_id) {
    if (auto it = cache_.find(bill_id); it != cache_.end()) return &it->second;
    auto amounts = read_amounts(bill_id);
    if (!amounts) return fail(amounts.error());
    return &cache_.emplace(bill_id, shares_of(*amounts)).first->second;
  }

  // Reads the shares of many bills at once, so a year of payments costs two statements instead
  // of two a bill. The lines come in the same order as read_amounts reads them.
  Status preload(const std::vector<std::int64_t>& bill_ids) {
    // The ids travel as one JSON parameter that json_each unpacks, so the statement text stays the
    // same for any number of bills.
    const std::string ids = db::id_list(bill_ids);
    std::map<std::int64_t, AccountAmounts> amounts;
    // No bill is read by both statements: the first needs a journal entry and sums its debits, the
    // second takes bills without one and sums their own lines. Ordering by the smallest line id
    // gives the accounts in order of first appearance.
    for (const char* sql :
         {"SELECT b.id, l.account_id, SUM(l.debit_amount) FROM bills b JOIN journal_entry_lines l ON "
          "l.journal_entry_id = b.journal_entry_id WHERE b.id IN (SELECT value FROM json_each(?1)) AND "
          "l.debit_amount > 0 GROUP BY b.id, l.account_id ORDER BY b.id, MIN(l.id)",
          "SELECT bl.bill_id, bl.account_id, SUM(bl.line_total) FROM bill_line_items bl JOIN bills b ON "
          "b.id = bl.bill_id WHERE b.journal_entry_id IS NULL AND b.id IN (SELECT value FROM "
          "json_each(?1)) AND bl.account_id IS NOT NULL GROUP BY bl.bill_id, bl.account_id ORDER BY "
          "bl.bill_id, MIN(bl.id)"}) {
      auto walked = db::query_each(
          c_, sql,
          [&](db::Statement& row) -> Status {
            std::int64_t bill = 0, account = 0;
            double amount = 0;
            VQ_READ(bill, rows::int64(row, 0));
            VQ_READ(account, rows::int64(row, 1));
            VQ_READ(amount, rows::amount_or(row, 2, 0));
            amounts[bill].add(account, amount);
            return {};
          },
          ids);
      if (!walked) return fail(walked.error());
    }
    // Walks the requested ids, not the rows found, so a bill without any amounts is cached too,
    // with its whole share on payables. Shares already in the cache are left as they are.
    for (const auto id : bill_ids)
      if (!cache_.contains(id)) cache_.emplace(id, shares_of(amounts[id]));
    return {};
  }

 private:
  // Debits of 300 and 100 become shares of 0.75 and 0.25. With no lines, or lines that net to
  // zero, there is nothing to divide by, so payables takes the full 1.0 and the payment is still
  // accounted for.
  Shares shares_of(const AccountAmounts& amounts) const {
    Shares shares;
    const double total = amounts.total();
    if (amounts.items.empty() || money::is_zero(total)) {
      shares.emplace_back(payables_, 1.0);
    } else {
      for (const auto& [account, amount] : amounts.items) shares.emplace_back(account, amount / total);
    }
    return shares;
  }

  // Reads a single bill by the same rules as preload; the two must change together, or a bill's
  // shares would depend on which one read it.
  Result<AccountAmounts> read_amounts(std::int64_t bill_id) {
    auto entry = db::query_one(
        c_, "SELECT journal_entry_id FROM bills WHERE id = ?1",
        [](const db::Statement& st) { return rows::opt_int64(st, 0); }, bill_id);
    // A failed read or an unknown bill is treated as a bill without an entry; an unknown bill then
    // usually finds no lines and ends up on payables.
    const std::optional<std::int64_t> entry_id = entry && *entry ? **entry : std::nullopt;
    AccountAmounts out;
    // Each text takes one parameter, but not the same one: the entry id for the first, the bill id
    // for the second.
    const std::string_view sql =
        entry_id ? "SELECT account_id, SUM(debit_amount) FROM journal_entry_lines"
                   " WHERE journal_entry_id = ?1 AND debit_amount > 0 GROUP BY account_id ORDER BY MIN(id)"
                 : "SELECT account_id, SUM(line_total) FROM bill_line_items"
                   " WHERE bill_id = ?1 AND account_id IS NOT NULL GROUP BY account_id ORDER BY MIN(id)";
    auto walked = db::query_each(
        c_, sql,
        [&](const db::Statement& st) -> Status {
          std::int64_t account = 0;
          double amount = 0;
          VQ_READ(account, rows::int64(st, 0));
          VQ_READ(amount, rows::amount_or(st, 1, 0));
          out.add(account, amount);
          return {};
        },
        entry_id ? *entry_id : bill_id);
    if (!walked) return fail(walked.error());
    return out;
  }

  db::Connection& c_;
  std::int64_t payables_;
  // Nothing is erased or overwritten here, and an unordered_map keeps its elements in place when
  // it grows, so the pointers `of` hands out stay valid as long as this object lives.
  std::unordered_map<std::int64_t, Shares> cache_;
};

// Divides x in proportion to each account's net debit, which may be negative: x = 90 over debits
// of 100 and -10 adds 100 and -10. When the net debits cancel out there is no proportion to go by,
// and nothing is added.
void spread(AccountSplit& split, std::int64_t vendor, double x, const AccountAmounts& over) {
  const double a = over.total();
  if (money::is_zero(a)) return;
  for (const auto& [account, net_debit] : over.items) split[{vendor, account}] += x * net_debit / a;
}

// The amount may be negative: with shares 0.75 and 0.25, a payment of 400 adds 300 and 100, and a
// row of -400 takes the same amounts off again.
void add_shares(AccountSplit& split, std::int64_t vendor, double amount, const Shares& shares) {
  for (const auto& [account, share] : shares) split[{vendor, account}] += share * amount;
}

// One direct entry read from its lines.
struct DirectEntry {
  std::int64_t id = 0;
  std::int64_t vendor_id = 0;
  std::string source_type;
  // For a vendor prepayment this is the credit whose applications lead to the bills it paid;
  // without it the entry is divided by its own lines.
  std::optional<std::int64_t> source_id;
  double paid = 0;        // money out of the bank: credit − debit on cash and bank lines
  AccountAmounts others;  // net debit per other account
};

// Divides what left the bank among accounts. A prepayment follows the bills it was applied to, and
// what is not applied falls back to the entry's own other lines, as for the remaining source
// types.
Status split_direct_entry(db::Connection& c, AccountSplit& split, BillShares& bills, DirectEntry& e) {
  double f = e.paid;
  if (money::is_zero(f)) return {};
  if (e.source_type == "vendor_prepayment" && e.source_id) {
    // Collected in full before any bill is looked up, so the statements run by `of` start after
    // this walk has ended.
    std::vector<std::pair<std::int64_t, double>> applications;
    auto walked = db::query_each(
        c,
        "SELECT bill_id, amount FROM vendor_credit_applications WHERE credit_id = ?1 ORDER BY id",
        [&](const db::Statement& row) -> Status {
          std::int64_t bill = 0;
          double amount = 0;
          VQ_READ(bill, rows::int64(row, 0));
          VQ_READ(amount, rows::amount(row, 1));
          applications.emplace_back(bill, amount);
          return {};
        },
        *e.source_id);
    if (!walked) return fail(walked.error());
    for (const auto& [bill, amount] : applications) {
      // An application can take no more than what is left of the payment. With 1000 paid and
      // applications of 700 and 500, the first takes 700 and the second 300; with one application
      // of 600, the other 400 is spread over the entry's own lines.
      const double e_amt = std::min(amount, std::max(f, 0.0));
      // The bill may not be among the preloaded ones, since it need not have a counted payment in
      // the year; it is then read here and cached.
      auto shares = bills.of(bill);
      if (!shares) return fail(shares.error());
      add_shares(split, e.vendor_id, e_amt, **shares);
      f -= e_amt;
    }
    if (!money::is_zero(f)) spread(split, e.vendor_id, f, e.others);
    return {};
  }
  spread(split, e.vendor_id, f, e.others);
  return {};
}

}  // namespace counted_1099

using namespace counted_1099;

// The year decides: 2025 gives 600.00 and 2026 gives 2000.00. A total equal to the threshold is
// reported.
double default_1099_threshold(std::int32_t tax_year) { return tax_year >= 2026 ? 2000.00 : 600.00; }

Result<models::Form1099Settings> load_1099_account_settings(db::Connection& c) {
  models::Form1099Settings settings;
  auto counts = db::query_one(
      c, "SELECT counts FROM form_1099_settings WHERE id = 1",
      [](const db::Statement& st) { return rows::text(st, 0); });
  // Just the exact text "selected" is taken over; a missing row, a failed read or another text
  // leaves the model's default. A failure to read the account list, in contrast, is returned.
  if (counts && *counts && **counts == "selected") settings.counts = "selected";
  // The order is required: callers look accounts up in this list with std::binary_search.
  auto ids = db::query_all(c, "SELECT account_id FROM form_1099_accounts ORDER BY account_id",
                           [](const db::Statement& s) { return rows::int64(s, 0); });
  if (!ids) return fail(ids.error());
  settings.account_ids = std::move(*ids);
  return settings;
}

// Answers amounts keyed by (vendor, account), whatever the settings choose. They are left
// unrounded, and callers round after adding up: 100 divided by three equal shares sums back to
// 100, while three rounded shares of 33.33 would give 99.99.
Result<AccountSplit> split_1099_payments_by_account(db::Connection& c, std::int32_t tax_year) {
  const std::string from = period_start(tax_year);
  const std::string to = period_end(tax_year);
  AccountSplit split;
  BillShares bills(c, payables_account(c));

  struct BillRow {
    std::int64_t vendor = 0, bill = 0;
    double amount = 0;
  };
  std::vector<BillRow> bill_rows;
  {
    auto read = db::query_all(
        c, kSplitBillPaymentsSql,
        [](const db::Statement& s) -> Result<BillRow> {
          BillRow r;
          VQ_READ(r.vendor, rows::int64(s, 0));
          VQ_READ(r.bill, rows::int64(s, 1));
          VQ_READ(r.amount, rows::amount(s, 2));
          return r;
        },
        from, to);
    if (!read) return fail(read.error());
    bill_rows = std::move(*read);
  }
  {
    // A bill paid in several parts appears once per payment, so the ids are sorted and made unique
    // before the preload.
    std::vector<std::int64_t> ids;
    ids.reserve(bill_rows.size());
    for (const auto& r : bill_rows) ids.push_back(r.bill);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (auto r = bills.preload(ids); !r) return fail(r.error());
  }
  for (const auto& r : bill_rows) {
    auto shares = bills.of(r.bill);
    if (!shares) return fail(shares.error());
    add_shares(split, r.vendor, r.amount, **shares);
  }

  // The direct entries' lines come in entry order; each entry is split once its lines are read.
  std::vector<DirectEntry> entries;
  {
    auto walked = db::query_each(
        c, kSplitDirectLinesSql,
        [&](db::Statement& row) -> Status {
          std::int64_t id = 0, account = 0;
          VQ_READ(id, rows::int64(row, 0));
          // Lines of entries 5, 5 and 8 make two entries: the second line joins the first, the
          // third starts a new one. The header columns are read from an entry's first line alone.
          if (entries.empty() || entries.back().id != id) {
            DirectEntry e;
            e.id = id;
            VQ_READ(e.vendor_id, rows::int64(row, 1));
            VQ_READ(e.source_type, rows::text(row, 2));
            VQ_READ(e.source_id, rows::opt_int64(row, 3));
            entries.push_back(std::move(e));
          }
          std::optional<std::int32_t> type;
          double debit = 0, credit = 0;
          VQ_READ(type, rows::opt_int32(row, 4));
          VQ_READ(account, rows::int64(row, 5));
          VQ_READ(debit, rows::amount(row, 6));
          VQ_READ(credit, rows::amount(row, 7));
          // The signs are mirrored so that both sides come out positive for a payment: a bank
          // credit of 500 adds 500 to `paid`, and the matching expense debit adds 500 to `others`.
          // A missing account type is not equal to 1 and lands in `others`.
          if (type == 1)
            entries.back().paid += credit - debit;
          else
            entries.back().others.add(account, debit - credit);
          return {};
        },
        from, to);
    if (!walked) return fail(walked.error());
  }
  for (auto& e : entries)
    if (auto r = split_direct_entry(c, split, bills, e); !r) return fail(r.error());
  return split;
}

// Works in three steps: total paid per eligible vendor, the cut to the chosen accounts when the
// settings ask for it, then the threshold. The threshold must come last, since it is applied to
// the counted amount and not to all that was paid.
Result<models::Form1099Report> compute_1099_vendor_amounts(db::Database& db, std::int32_t tax_year,
                                                           double threshold) {
  auto c = db.lock();
  models::Form1099Report report;
  report.tax_year = tax_year;
  report.threshold = threshold;

  std::vector<models::Form1099Vendor> vendors;
  {
    auto walked = db::query_each(
        c, kVendorTotalsSql,
        [&](const db::Statement& st) -> Status {
          // A vendor row that cannot be read is skipped, not fatal.
          auto v = [&]() -> Result<models::Form1099Vendor> {
            models::Form1099Vendor v;
            VQ_READ(v.vendor_id, rows::int64(st, 0));
            VQ_READ(v.vendor_number, rows::opt_text(st, 1));
            VQ_READ(v.company_name, rows::text(st, 2));
            VQ_READ(v.contact_name, rows::opt_text(st, 3));
            VQ_READ(v.address_line1, rows::opt_text(st, 4));
            VQ_READ(v.address_line2, rows::opt_text(st, 5));
            VQ_READ(v.city, rows::opt_text(st, 6));
            VQ_READ(v.state, rows::opt_text(st, 7));
            VQ_READ(v.postal_code, rows::opt_text(st, 8));
            VQ_READ(v.tax_id, rows::opt_text(st, 9));
            VQ_READ(v.tax_id_type, rows::text_or(st, 10, "ein"));
            double total = 0;
            VQ_READ(total, rows::amount(st, 11));
            VQ_READ(v.payment_count, rows::int32(st, 12));
            v.total_payments = money::round_cents(total);
            // Keeps the full amount paid; total_payments may be lowered below when just some
            // accounts count.
            v.paid_total = v.total_payments;
            return v;
          }();
          if (v) vendors.push_back(std::move(*v));
          return {};
        },
        period_start(tax_year), period_end(tax_year));
    if (!walked) return fail(walked.error());
  }

  auto settings = load_1099_account_settings(c);
  if (!settings) return fail(settings.error());
  report.counts = settings->counts;
  if (settings->counts == "selected") {
    auto split = split_1099_payments_by_account(c, tax_year);
    if (!split) return fail(split.error());
    const std::vector<std::int64_t>& chosen = settings->account_ids;
    // Adds up each vendor's shares on the chosen accounts; the key is (vendor, account).
    std::unordered_map<std::int64_t, double> counted;
    for (const auto& [key, amount] : *split)
      if (std::binary_search(chosen.begin(), chosen.end(), key.second)) counted[key.first] += amount;
    for (auto& v : vendors) {
      const auto it = counted.find(v.vendor_id);
      // A vendor without a share on a chosen account counts 0, not the full total. With 5000 paid
      // and 3200 of it on chosen accounts, total_payments becomes 3200 and not_counted 1800.
      v.total_payments = it == counted.end() ? 0.0 : money::round_cents(it->second);
      v.not_counted = money::round_cents(v.paid_total - v.total_payments);
    }
    for (const auto id : chosen) {
      auto name = db::query_one(
          c, "SELECT account_number || ' ' || name FROM accounts WHERE id = ?1",
          [](const db::Statement& st) { return rows::text(st, 0); }, id);
      // An account whose label cannot be read is left out of the names, while its id still took
      // part in the counting above.
      if (name && *name) report.counted_accounts.push_back(std::move(**name));
    }
    std::sort(report.counted_accounts.begin(), report.counted_accounts.end());
  }

  // Taken before the threshold, so it includes eligible vendors who were paid little or nothing.
  report.total_vendors = static_cast<std::int32_t>(vendors.size());
  for (auto& v : vendors) {
    // With a threshold of 600, a total of 600.00 stays and 599.99 goes. A threshold of 0 keeps
    // vendors without payments but drops a negative total.
    if (v.total_payments < threshold) continue;
    report.total_reportable_payments += v.total_payments;
    report.vendors.push_back(std::move(v));
  }
  report.vendors_above_threshold = static_cast<std::int32_t>(report.vendors.size());
  return report;
}

// compute_1099_vendor_amounts answers tax IDs as stored (a social security number may be
// sealed): the form opens them, a screen masks them.
Result<models::Form1099Report> build_1099_report(db::Database& db, std::int32_t tax_year,
                                                 std::optional<double> threshold) {
  // A threshold given as 0 is used as 0; just an absent one falls back to the year's default.
  auto report = compute_1099_vendor_amounts(db, tax_year, threshold.value_or(default_1099_threshold(tax_year)));
  if (!report) return report;
  // A screen of the year's recipients, not the form: a social security number shows its last
  // four digits, as every list does.
  for (auto& v : report->vendors)
    v.tax_id = vendor_service::shown_tax_id(db, nullptr, v.tax_id, v.tax_id_type);
  return report;
}

// The added filter starts with AND, so the select text before it must already end in a WHERE
// condition; grouping and order have to follow the filter.
Result<std::vector<models::VendorSummary>> query_1099_eligible_vendors(db::Database& db) {
  auto c = db.lock();
  return db::query_all(c,
                       std::string(VQ_VENDOR_SUMMARY_SELECT " AND v.is_1099_eligible = 1") +
                           models::kVendorSummaryGroup + " ORDER BY v.company_name",
                       models::map_row<models::VendorSummary>);
}

Result<models::Form1099Settings> store_1099_settings(db::Database& db, models::Form1099Settings settings) {
  if (settings.counts != "all" && settings.counts != "selected")
    return fail(AppError::validation(fmt::format(
        "Unknown 1099 setting '{}'.", unicode::echoed(settings.counts))));
  auto& ids = settings.account_ids;
  // Ids 7, 3, 7 become 3, 7, so each account is checked and inserted once.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // An empty list is accepted with "all". Ids sent along with "all" are stored as well, so the
  // choice is there when "selected" is set later.
  if (settings.counts == "selected" && ids.empty())
    return fail(AppError::validation(
        "Choose at least one account to count, or count everything paid to 1099 vendors."));
  auto c = db.lock();
  auto saved = db::in_transaction(db, [&](db::Connection& conn) -> Status {
    // All accounts are checked before the first write, and an unknown one ends the transaction's
    // work with the old settings unchanged.
    for (const auto id : ids) {
      auto found = db::query_int64(conn, "SELECT EXISTS (SELECT 1 FROM accounts WHERE id = ?1)", id);
      if (!found) return fail(found.error());
      if (!*found || !**found) return fail(AppError::not_found(fmt::format("account {} not found", id)));
    }
    // The settings are a single row with id 1, created on the first save and updated after that.
    if (auto r = db::execute(conn,
                             "INSERT INTO form_1099_settings (id, counts, updated_at) VALUES (1, "
                             "?1, datetime('now'))"
                             " ON CONFLICT (id) DO UPDATE SET counts = excluded.counts, updated_at "
                             "= excluded.updated_at",
                             settings.counts);
        !r)
      return r;
    // The list is replaced as a whole; sharing the transaction with the inserts keeps a failure
    // halfway from leaving it empty.
    if (auto r = conn.exec("DELETE FROM form_1099_accounts"); !r) return r;
    for (const auto id : ids) {
      if (auto r = db::execute(conn, "INSERT INTO form_1099_accounts (account_id) VALUES (?1)", id);
          !r)
        return r;
    }
    return {};
  });
  if (!saved) return fail(saved.error());
  return load_1099_account_settings(c);
}

Result<models::Form1099Accounts> query_1099_accounts(db::Database& db, std::int32_t tax_year) {
  auto c = db.lock();
  auto settings = load_1099_account_settings(c);
  if (!settings) return fail(settings.error());
  auto split = split_1099_payments_by_account(c, tax_year);
  if (!split) return fail(split.error());
  std::unordered_map<std::int64_t, double> paid;
  // Sums over vendors, so each account shows what all eligible vendors were paid through it,
  // whether or not the account is chosen.
  for (const auto& [key, amount] : *split) paid[key.second] += amount;

  models::Form1099Accounts out;
  out.tax_year = tax_year;
  out.counts = settings->counts;
  const auto& chosen = settings->account_ids;
  auto walked = db::query_each(
      c,
      "SELECT a.id, a.account_number, a.name, at.category, a.is_active"
      " FROM accounts a JOIN account_types at ON at.id = a.account_type_id"
      " ORDER BY a.account_number COLLATE BINARY",
      [&](db::Statement& s) -> Status {
        models::Form1099Account a;
        bool active = false;
        VQ_READ(a.account_id, rows::int64(s, 0));
        VQ_READ(a.account_number, rows::text_or(s, 1, ""));
        VQ_READ(a.account_name, rows::text_or(s, 2, ""));
        VQ_READ(a.category, rows::text_or(s, 3, ""));
        VQ_READ(active, rows::flag_nonzero(s, 4));
        const auto it = paid.find(a.account_id);
        a.paid = it == paid.end() ? 0.0 : money::round_cents(it->second);
        a.selected = std::binary_search(chosen.begin(), chosen.end(), a.account_id);
        // An account is listed when its amount is not zero in either direction, when it is an
        // active expense account, or when it is already chosen. The last case keeps an inactive
        // account with no payments visible, so that it can still be deselected.
        if (money::is_positive(std::abs(a.paid)) || (a.category == "expense" && active) || a.selected)
          out.accounts.push_back(std::move(a));
        return {};
      });
  if (!walked) return fail(walked.error());
  return out;
}

// Joins two readings: contact data and open bills from SQL, then the year's payments from the 1099
// computation. Bill count and unpaid balance cover all years; only the payment figures belong to
// tax_year.
Result<std::vector<models::SubcontractorRow>> list_subcontractors(db::Database& db, std::int32_t tax_year) {
  auto c = db.lock();
  // The command answers the database's own text here, without the kind's prefix.
  const auto plain = [](const AppError& e) { return fail(AppError::other(e.message)); };
  // The void test sits in the join condition, so a vendor without bills keeps a row. COUNT(b.id)
  // skips the NULL of that row and gives 0, where COUNT(*) would give 1. Of the tax ID, just its
  // presence is answered.
  auto read = db::query_all(
      c,
      "SELECT v.id, v.company_name, v.contact_name, v.email, v.phone, v.tax_id_type,"
      " v.tax_id IS NOT NULL AND v.tax_id <> '', COALESCE(v.w9_received, 0) = 1,"
      " COUNT(b.id), COALESCE(SUM(b.balance_due), 0)"
      " FROM vendors v LEFT JOIN bills b ON b.vendor_id = v.id AND COALESCE(b.status, '') <> 'void'"
      " WHERE v.is_1099_eligible = 1 AND v.is_active = 1"
      " GROUP BY v.id ORDER BY v.id",
      [](const db::Statement& s) -> Result<models::SubcontractorRow> {
    models::SubcontractorRow r;
    VQ_READ(r.vendor_id, rows::int64(s, 0));
    VQ_READ(r.company_name, rows::text(s, 1));
    VQ_READ(r.contact_name, rows::opt_text(s, 2));
    VQ_READ(r.email, rows::opt_text(s, 3));
    VQ_READ(r.phone, rows::opt_text(s, 4));
    VQ_READ(r.tax_id_type, rows::opt_text(s, 5));
    VQ_READ(r.has_tax_id, rows::flag_nonzero(s, 6));
    VQ_READ(r.w9_received, rows::flag_nonzero(s, 7));
    VQ_READ(r.total_bills, rows::int64(s, 8));
    VQ_READ(r.unpaid_balance, rows::amount(s, 9));
    return r;
  });
  if (!read) return plain(read.error());
  auto list = std::move(*read);

  // Threshold 0 brings in vendors with no payments too. A vendor with a negative counted total is
  // missing from the report, and its row keeps the default amounts.
  auto report = compute_1099_vendor_amounts(db, tax_year, 0.0);
  if (!report) return fail(AppError::other(report.error().to_string()));
  std::unordered_map<std::int64_t, const models::Form1099Vendor*> by_id;
  // The map points into report->vendors, which must not change or go away before the loop below is
  // done.
  for (const auto& v : report->vendors) by_id.emplace(v.vendor_id, &v);
  for (auto& row : list) {
    if (const auto it = by_id.find(row.vendor_id); it != by_id.end()) {
      row.ytd_payments = it->second->paid_total;
      row.amount_1099 = it->second->total_payments;
    }
  }
  // The stable sort keeps vendors with equal payments in the id order the query gave them.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a.ytd_payments > b.ytd_payments; });
  return list;
}

}  // namespace velquorn::vendor_1099_service
