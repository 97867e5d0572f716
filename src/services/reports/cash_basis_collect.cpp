// Gathering the cash basis's figures from the settlements: customer payments, invoices paid
// without payment rows, refunds, bill payments and prepayments, payroll, credit refunds and
// entries that move money directly, each spread over the income or cost it settles.
#include "services/reports/report_service.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <span>
#include <cmath>
#include <tuple>
#include <unordered_map>

#include "common/dates.h"
#include "common/json_writer.h"
#include "common/money.h"
#include "db/all_rows.h"
#include "db/books_stamp.h"
#include "db/cash_marks.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "db/month_balances.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/cash_basis_days.h"
#include "services/reports/cash_days_filing.h"
#include "services/reports/report_reads.h"

namespace velquorn::report_service::detail {

namespace {

struct InvoiceAmounts {
  std::int64_t id = 0;
  double subtotal = 0;
  double discount_amount = 0;
  double freight_amount = 0;
  double late_fee_amount = 0;
  double total = 0;
};

struct InvoiceIncomeShare {
  std::optional<std::int64_t> location_id;
  std::string account_number;
  std::string account_name;
  double share = 0;
};


struct CashContext {
  db::Connection& c;
  CashCollector& out;
  std::unordered_map<std::int64_t, std::vector<InvoiceIncomeShare>> shares;
  NumberName sales;
  NumberName freight;
  NumberName late_fee;
};

// The invoice columns read by every step that allocates invoice cash, from `i` (columns 0-5).
constexpr std::string_view kInvoiceAmountsSql =
    "i.id, i.subtotal, i.discount_amount, COALESCE(i.freight_amount, 0), "
    "COALESCE(i.late_fee_amount, 0), i.total";

Status read_invoice_amounts(const db::Statement& s, int first, InvoiceAmounts& inv) {
  if (auto x = take(s.get_int64(first), inv.id); !x) return x;
  if (auto x = take(s.get_real(first + 1), inv.subtotal); !x) return x;
  if (auto x = take(s.get_real(first + 2), inv.discount_amount); !x) return x;
  if (auto x = take(s.get_real(first + 3), inv.freight_amount); !x) return x;
  if (auto x = take(s.get_real(first + 4), inv.late_fee_amount); !x) return x;
  return take(s.get_real(first + 5), inv.total);
}

// Each invoice's income shares, for the invoices named not yet read, read in one statement: an
// invoice's lines grouped by income account and location, each group's part of the merchandise.
Status read_invoice_shares(CashContext& ctx, std::span<const std::int64_t> invoice_ids) {
  std::vector<std::int64_t> ids;
  for (const auto id : invoice_ids)
    if (ctx.shares.try_emplace(id).second) ids.push_back(id);
  if (ids.empty()) return {};
  auto r = db::query_each(
      ctx.c,
      "SELECT li.invoice_id, a.account_number, a.name, li.location_id, "
      "SUM(COALESCE(li.line_total, 0) - COALESCE(li.tax_amount, 0)) "
      "FROM invoice_line_items li "
      "LEFT JOIN services s ON s.id = li.service_id "
      "LEFT JOIN products p ON p.id = li.product_id "
      "LEFT JOIN accounts a ON a.id = CASE WHEN li.service_id IS NOT NULL "
      "THEN s.income_account_id ELSE p.income_account_id END "
      "WHERE li.invoice_id IN (SELECT value FROM json_each(?1)) "
      "GROUP BY li.invoice_id, a.id, li.location_id ORDER BY li.invoice_id, MIN(li.id)",
      [&](db::Statement& s) -> Status {
    std::int64_t invoice = 0;
    std::optional<std::string> number, name;
    InvoiceIncomeShare g;
    if (auto x = take(s.get_int64(0), invoice); !x) return x;
    if (auto x = take(s.get_opt_text(1), number); !x) return x;
    if (auto x = take(s.get_opt_text(2), name); !x) return x;
    if (auto x = take(s.get_opt_int64(3), g.location_id); !x) return x;
    if (auto x = take(s.get_real(4), g.share); !x) return x;
    // A line without an income account earns for the sales revenue account, at its location.
    g.account_number = number ? *number : ctx.sales.first;
    g.account_name = number ? name.value_or("") : ctx.sales.second;
    auto& groups = ctx.shares[invoice];
    for (auto& e : groups) {
      if (e.account_number == g.account_number && e.location_id == g.location_id) {
        e.share += g.share;
        return {};
      }
    }
    groups.push_back(std::move(g));
    return {};
  }, db::id_list(ids));
  if (!r) return fail(r.error());
  for (const auto id : ids) {
    auto& groups = ctx.shares[id];
    double n = 0;
    for (const auto& g : groups) n += g.share;
    if (groups.empty() || money::within_half_cent(n))
      groups = {{std::nullopt, ctx.sales.first, ctx.sales.second, 1.0}};
    else
      for (auto& g : groups) g.share /= n;
  }
  return {};
}

// Spreads `amount` of the invoice over its income, by the shares read before.
void allocate_invoice_cash(CashContext& ctx, CashDay& day, const InvoiceAmounts& inv, double amount) {
  if (!money::is_positive(inv.total)) return;
  const double merchandise = std::max(inv.subtotal - inv.discount_amount, 0.0) * amount / inv.total;
  for (const auto& s : ctx.shares.at(inv.id))
    ctx.out.add(day, true, s.account_number, s.account_name, s.location_id, merchandise * s.share);
  if (!money::within_half_cent(inv.freight_amount))
    ctx.out.add(day, true, ctx.freight.first, ctx.freight.second, std::nullopt,
                inv.freight_amount * amount / inv.total);
  if (!money::within_half_cent(inv.late_fee_amount))
    ctx.out.add(day, true, ctx.late_fee.first, ctx.late_fee.second, std::nullopt,
                amount * inv.late_fee_amount / inv.total);
  // The rest of the total is sales tax collected: not revenue.
}

// Source words of the entries that move money directly (hand-written entries and the banking
// documents), as an SQL list.
constexpr std::string_view kDirectSources =
    "('', 'manual', 'sales_receipt', 'bank_register', 'bank_transaction', 'deposit', "
    "'returned_check', 'returned_received_payment', 'mileage_reimbursement')";

}  // namespace

namespace {

// The income accounts an invoice's cash falls to when its lines name none of their own: sales,
// freight and late fees.
Status read_income_accounts(CashContext& ctx) {
  auto sales = find_report_account(ctx.c, "sales_revenue", "4000", "Sales Revenue");
  if (!sales) return fail(std::move(sales.error()));
  ctx.sales = std::move(*sales);
  ctx.freight = ctx.sales;
  auto freight = db::query_one(
          ctx.c,
          "SELECT account_number, name FROM accounts WHERE system_role = 'freight_income' "
          "OR account_number = '4300' ORDER BY system_role IS NULL LIMIT 1",
          [](const db::Statement& s) -> Result<NumberName> {
            auto n = s.get_text(0);
            auto m = s.get_text(1);
            if (!n) return fail(n.error());
            if (!m) return fail(m.error());
            return NumberName{*n, *m};
          });
  if (!freight) return fail(std::move(freight.error()));
  if (*freight) ctx.freight = std::move(**freight);
  auto late_fee = find_report_account(ctx.c, "other_income", "4200", "Other Income");
  if (!late_fee) return fail(std::move(late_fee.error()));
  ctx.late_fee = std::move(*late_fee);
  return {};
}

// The steps of one gathering, each a statement over every range. They run in a fixed order: a
// day's pieces of one account are summed in the order they were added.
class CashSteps {
 public:
  // `whole`: the range of which `ranges` are stretches read apart (none: each range is its own).
  CashSteps(db::Connection& c, std::span<const DayRange> ranges, CashCollector& out,
            const DayRange* whole = nullptr)
      : c_(c), ranges_(ranges), out_(out), ctx_{c, out, {}, {}, {}, {}}, whole_(whole) {}

