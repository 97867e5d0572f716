// The receivable and payable agings: open documents as of a date, by party and days past due.
#include "services/reports/report_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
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
#include "db/settled_documents.h"
#include "models/json_io.h"
#include "db/month_balances.h"
#include "services/ledger/ledger_service.h"
#include "services/reports/report_reads.h"

namespace velquorn::report_service {

using detail::AccountInfo;
using detail::kCent;
using detail::load_accounts;
using detail::nets_through;
using detail::sort_lines_by_account_number;
using detail::sum_balances;
using detail::sums_between;
using detail::Sums;
using detail::SumsByAccount;
using detail::take;


namespace {

// What settled each of a source's documents by the date, by document id. Row ids are nearly
// dense: a table by id (8 MiB at most), a hash when the range is wider.
class SettledByDocument {
 public:
  SettledByDocument(std::int64_t low, std::int64_t high)
      : low_(low), high_(high),
        dense_(high >= low && static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) < (1u << 20)),
        by_id_(dense_ ? static_cast<std::size_t>(high - low + 1) : 0, 0.0) {}
  // The sum for a document within the source's range of ids, else none.
  double* at(std::int64_t id) {
    if (id < low_ || id > high_) return nullptr;
    if (dense_) return &by_id_[static_cast<std::size_t>(id - low_)];
    return &sparse_[id];
  }

 private:
  std::int64_t low_;
  std::int64_t high_;
  bool dense_;
  std::vector<double> by_id_;
  std::unordered_map<std::int64_t, double> sparse_;
};

// Sums what settled the source's documents by the date, in one pass over each table.
Result<SettledByDocument> read_settled(db::Connection& c, const AgingSource& source, std::string_view as_of) {
  std::int64_t low = 0, high = -1;
  {
    auto r = db::query_each(c, source.id_range_sql, [&](db::Statement& s) -> Status {
      if (s.is_null(0) || s.is_null(1)) return {};
      if (auto x = take(s.get_int64(0), low); !x) return x;
      return take(s.get_int64(1), high);
    });
    if (!r) return fail(r.error());
  }
  SettledByDocument settled(low, high);
  for (const auto& settlement : source.settlements) {
    auto r = db::query_each(
        c, settlement.sql,
        [&](db::Statement& s) -> Status {
          if (s.is_null(0) || s.is_null(1)) return {};
          std::int64_t id = 0;
          double amount = 0;
          if (auto x = take(s.get_int64(0), id); !x) return x;
          if (auto x = take(s.get_real(1), amount); !x) return x;
          if (double* sum = settled.at(id)) *sum += settlement.subtract ? amount : -amount;
          return {};
        },
        as_of);
    if (!r) return fail(r.error());
  }
  return settled;
}

// Streams the source's documents past what settled them into their parties' rows, each open
// amount in the bucket of its days past due.
Status age_documents(db::Connection& c, const AgingSource& source, std::string_view as_of,
                     SettledByDocument& settled, std::map<std::int64_t, AgingRow>& rows) {
  return db::query_each(
      c, source.documents_sql,
      [&](db::Statement& s) -> Status {
        std::int64_t id = 0;
        std::optional<std::int64_t> party;
        std::optional<double> days, amount;  // days: none when a date does not read
        if (auto x = take(s.get_int64(0), id); !x) return x;
        if (auto x = take(s.get_opt_int64(1), party); !x) return x;
        if (auto x = take(s.get_opt_real(2), days); !x) return x;
        if (auto x = take(s.get_opt_real(3), amount); !x) return x;
        if (!party || !amount) return {};  // no party to age it under, or no amount to age
        double open = *amount;
        if (const double* sum = settled.at(id)) open -= *sum;
        if (source.negate) open = -open;
        if (money::within_half_cent(open) || std::isnan(open)) return {};
        open = money::round_cents(open);
        AgingRow& row = rows[*party];
        row.id = *party;
        row.total += open;
        if (!days) return {};  // in the total, in no bucket
        if (*days <= 0)
          row.current += open;
        else if (*days <= 30)
          row.days_1_30 += open;
        else if (*days <= 60)
          row.days_31_60 += open;
        else if (*days <= 90)
          row.days_61_90 += open;
        else
          row.over_90 += open;
        return {};
      },
      as_of);
}

// The parties' names, and only parties that exist: an item whose party row is gone is left out.
// Largest total first, then by id.
Result<std::vector<AgingRow>> named_rows(db::Connection& c, std::string_view names_sql,
                                         std::map<std::int64_t, AgingRow>& rows) {
  json ids = json::array();
  for (const auto& [id, row] : rows) ids.push_back(id);
  std::vector<AgingRow> named;
  named.reserve(rows.size());
  auto nr = db::query_each(
      c, names_sql,
      [&](const db::Statement& row) -> Status {
        std::int64_t id = 0;
        if (auto x = take(row.get_int64(0), id); !x) return x;
        auto it = rows.find(id);
        if (it == rows.end()) return {};
        if (auto x = take(row.get_text(1), it->second.name); !x) return x;
        named.push_back(std::move(it->second));
        rows.erase(it);
        return {};
      },
      ids.dump());
  if (!nr) return fail(nr.error());
  std::ranges::stable_sort(named, [](const AgingRow& a, const AgingRow& b) {
    return a.total != b.total ? a.total > b.total : a.id < b.id;
  });
  return named;
}

// Each row and the totals to whole cents.
AgingReport aging_report(std::string_view as_of, std::vector<AgingRow> named) {
  AgingReport out;
  out.as_of_date = std::string(as_of);
  for (auto& row : named) {
    for (double* v : {&row.current, &row.days_1_30, &row.days_31_60, &row.days_61_90, &row.over_90, &row.total})
      *v = money::round_cents(*v);
    out.totals.current += row.current;
    out.totals.days_1_30 += row.days_1_30;
    out.totals.days_31_60 += row.days_31_60;
    out.totals.days_61_90 += row.days_61_90;
    out.totals.over_90 += row.over_90;
    out.totals.total += row.total;
  }
  out.items = std::move(named);
  for (double* v : {&out.totals.current, &out.totals.days_1_30, &out.totals.days_31_60,
                    &out.totals.days_61_90, &out.totals.over_90, &out.totals.total})
    *v = money::round_cents(*v);
  return out;
}

}  // namespace