  // The steps an entry settles by itself, over the entries of the list (JSON) in `ranges`' one
  // range's first place.
  static constexpr std::string_view kEntriesListed = "je.id IN (SELECT value FROM json_each(?1)) AND ?2 = ''";
  Status run_entries() {
    within_ = kEntriesListed;
    if (auto r = read_income_accounts(ctx_); !r) return r;
    if (auto r = invoice_refunds(); !r) return r;
    if (auto r = bill_refunds(); !r) return r;
    if (auto r = credit_refunds(); !r) return r;
    return direct_entries();
  }

  Status run() {
    if (auto r = read_income_accounts(ctx_); !r) return r;
    if (auto r = customer_payments(); !r) return r;
    if (auto r = invoices_paid_without_payments(); !r) return r;
    if (auto r = invoice_refunds(); !r) return r;
    if (auto r = bill_payments(); !r) return r;
    if (auto r = pay_runs(); !r) return r;
    if (auto r = bill_refunds(); !r) return r;
    if (auto r = credit_refunds(); !r) return r;
    return direct_entries();
  }

 private:
  // Each invoice step's rows are a (day, invoice, amount) to spread over the invoice's income,
  // whose shares are read for all of a step's invoices at once, not an invoice at a time.
  struct InvoiceCash {
    CashDay* day = nullptr;
    InvoiceAmounts inv;
    double amount = 0;
  };
  // Bill payments, prepayments applied, undated bill settlements and bill refunds: each a
  // (day, bill, amount, bill total) to spread over the bill's cost.
  struct BillCash {
    CashDay* day = nullptr;
    std::int64_t bill = 0;
    double amount = 0;
    double total = 0;
  };