Result<AgingReport> run_aging(db::Connection& c, std::span<const AgingSource> sources,
                              std::string_view names_sql, std::string_view as_of) {
  // What settled each document by the date is summed first, in one pass over each table, into a
  // table by document id; the documents then stream past it into their parties' rows. Looked up
  // document by document, a few index searches for each of tens of thousands of invoices cost
  // more than everything else the report does, and holding every document costs more again.
  std::map<std::int64_t, AgingRow> rows;
  for (const auto& source : sources) {
    auto settled = read_settled(c, source, as_of);
    if (!settled) return fail(settled.error());
    if (auto r = age_documents(c, source, as_of, *settled, rows); !r) return fail(r.error());
  }
  std::erase_if(rows, [](const auto& kv) { return money::within_half_cent(kv.second.total); });
  auto named = named_rows(c, names_sql, rows);
  if (!named) return fail(named.error());
  return aging_report(as_of, std::move(*named));
}

namespace {

// The late fees of the receivable aging's invoices: as posted by the date on the receivable
// account, then their reversals (a reversal that is itself the invoice's fee entry is counted
// once, as a fee). Few rows, read whole whichever invoices are read.
constexpr std::string_view kLateFeesSql =
    "SELECT je.source_id, l.debit_amount - l.credit_amount FROM journal_entries je "
    "CROSS JOIN journal_entry_lines l JOIN accounts a ON a.id = l.account_id "
    "WHERE l.journal_entry_id = je.id AND je.source_type = 'late_fee' AND je.entry_date <= ?1 "
    "AND a.system_role = 'accounts_receivable'";
constexpr std::string_view kLateFeeReversalsSql =
    "SELECT f.source_id, l.debit_amount - l.credit_amount FROM journal_entries f "
    "CROSS JOIN journal_entries je CROSS JOIN journal_entry_lines l "
    "JOIN accounts a ON a.id = l.account_id "
    "WHERE je.reverses_entry_id = f.id AND l.journal_entry_id = je.id "
    "AND f.source_type = 'late_fee' AND je.entry_date <= ?1 "
    "AND NOT (je.source_type IS 'late_fee' AND je.source_id IS f.source_id) "
    "AND a.system_role = 'accounts_receivable'";

// The customers' credits held for them, less what they applied and refunded by the date.
const AgingSource kCustomerCredits = {
    "SELECT MIN(id), MAX(id) FROM customer_credits",
    "SELECT cc.id, cc.customer_id, julianday(?1) - julianday(?1), cc.amount "
    "- CASE WHEN cc.refund_date IS NOT NULL AND cc.refund_date <= ?1 "
    "THEN COALESCE(cc.refunded_amount, 0) ELSE 0 END "
    "FROM customer_credits cc WHERE COALESCE(cc.status, '') <> 'void' AND cc.credit_date <= ?1",
    {{"SELECT credit_id, amount FROM customer_credit_applications WHERE +applied_date <= ?1"}},
    /*negate=*/true};

// The kept dates answer for dates of the form they are compared in, and only while this
// connection keeps them with its writes.
// Where more than a few documents are still owed (db::kOwedOneIn), every document is read
// instead: in one pass over each table that costs less than finding them one by one.
Result<AgingReport> by_kept_dates_or_every(db::Database& db, std::string_view as_of, bool every_document,
                                           std::span<const AgingSource> open, std::span<const AgingSource> every,
                                           std::string_view names_sql, std::string_view mostly_open_sql) {
  auto c = db.lock();
  bool kept = !every_document && dates::parse(as_of, dates::Form::Strict) && db::settled_documents_kept(c);
  if (kept) {
    auto mostly = db::query_int64(c, mostly_open_sql, as_of);
    if (!mostly) return fail(mostly.error());
    kept = mostly->value_or(1) == 0;
  }
  return run_aging(c, kept ? open : every, names_sql, as_of);
}

// What settled each open document (`with` names them open_documents) by the date, from `table`
// whose rows name it in `document`, with `amount` of the row x on its `day`.
std::string open_settlements(std::string_view with, std::string_view table, std::string_view document,
                             std::string_view amount, std::string_view day) {
  return fmt::format("{0}SELECT x.{2}, {3} FROM open_documents o CROSS JOIN {1} x WHERE x.{2} = o.id AND x.{4} <= ?1",
                     with, table, document, amount, day);
}

Result<AgingReport> receivable_aging(db::Database& db, std::string_view as_of, bool every_invoice) {
  static const std::string names = fmt::format(
      "SELECT c.id, {} FROM customers c WHERE c.id IN (SELECT value FROM json_each(?1))", kCustomerDisplayNameSql);
  static const AgingSource every[] = {
      {"SELECT MIN(id), MAX(id) FROM invoices",
       kReceivableAgingInvoicesSql,
       {{kLateFeesSql, /*subtract=*/false},
        {kLateFeeReversalsSql, /*subtract=*/false},
        {"SELECT invoice_id, amount FROM payments WHERE payment_date <= ?1"},
        {"SELECT invoice_id, amount FROM customer_credit_applications WHERE +applied_date <= ?1"}}},
      kCustomerCredits,
  };
  // The invoices the kept dates leave open on the date, and what settled each of those alone.
  static const std::string open_invoices = fmt::format(
      "{}" VQ_AGING_INVOICE_COLUMNS "FROM open_documents o CROSS JOIN invoices i WHERE i.id = o.id AND "
      VQ_AGING_INVOICES_LISTED,
      db::kOpenInvoicesWith);
  static const std::string open_payments =
      open_settlements(db::kOpenInvoicesWith, "payments", "invoice_id", "x.amount", "payment_date");
  static const std::string open_applications = open_settlements(
      db::kOpenInvoicesWith, "customer_credit_applications", "invoice_id", "x.amount", "applied_date");
  static const AgingSource open[] = {
      {"SELECT MIN(id), MAX(id) FROM invoices",
       open_invoices,
       {{kLateFeesSql, /*subtract=*/false},
        {kLateFeeReversalsSql, /*subtract=*/false},
        {open_payments},
        {open_applications}}},
      kCustomerCredits,
  };
  return by_kept_dates_or_every(db, as_of, every_invoice, open, every, names, db::kInvoicesMostlyOpen);
}

// The vendors' credits held for them, less what they applied and refunded by the date.
const AgingSource kVendorCredits = {
    "SELECT MIN(id), MAX(id) FROM vendor_credits",
    "SELECT vc.id, vc.vendor_id, julianday(?1) - julianday(?1), vc.amount "
    "- CASE WHEN vc.refund_date IS NOT NULL AND vc.refund_date <= ?1 "
    "THEN COALESCE(vc.refunded_amount, 0) ELSE 0 END "
    "FROM vendor_credits vc WHERE COALESCE(vc.status, '') <> 'void' AND vc.credit_date <= ?1",
    {{"SELECT credit_id, amount FROM vendor_credit_applications WHERE +applied_date <= ?1"}},
    /*negate=*/true};

#define VQ_AGING_BILL_COLUMNS \
  "SELECT b.id, b.vendor_id, julianday(?1) - julianday(b.due_date), " VQ_AGED_BILL_AMOUNT("b") " "

Result<AgingReport> payable_aging(db::Database& db, std::string_view as_of, bool every_bill) {
  static constexpr std::string_view names =
      "SELECT v.id, v.company_name FROM vendors v WHERE v.id IN (SELECT value FROM json_each(?1))";
  // "+" before a dated column keeps its date index out: every row is read anyway, and read in
  // table order it costs no search per row.
  static const AgingSource every[] = {
      {"SELECT MIN(id), MAX(id) FROM bills",
       VQ_AGING_BILL_COLUMNS "FROM bills b WHERE " VQ_AGED_BILL_LISTED("b") " AND +b.bill_date <= ?1",
       {{"SELECT bill_id, amount + COALESCE(discount_amount, 0) FROM bill_payments WHERE +payment_date <= ?1"},
        {"SELECT bill_id, amount FROM vendor_credit_applications WHERE +applied_date <= ?1"}}},
      kVendorCredits,
  };
  // The bills the kept dates leave open on the date, and what settled each of those alone.
  static const std::string open_bills = fmt::format(
      "{}" VQ_AGING_BILL_COLUMNS "FROM open_documents o CROSS JOIN bills b WHERE b.id = o.id AND "
      VQ_AGED_BILL_LISTED("b") " AND b.bill_date <= ?1",
      db::kOpenBillsWith);
  static const std::string open_payments = open_settlements(
      db::kOpenBillsWith, "bill_payments", "bill_id", "x.amount + COALESCE(x.discount_amount, 0)", "payment_date");
  static const std::string open_applications =
      open_settlements(db::kOpenBillsWith, "vendor_credit_applications", "bill_id", "x.amount", "applied_date");
  static const AgingSource open[] = {
      {"SELECT MIN(id), MAX(id) FROM bills", open_bills, {{open_payments}, {open_applications}}},
      kVendorCredits,
  };
  return by_kept_dates_or_every(db, as_of, every_bill, open, every, names, db::kBillsMostlyOpen);
}

#undef VQ_AGING_BILL_COLUMNS

}  // namespace

Result<AgingReport> build_ar_aging(db::Database& db, std::string_view as_of) {
  return receivable_aging(db, as_of, false);
}

Result<AgingReport> build_ar_aging_over_every_invoice(db::Database& db, std::string_view as_of) {
  return receivable_aging(db, as_of, true);
}

Result<AgingReport> build_ap_aging(db::Database& db, std::string_view as_of) {
  return payable_aging(db, as_of, false);
}

Result<AgingReport> build_ap_aging_over_every_bill(db::Database& db, std::string_view as_of) {
  return payable_aging(db, as_of, true);
}

}  // namespace velquorn::report_service