  // Each step's rows lead with the day they count on.
  Result<CashDay*> day_of(const db::Statement& s) {
    auto d = s.get_text(0);
    if (!d) return fail(d.error());
    return &out_.day(*d);
  }

  // A step's statement (taking the range as ?1 and ?2) over each range, each row to `visit`.
  template <class Visit>
  Status each_in_ranges(std::string_view sql, const Visit& visit) {
    for (const auto& [start, end] : ranges_) {
      if (auto r = db::query_each(c_, sql, visit, start, end); !r) return r;
    }
    return {};
  }

  Status settle_invoices() {
    std::vector<std::int64_t> ids;
    for (const auto& x : invoice_cash_)
      if (money::is_positive(x.inv.total)) ids.push_back(x.inv.id);
    if (auto r = read_invoice_shares(ctx_, ids); !r) return r;
    for (const auto& x : invoice_cash_) allocate_invoice_cash(ctx_, *x.day, x.inv, x.amount);
    invoice_cash_.clear();
    return {};
  }

  Status customer_payments() {
    const std::string sql = fmt::format(
        "SELECT p.payment_date, p.amount, {} FROM payments p JOIN invoices i ON i.id = p.invoice_id "
        "WHERE p.payment_date >= ?1 AND p.payment_date <= ?2",
        kInvoiceAmountsSql);
    auto r = each_in_ranges(sql, [&](db::Statement& s) -> Status {
      InvoiceCash x;
      if (auto e = take(day_of(s), x.day); !e) return e;
      if (auto e = take(s.get_real(1), x.amount); !e) return e;
      if (auto e = read_invoice_amounts(s, 2, x.inv); !e) return e;
      invoice_cash_.push_back(x);
      return {};
    });
    if (!r) return fail(r.error());
    return settle_invoices();
  }

  // Paid amounts without payment rows (imported history): recognised on the invoice's date.
  // Credits applied to the invoice also count in its paid amount but brought no money; they are
  // no settlement.
  Status invoices_paid_without_payments() {
    const std::string sql = fmt::format(
        "SELECT i.invoice_date, i.amount_paid, (SELECT COALESCE(SUM(p.amount), 0) FROM payments p "
        "WHERE p.invoice_id = i.id) + (SELECT COALESCE(SUM(ca.amount), 0) "
        "FROM customer_credit_applications ca WHERE ca.invoice_id = i.id), {} FROM invoices i "
        "WHERE i.status NOT IN ('void', 'draft') AND i.invoice_date >= ?1 AND i.invoice_date <= ?2",
        kInvoiceAmountsSql);
    auto r = each_in_ranges(sql, [&](db::Statement& s) -> Status {
      InvoiceCash x;
      double paid = 0, rows = 0;
      if (auto e = take(day_of(s), x.day); !e) return e;
      if (auto e = take(s.get_real(1), paid); !e) return e;
      if (auto e = take(s.get_real(2), rows); !e) return e;
      if (auto e = read_invoice_amounts(s, 3, x.inv); !e) return e;
      x.amount = paid - rows;
      if (money::is_positive(x.amount) && money::is_positive(x.inv.total)) {
        ++x.day->undated_settlements;
        invoice_cash_.push_back(x);
      }
      return {};
    });
    if (!r) return fail(r.error());
    return settle_invoices();
  }

  // Invoice refunds: the money returned takes back the income it had brought in.
  Status invoice_refunds() {
    const std::string sql = fmt::format(
        "SELECT je.entry_date, (SELECT COALESCE(SUM(l.debit_amount), 0) FROM journal_entry_lines l "
        "CROSS JOIN accounts a WHERE a.id = l.account_id AND l.journal_entry_id = je.id "
        "AND a.system_role = 'accounts_receivable'), {} FROM journal_entries je "
        "JOIN invoices i ON i.id = je.source_id "
        "WHERE je.source_type = 'refund' AND {}",
        kInvoiceAmountsSql, within_);
    auto r = each_in_ranges(sql, [&](db::Statement& s) -> Status {
      InvoiceCash x;
      double refund = 0;
      if (auto e = take(day_of(s), x.day); !e) return e;
      if (auto e = take(s.get_real(1), refund); !e) return e;
      if (auto e = read_invoice_amounts(s, 2, x.inv); !e) return e;
      x.amount = -refund;
      if (money::is_positive(refund)) invoice_cash_.push_back(x);
      return {};
    });
    if (!r) return fail(r.error());
    return settle_invoices();
  }

  // The costs of the bills not read before, in one read; a bill without an expense cost is
  // remembered as such, so it is not asked again.
  Status read_bill_costs(const std::vector<BillCash>& todo) {
    std::vector<std::int64_t> unread;
    for (const auto& b : todo)
      if (money::is_positive(b.total) && costs_.try_emplace(b.bill).second) unread.push_back(b.bill);
    if (unread.empty()) return {};
    auto read = bill_costs(c_, unread);
    if (!read) return fail(read.error());
    for (auto& [bill, cost] : *read) costs_[bill] = std::move(cost);
    return {};
  }

  Status bill_step(std::string_view sql, bool counts_undated) {
    std::vector<BillCash> todo;
    auto r = each_in_ranges(sql, [&](db::Statement& s) -> Status {
      BillCash b;
      if (auto x = take(day_of(s), b.day); !x) return x;
      if (auto x = take(s.get_int64(1), b.bill); !x) return x;
      if (auto x = take(s.get_real(2), b.amount); !x) return x;
      if (auto x = take(s.get_real(3), b.total); !x) return x;
      todo.push_back(b);
      return {};
    });
    if (!r) return r;
    if (auto read = read_bill_costs(todo); !read) return read;
    for (const auto& b : todo) {
      if (counts_undated) ++b.day->undated_settlements;
      if (!money::is_positive(b.total)) continue;
      for (const auto& g : costs_.at(b.bill))
        out_.add(*b.day, false, g.number, g.name, g.location, b.amount / b.total * g.amount);
    }
    return {};
  }

  // Bill payments, prepayments applied, and paid amounts without payment rows.
  Status bill_payments() {
    if (auto r = bill_step(
            "SELECT bp.payment_date, bp.bill_id, bp.amount, b.total FROM bill_payments bp "
            "JOIN bills b ON b.id = bp.bill_id WHERE bp.payment_date >= ?1 AND bp.payment_date <= ?2",
            false);
        !r)
      return r;
    if (auto r = bill_step(
            "SELECT va.applied_date, va.bill_id, va.amount, b.total FROM vendor_credit_applications va "
            "JOIN vendor_credits vc ON vc.id = va.credit_id JOIN bills b ON b.id = va.bill_id "
            "WHERE va.applied_date >= ?1 AND va.applied_date <= ?2 AND COALESCE(vc.is_prepayment, 0) = 1",
            false);
        !r)
      return r;
    return bill_step(
        // Prepayments and credits applied are in the paid amount too: the prepayments were
        // counted when applied, and credits brought no money.
        "SELECT bill_date, id, excess, total FROM (SELECT b.bill_date, b.id, b.total, b.amount_paid - "
        "(SELECT COALESCE(SUM(bp.amount), 0) FROM bill_payments bp WHERE bp.bill_id = b.id) - "
        "(SELECT COALESCE(SUM(va.amount), 0) FROM vendor_credit_applications va "
        "WHERE va.bill_id = b.id) AS excess "
        // By the bills' dates, not through the index of statuses (every paid bill).
        "FROM bills b WHERE +b.status IN ('paid', 'partial') AND b.bill_date >= ?1 AND b.bill_date <= ?2) "
        "WHERE total > " VELQUORN_SQL_HALF_CENT " AND excess > " VELQUORN_SQL_HALF_CENT,
        true);
  }

  // Payroll: wages and employer taxes on the pay date. A run voided as a whole is taken back on
  // the date of the entry that reverses it, as the books take it back: the earliest of its
  // reversing entries within the range read (?3, ?4), even where the stretch read (?1, ?2) holds
  // a later one, so that a run reversed twice is taken back once whichever stretch is read.
  Status pay_runs() {
    constexpr std::string_view sql =
        "SELECT pr.pay_date, pr.total_gross_pay, pr.total_employer_taxes FROM pay_runs pr "
        "WHERE pr.journal_entry_id IS NOT NULL AND pr.pay_date >= ?1 AND pr.pay_date <= ?2 "
        "UNION ALL SELECT d, -g, -t FROM (SELECT (SELECT MIN(rv.entry_date) FROM journal_entries rv "
        "WHERE (rv.id = pr.void_journal_entry_id OR rv.reverses_entry_id = pr.journal_entry_id) "
        "AND rv.entry_date >= ?3 AND rv.entry_date <= ?4) AS d, pr.total_gross_pay AS g, "
        "pr.total_employer_taxes AS t FROM pay_runs pr "
        "WHERE pr.status = 'void' AND pr.voids_run_id IS NULL AND pr.journal_entry_id IS NOT NULL) "
        "WHERE d >= ?1 AND d <= ?2";
    const auto visit = [&](db::Statement& s) -> Status {
      CashDay* day = nullptr;
      std::optional<double> gross, taxes;
      if (auto x = take(day_of(s), day); !x) return x;
      if (auto x = take(s.get_opt_real(1), gross); !x) return x;
      if (auto x = take(s.get_opt_real(2), taxes); !x) return x;
      day->gross_pay += gross.value_or(0);
      day->employer_taxes += taxes.value_or(0);
      return {};
    };
    for (const auto& [start, end] : ranges_) {
      const DayRange& read = whole_ ? *whole_ : DayRange{start, end};
      if (auto r = db::query_each(c_, sql, visit, start, end, read.first, read.second); !r) return fail(r.error());
    }
    return {};
  }

  // Money returned on a bill takes back its share of the bill's cost.
  Status bill_refunds() {
    return bill_step(
        fmt::format("SELECT je.entry_date, b.id, -(SELECT COALESCE(SUM(l.credit_amount), 0) FROM journal_entry_lines l "
                    "JOIN accounts a ON a.id = l.account_id WHERE l.journal_entry_id = je.id "
                    "AND a.system_role = 'accounts_payable') AS c, b.total FROM journal_entries je "
                    "JOIN bills b ON b.id = je.source_id WHERE je.source_type = 'refund' "
                    "AND {} AND b.total > " VELQUORN_SQL_HALF_CENT " "
                    "AND (SELECT COALESCE(SUM(l.credit_amount), 0) FROM journal_entry_lines l "
                    "JOIN accounts a ON a.id = l.account_id WHERE l.journal_entry_id = je.id "
                    "AND a.system_role = 'accounts_payable') > " VELQUORN_SQL_HALF_CENT,
                    within_),
        false);
  }

  // A day's group of income-statement lines: revenue adds its credits less debits, expense its
  // debits less credits.
  Status add_line_group(db::Statement& s) {
    CashDay* day = nullptr;
    std::string number, name, category;
    if (auto x = take(day_of(s), day); !x) return x;
    if (auto x = take(s.get_text(1), number); !x) return x;
    if (auto x = take(s.get_text(2), name); !x) return x;
    if (auto x = take(s.get_text(3), category); !x) return x;
    return add_group_sums(s, 4, *day, category == "revenue", number, name);
  }
  // The group's location, credits and debits from column `first` on.
  Status add_group_sums(const db::Statement& s, int first, CashDay& day, bool revenue, const std::string& number,
                        const std::string& name) {
    std::optional<std::int64_t> location;
    double credits = 0, debits = 0;
    if (auto x = take(s.get_opt_int64(first), location); !x) return x;
    if (auto x = take(s.get_real(first + 1), credits); !x) return x;
    if (auto x = take(s.get_real(first + 2), debits); !x) return x;
    out_.add(day, revenue, number, name, location, revenue ? credits - debits : debits - credits);
    return {};
  }
  Status line_groups(std::string_view sql) {
    if (auto r = each_in_ranges(sql, [&](db::Statement& s) { return add_line_group(s); }); !r)
      return fail(r.error());
    return {};
  }

  // Credit refunds: money paid back on a customer credit, or received back on a vendor credit,
  // settles its share of the credit's own income or cost lines (the credit itself moved no money).
  Status credit_refunds() {
    return line_groups(fmt::format(
        "SELECT r.day, a.account_number, a.name, at.category, cl.location_id, "
        "SUM(cl.credit_amount * r.share), SUM(cl.debit_amount * r.share) FROM ("
        "SELECT je.entry_date AS day, "
        "(SELECT SUM(l.debit_amount) FROM journal_entry_lines l WHERE l.journal_entry_id = je.id) "
        "/ NULLIF(COALESCE(cc.amount, vc.amount), 0) AS share, "
        "COALESCE(cc.journal_entry_id, vc.journal_entry_id) AS credit_entry "
        "FROM journal_entries je "
        "LEFT JOIN customer_credits cc ON je.source_type = 'customer_credit_refund' AND cc.id = je.source_id "
        "LEFT JOIN vendor_credits vc ON je.source_type = 'vendor_credit_refund' AND vc.id = je.source_id "
        "WHERE je.source_type IN ('customer_credit_refund', 'vendor_credit_refund') "
        "AND {}) r "
        "JOIN journal_entry_lines cl ON cl.journal_entry_id = r.credit_entry "
        "JOIN accounts a ON a.id = cl.account_id JOIN account_types at ON at.id = a.account_type_id "
        "WHERE at.category IN ('revenue', 'expense') AND r.share IS NOT NULL "
        "GROUP BY r.day, cl.account_id, cl.location_id",
        within_));
  }

  // The income-statement accounts, each with its number, name and side, read once a gathering.
  struct FiledAccount {
    std::string number, name;
    bool revenue = false;
  };
  Status read_filed_accounts() {
    if (filed_read_) return {};
    auto r = db::query_each(
        c_,
        "SELECT a.id, a.account_number, a.name, at.category FROM accounts a JOIN account_types at "
        "ON at.id = a.account_type_id WHERE at.category IN ('revenue', 'expense')",
        [&](db::Statement& s) -> Status {
          std::int64_t id = 0;
          FiledAccount a;
          std::string category;
          if (auto x = take(s.get_int64(0), id); !x) return x;
          if (auto x = take(s.get_text(1), a.number); !x) return x;
          if (auto x = take(s.get_text(2), a.name); !x) return x;
          if (auto x = take(s.get_text(3), category); !x) return x;
          a.revenue = category == "revenue";
          filed_.insert_or_assign(id, std::move(a));
          return {};
        });
    if (!r) return fail(r.error());
    filed_read_ = true;
    return {};
  }

  // Entries that move money directly through a bank or credit-card account.
  Status direct_entries() {
    if (auto r = read_filed_accounts(); !r) return r;
    const std::string sql = fmt::format(
        "SELECT je.entry_date, jel.account_id, jel.location_id, SUM(jel.credit_amount), SUM(jel.debit_amount) "
        "FROM journal_entries je CROSS JOIN journal_entry_lines jel "
        "WHERE {1} AND jel.journal_entry_id = je.id "
        // The lines of income-statement accounts, told by a set of their ids made once, not by
        // each line's account and its type read again (and their names carried through the
        // grouping): the names are read once, beside the statement. `+`: the lines are reached
        // through their entry, never through the index of accounts.
        "AND +jel.account_id IN (SELECT a.id FROM accounts a JOIN account_types at ON at.id = a.account_type_id "
        "WHERE at.category IN ('revenue', 'expense')) "
        // The kinds are read off each entry of the days (`+`: never through the index of
        // kinds, which walks every entry of a kind whatever its date).
        "AND (+je.source_type IS NULL OR +je.source_type IN {0} OR (+je.source_type = 'reversal' "
        "AND EXISTS (SELECT 1 FROM journal_entries o WHERE o.id = je.reverses_entry_id "
        "AND (o.source_type IS NULL OR o.source_type IN {0})))) "
        // Whether the entry touches a bank or card account is read off the index holding each
        // line's account (`account_id > 0`: no line joining an account is left out), without a
        // line's row, against the set of those accounts. The lines summed are read in their
        // rows' order, as the sums always were.
        "AND EXISTS (SELECT 1 FROM journal_entry_lines m WHERE m.journal_entry_id = je.id AND m.account_id > 0 "
        "AND +m.account_id IN (SELECT id FROM accounts WHERE account_type_id IN (1, 7))) "
        "GROUP BY je.entry_date, jel.account_id, jel.location_id",
        kDirectSources, within_);
    auto r = each_in_ranges(sql, [&](db::Statement& s) -> Status {
      CashDay* day = nullptr;
      std::int64_t account = 0;
      if (auto x = take(day_of(s), day); !x) return x;
      if (auto x = take(s.get_int64(1), account); !x) return x;
      auto a = filed_.find(account);
      // Read apart from the statement, which on a connection outside a transaction may read a
      // later state of the file (an account added since by another program): read again then.
      if (a == filed_.end()) {
        filed_read_ = false;
        if (auto x = read_filed_accounts(); !x) return x;
        a = filed_.find(account);
        if (a == filed_.end()) return fail(AppError::database("an account of the cash basis is missing"));
      }
      return add_group_sums(s, 2, *day, a->second.revenue, a->second.number, a->second.name);
    });
    if (!r) return fail(r.error());
    return {};
  }

  db::Connection& c_;
  std::span<const DayRange> ranges_;
  CashCollector& out_;
  CashContext ctx_;
  // Which of the entries the entry steps read: those dated within the range (?1, ?2).
  std::string_view within_ = "je.entry_date >= ?1 AND je.entry_date <= ?2";
  std::vector<InvoiceCash> invoice_cash_;
  BillCosts costs_;
  const DayRange* whole_ = nullptr;
  std::unordered_map<std::int64_t, FiledAccount> filed_;
  bool filed_read_ = false;
};

}  // namespace

Status collect_cash(db::Connection& c, std::span<const DayRange> ranges, CashCollector& out) {
  return CashSteps(c, ranges, out).run();
}

namespace {

std::atomic<std::int64_t> at_once_from{50'000};
std::atomic<std::int64_t> gathered_at_once{0};

// How many readers gather at once: one to each core this process may run on, eight at most (as
// many as the file keeps open beside the company).
unsigned cash_readers() { return std::min(db::usable_cores(), 8u); }

// `range` cut into stretches of about equal days between the first and last entry dated within
// it (the books' business is spread over their days much as their entries are), the first
// starting at the range's start and the last ending at its end, so that together they are the
// range. None when it holds too few days to share out, or dates that are not days.
Result<std::vector<DayRange>> day_stretches(db::Connection& c, const DayRange& range, unsigned count) {
  std::vector<DayRange> out;
  // Each bound alone, read from the ends of the index of dates.
  auto bounds = db::query_one(
      c,
      "SELECT (SELECT MIN(entry_date) FROM journal_entries WHERE entry_date >= ?1 AND entry_date <= ?2), "
      "(SELECT MAX(entry_date) FROM journal_entries WHERE entry_date >= ?1 AND entry_date <= ?2)",
      [](const db::Statement& s) -> Result<std::pair<std::optional<std::string>, std::optional<std::string>>> {
        auto lo = s.get_opt_text(0);
        auto hi = s.get_opt_text(1);
        if (!lo) return fail(lo.error());
        if (!hi) return fail(hi.error());
        return std::pair{std::move(*lo), std::move(*hi)};
      },
      range.first, range.second);
  if (!bounds) return fail(bounds.error());
  if (!*bounds || !(*bounds)->first || !(*bounds)->second) return out;
  const auto lo = dates::parse(*(*bounds)->first), hi = dates::parse(*(*bounds)->second);
  if (!lo || !hi) return out;
  const std::chrono::sys_days first{*lo}, last{*hi};
  const auto days = (last - first).count() + 1;
  if (days < 2 * static_cast<std::int64_t>(count)) return out;
  std::string from = range.first;
  for (unsigned i = 1; i < count; ++i) {
    const auto cut = first + std::chrono::days{days * i / count};
    // The stretch ends the day before the cut.
    out.emplace_back(std::move(from), dates::format(std::chrono::year_month_day{cut - std::chrono::days{1}}));
    from = dates::format(std::chrono::year_month_day{cut});
  }
  out.emplace_back(std::move(from), range.second);
  return out;
}

}  // namespace

Result<bool> collect_cash_at_once(db::Connection& c, const db::ReaderSource& source, const DayRange& range,
                                  CashCollector& out, const std::function<bool()>& begun,
                                  const std::atomic<bool>* stop) {
  const unsigned readers = cash_readers();
  if (readers < 2) return false;
  // Each bound alone, which SQLite reads from the ends of the table.
  auto lines = db::query_int64(
      c, "SELECT COALESCE((SELECT MAX(id) FROM journal_entry_lines) - (SELECT MIN(id) FROM journal_entry_lines) + 1, 0)");
  if (!lines) return fail(lines.error());
  if (lines->value_or(0) < at_once_from.load()) return false;
  // Several stretches a reader, so that one that reads busier days keeps no other waiting.
  auto stretches = day_stretches(c, range, readers * 6);
  if (!stretches) return fail(stretches.error());
  if (stretches->empty()) return false;

  struct Part {
    CashLedger ledger;
    Status result;
  };
  std::vector<Part> parts(readers);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable changed;
  unsigned ready = 0;
  std::optional<bool> go;
  const auto read = [&](unsigned i) {
    Part& part = parts[i];
    std::optional<db::Reader> reader;
    std::optional<db::Connection> conn;
    std::optional<db::Transaction> tx;
    if (auto taken = source.take(); !taken) {
      part.result = fail(AppError::database(taken.error().message));
    } else {
      reader.emplace(std::move(*taken));
      conn.emplace((**reader).lock());
      // Let go of when the reader is handed back.
      if (stop)
        sqlite3_progress_handler(
            conn->raw(), 1000, [](void* s) { return static_cast<const std::atomic<bool>*>(s)->load() ? 1 : 0; },
            const_cast<std::atomic<bool>*>(stop));
      if (auto t = db::Transaction::begin(*conn, "BEGIN"); !t) {
        part.result = fail(t.error());
      } else {
        tx.emplace(std::move(*t));
        // The read's state of the file is taken at its first read, not at BEGIN.
        if (auto first = db::query_int64(*conn, "SELECT id FROM main.journal_entries LIMIT 1"); !first)
          part.result = fail(first.error());
      }
    }
    {
      std::unique_lock g(mutex);
      ++ready;
      changed.notify_all();
      changed.wait(g, [&] { return go.has_value(); });
    }
    if (!part.result || !*go) return;
    CashCollector mine(part.ledger);
    while (!failed.load()) {
      const std::size_t at = next.fetch_add(1);
      if (at >= stretches->size()) break;
      const DayRange one[] = {(*stretches)[at]};
      if (part.result = CashSteps(*conn, one, mine, &range).run(); !part.result) {
        failed = true;
        break;
      }
    }
    if (part.result) mine.finish();
  };
  std::vector<std::thread> threads;
  threads.reserve(readers);
  for (unsigned i = 0; i < readers; ++i) threads.emplace_back(read, i);
  {
    std::unique_lock g(mutex);
    changed.wait(g, [&] { return ready == readers; });
    const bool all_begun = std::ranges::all_of(parts, [](const Part& p) { return p.result.has_value(); });
    go = all_begun && (!begun || begun());
  }
  changed.notify_all();
  for (auto& t : threads) t.join();
  if (!*go) return false;
  for (const auto& part : parts)
    if (!part.result) return fail(part.result.error());
  // Each day was read whole by one reader: its pieces go in as that reader summed them.
  for (const auto& part : parts) {
    for (const auto& [date, kept] : part.ledger.days) {
      CashDay& d = out.day(date);
      for (const auto& p : kept->pieces) {
        const auto& [number, name] = part.ledger.accounts[p.account];
        out.add(d, p.revenue, number, name, p.location, p.amount);
      }
      d.gross_pay += kept->gross_pay;
      d.employer_taxes += kept->employer_taxes;
      d.undated_settlements += kept->undated_settlements;
    }
  }
  ++gathered_at_once;
  return true;
}

Status collect_entries_cash(db::Connection& c, std::span<const std::int64_t> entries, CashCollector& out) {
  if (entries.empty()) return {};
  const DayRange listed[] = {{db::id_list(entries), ""}};
  return CashSteps(c, listed, out).run_entries();
}

}  // namespace velquorn::report_service::detail

namespace velquorn::report_service {

void set_cash_gathered_at_once_from(std::int64_t lines) { detail::at_once_from = lines; }
std::int64_t cash_gatherings_at_once() { return detail::gathered_at_once.load(); }

}  // namespace velquorn::report_service

namespace velquorn::report_service {

using detail::take;

Result<BillCosts> bill_costs(db::Connection& c, std::span<const std::int64_t> bill_ids) {
  BillCosts out;
  if (bill_ids.empty()) return out;
  const std::string list = db::id_list(bill_ids);
  // A posted bill's cost is its entry's debit lines, an unposted one's its own lines: the two
  // statements read disjoint bills. Within a bill the groups come in the order a single bill's
  // reading gave them, so the shares add up the same way. Only expense accounts count: stock,
  // equipment and tax paid are costs of later periods or no cost at all; their lines are left
  // out before they are grouped, named or handed back.
  constexpr std::string_view kPosted =
      "SELECT b.id, a.account_number, a.name, jel.location_id, SUM(jel.debit_amount) "
      "FROM bills b JOIN journal_entry_lines jel ON jel.journal_entry_id = b.journal_entry_id "
      "JOIN accounts a ON a.id = jel.account_id JOIN account_types at ON at.id = a.account_type_id "
      "WHERE b.id IN (SELECT value FROM json_each(?1)) AND jel.debit_amount > 0 "
      "AND at.category = 'expense' GROUP BY b.id, jel.account_id, jel.location_id";
  constexpr std::string_view kUnposted =
      "SELECT bli.bill_id, a.account_number, a.name, bli.location_id, "
      "SUM(COALESCE(bli.line_total, 0)) FROM bill_line_items bli "
      "JOIN accounts a ON a.id = bli.account_id JOIN account_types at ON at.id = a.account_type_id "
      "WHERE bli.bill_id IN (SELECT value FROM json_each(?1)) AND at.category = 'expense' "
      "AND NOT EXISTS (SELECT 1 FROM bills b WHERE b.id = bli.bill_id AND b.journal_entry_id IS NOT NULL) "
      "GROUP BY bli.bill_id, bli.account_id, bli.location_id";
  for (std::string_view sql : {kPosted, kUnposted}) {
    auto r = db::query_each(
        c, sql,
        [&](db::Statement& s) -> Status {
          std::int64_t bill = 0;
          BillCost g;
          if (auto x = take(s.get_int64(0), bill); !x) return x;
          if (auto x = take(s.get_text(1), g.number); !x) return x;
          if (auto x = take(s.get_text(2), g.name); !x) return x;
          if (auto x = take(s.get_opt_int64(3), g.location); !x) return x;
          if (auto x = take(s.get_real(4), g.amount); !x) return x;
          out[bill].push_back(std::move(g));
          return {};
        },
        list);
    if (!r) return fail(r.error());
  }
  return out;
}

void allocate_bill_cash(std::span<const BillCost> cost, double amount, double bill_total,
                        AccountLocationAmounts& expenses) {
  if (!money::is_positive(bill_total)) return;
  for (const auto& g : cost)
    add_account_location_amount(expenses, g.number, g.name, g.location, amount / bill_total * g.amount);
}

}  // namespace velquorn::report_service
