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

using namespace detail;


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

// Hands each row of `sql` (document id, amount) that has both to `add`.
Status each_settlement(db::Connection& c, std::string_view sql, const auto& add, const auto&... args) {
  return db::query_each(
      c, sql,
      [&](db::Statement& s) -> Status {
        if (s.is_null(0) || s.is_null(1)) return {};
        std::int64_t id = 0;
        double amount = 0;
        if (auto x = take(s.get_int64(0), id); !x) return x;
        if (auto x = take(s.get_real(1), amount); !x) return x;
        add(id, amount);
        return {};
      },
      args...);
}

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
    auto r = each_settlement(
        c, settlement.sql,
        [&](std::int64_t id, double amount) {
          if (double* sum = settled.at(id)) *sum += settlement.subtract ? amount : -amount;
        },
        as_of);
    if (!r) return fail(r.error());
  }
  return settled;
}

// Adds a document's open amount (negated for credits held for the party) to its party's row: in
// the total, and in the bucket of its days past due where its dates read.
void add_open(std::map<std::int64_t, AgingRow>& rows, std::int64_t party, std::optional<double> days, double open,
              bool negate) {
  if (negate) open = -open;
  if (money::within_half_cent(open) || std::isnan(open)) return;
  open = money::round_cents(open);
  AgingRow& row = rows[party];
  row.id = party;
  row.total += open;
  if (!days) return;  // in the total, in no bucket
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
}

// Open amounts of documents that may be in another currency, held until the rates they were
// booked at are read: the aging is in the home currency, as the receivable and payable accounts
// hold each document (its open amount at its own rate, rounded once).
class ForeignOpen {
 public:
  explicit ForeignOpen(std::string_view rates_sql) : rates_sql_(rates_sql) {}
  // Whether the documents' amounts need converting at all.
  bool converts() const { return !rates_sql_.empty(); }
  void hold(std::int64_t id, std::int64_t party, std::optional<double> days, double open) {
    if (money::within_half_cent(open) || std::isnan(open)) return;
    held_.push_back({id, party, days, open});
  }
  // Adds every held amount to its party's row at its document's rate.
  Status add_to(db::Connection& c, std::map<std::int64_t, AgingRow>& rows, bool negate) {
    if (held_.empty()) return {};
    if (!converts()) {
      for (const auto& h : held_) add_open(rows, h.party, h.days, h.open, negate);
      held_.clear();
      return {};
    }
    std::string ids = "[";
    for (const auto& h : held_) fmt::format_to(std::back_inserter(ids), "{}{}", ids.size() > 1 ? "," : "", h.id);
    ids += "]";
    std::unordered_map<std::int64_t, double> rates;
    auto r = db::query_each(
        c, rates_sql_,
        [&](db::Statement& s) -> Status {
          if (s.is_null(0) || s.is_null(1)) return {};
          std::int64_t id = 0;
          double rate = 0;
          if (auto x = take(s.get_int64(0), id); !x) return x;
          if (auto x = take(s.get_real(1), rate); !x) return x;
          // A rate that could not convert anything was never booked at; the amount stands.
          if (std::isfinite(rate) && rate > 0) rates[id] = rate;
          return {};
        },
        ids);
    if (!r) return r;
    for (const auto& h : held_) {
      const auto it = rates.find(h.id);
      add_open(rows, h.party, h.days, it == rates.end() ? h.open : h.open * it->second, negate);
    }
    held_.clear();
    return {};
  }

 private:
  struct Held {
    std::int64_t id;
    std::int64_t party;
    std::optional<double> days;
    double open;
  };
  std::string_view rates_sql_;
  std::vector<Held> held_;
};

// Streams the source's documents past what settled them into their parties' rows, each open
// amount in the bucket of its days past due.
Status age_documents(db::Connection& c, const AgingSource& source, std::string_view as_of,
                     SettledByDocument& settled, std::map<std::int64_t, AgingRow>& rows) {
  ForeignOpen foreign(source.rates_sql);
  auto walked = db::query_each(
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
        if (foreign.converts())
          foreign.hold(id, *party, days, open);
        else
          add_open(rows, *party, days, open, source.negate);
        return {};
      },
      as_of);
  if (!walked) return walked;
  return foreign.add_to(c, rows, source.negate);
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

Status age_sources(db::Connection& c, std::span<const AgingSource> sources, std::string_view as_of,
                   std::map<std::int64_t, AgingRow>& rows) {
  for (const auto& source : sources) {
    auto settled = read_settled(c, source, as_of);
    if (!settled) return fail(settled.error());
    if (auto r = age_documents(c, source, as_of, *settled, rows); !r) return r;
  }
  return {};
}

// The parties that owe or are owed something, named, into the report.
Result<AgingReport> finish_aging(db::Connection& c, std::string_view names_sql, std::string_view as_of,
                                 std::map<std::int64_t, AgingRow>& rows) {
  std::erase_if(rows, [](const auto& kv) { return money::within_half_cent(kv.second.total); });
  auto named = named_rows(c, names_sql, rows);
  if (!named) return fail(named.error());
  return aging_report(as_of, std::move(*named));
}

}  // namespace

Result<AgingReport> run_aging(db::Connection& c, std::span<const AgingSource> sources,
                              std::string_view names_sql, std::string_view as_of) {
  // What settled each document by the date is summed first, in one pass over each table, into a
  // table by document id; the documents then stream past it into their parties' rows. Looked up
  // document by document, a few index searches for each of tens of thousands of invoices cost
  // more than everything else the report does, and holding every document costs more again.
  std::map<std::int64_t, AgingRow> rows;
  if (auto r = age_sources(c, sources, as_of, rows); !r) return fail(r.error());
  return finish_aging(c, names_sql, as_of, rows);
}

namespace {

// The late fees of the receivable aging's invoices: as posted by the date on the receivable
// account, then their reversals (a reversal that is itself the invoice's fee entry is counted
// once, as a fee). Few rows, read whole whichever invoices are read. The lines hold the fee in
// the home currency; it is taken back to the invoice's own, like the rest of what the invoice
// owes, which is converted once, whole, at the invoice's rate.
#define VQ_FEE_IN_INVOICE_CURRENCY(invoice_id)                                                   \
  "(l.debit_amount - l.credit_amount) / COALESCE((SELECT CASE WHEN i.exchange_rate > 0 "         \
  "THEN i.exchange_rate ELSE 1 END FROM invoices i WHERE i.id = " invoice_id "), 1)"
constexpr std::string_view kLateFeesSql =
    "SELECT je.source_id, " VQ_FEE_IN_INVOICE_CURRENCY("je.source_id") " FROM journal_entries je "
    "CROSS JOIN journal_entry_lines l JOIN accounts a ON a.id = l.account_id "
    "WHERE l.journal_entry_id = je.id AND je.source_type = 'late_fee' AND je.entry_date <= ?1 "
    "AND a.system_role = 'accounts_receivable'";
constexpr std::string_view kLateFeeReversalsSql =
    "SELECT f.source_id, " VQ_FEE_IN_INVOICE_CURRENCY("f.source_id") " FROM journal_entries f "
    "CROSS JOIN journal_entries je CROSS JOIN journal_entry_lines l "
    "JOIN accounts a ON a.id = l.account_id "
    "WHERE je.reverses_entry_id = f.id AND l.journal_entry_id = je.id "
    "AND f.source_type = 'late_fee' AND je.entry_date <= ?1 "
    "AND NOT (je.source_type IS 'late_fee' AND je.source_id IS f.source_id) "
    "AND a.system_role = 'accounts_receivable'";
#undef VQ_FEE_IN_INVOICE_CURRENCY

// The customers' credits held for them, less what they applied and refunded by the date.
const AgingSource kCustomerCredits = {
    "SELECT MIN(id), MAX(id) FROM customer_credits",
    "SELECT cc.id, cc.customer_id, julianday(?1) - julianday(?1), cc.amount "
    "- CASE WHEN cc.refund_date IS NOT NULL AND cc.refund_date <= ?1 "
    "THEN COALESCE(cc.refunded_amount, 0) ELSE 0 END "
    "FROM customer_credits cc WHERE COALESCE(cc.status, '') <> 'void' AND cc.credit_date <= ?1",
    {{"SELECT credit_id, amount FROM customer_credit_applications WHERE +applied_date <= ?1"}},
    /*negate=*/true};

// A table whose rows settle the documents, as read for the documents the kept rows leave
// unknown: `by_document` for the few (?2 a JSON array of their ids), `every` for all documents
// dated by the date (columns document id, amount; ?1 the date).
struct OpenSettlement {
  std::string by_document;
  std::string_view every;
};

// The documents open on the date, from the rows kept with them (db::kSettledOpen*), and what
// settles those whose settlements are not all dated by then. `adjustments` add to what every
// document read owes (an invoice's late fees), `settlements` read only for the others.
struct OpenSource {
  std::string_view open_sql;
  std::string_view id_span_sql;
  std::vector<AgingSettlement> adjustments;
  std::vector<OpenSettlement> settlements;
  std::string_view rates_sql;  // as AgingSource's
};

// Past this many documents whose settlements must be read, and more than one in kManyOneIn of
// the documents (by the span of their ids), every settlement dated by the date is read in one
// pass: cheaper than finding theirs document by document.
constexpr std::size_t kFewUnknown = 1'000;
constexpr std::int64_t kManyOneIn = 8;

// A document open on the date whose settlements by then the kept rows leave unknown.
struct Unknown {
  std::int64_t id;
  std::int64_t party;
  std::optional<double> days;
  double owes;
};

// Sums the rows of `sql` (document id, amount) into what settled each document, as read_settled.
Status add_settlements(db::Connection& c, std::string_view sql, bool subtract,
                       std::unordered_map<std::int64_t, double>& sums, const auto&... args) {
  return each_settlement(
      c, sql, [&](std::int64_t id, double amount) { sums[id] += subtract ? amount : -amount; }, args...);
}

// What settled the documents `unknown` by the date, into `settled` (which holds their
// adjustments already).
Status settle_unknown(db::Connection& c, const OpenSource& source, std::string_view as_of,
                      const std::vector<Unknown>& unknown, std::unordered_map<std::int64_t, double>& settled) {
  bool every = false;
  if (unknown.size() > kFewUnknown) {
    auto range = db::query_int64(c, source.id_span_sql);
    if (!range) return fail(range.error());
    every = static_cast<std::int64_t>(unknown.size()) * kManyOneIn > range->value_or(0);
  }
  if (every) {
    std::unordered_map<std::int64_t, double> all;
    for (const auto& s : source.settlements)
      if (auto r = add_settlements(c, s.every, true, all, as_of); !r) return r;
    for (const auto& u : unknown)
      if (auto it = all.find(u.id); it != all.end()) settled[u.id] += it->second;
    return {};
  }
  std::string ids = "[";
  for (const auto& u : unknown) fmt::format_to(std::back_inserter(ids), "{}{}", ids.size() > 1 ? "," : "", u.id);
  ids += "]";
  for (const auto& s : source.settlements)
    if (auto r = add_settlements(c, s.by_document, true, settled, as_of, ids); !r) return r;
  return {};
}

// Ages the documents open on the date by their kept rows: a document whose settlements are all
// dated by then from its row alone, the others once what settled them by then is read.
Status age_open_documents(db::Connection& c, const OpenSource& source, std::string_view as_of,
                          std::map<std::int64_t, AgingRow>& rows) {
  std::unordered_map<std::int64_t, double> settled;
  for (const auto& a : source.adjustments)
    if (auto r = add_settlements(c, a.sql, a.subtract, settled, as_of); !r) return r;
  const auto settled_of = [&](std::int64_t id) {
    const auto it = settled.find(id);
    return it == settled.end() ? 0.0 : it->second;
  };
  std::vector<Unknown> unknown;
  ForeignOpen foreign(source.rates_sql);
  auto r = db::query_each(
      c, source.open_sql,
      [&](db::Statement& s) -> Status {
        std::int64_t id = 0;
        std::optional<std::int64_t> party;
        std::optional<double> days, owes, paid;
        if (auto x = take(s.get_int64(0), id); !x) return x;
        if (auto x = take(s.get_opt_int64(1), party); !x) return x;
        if (auto x = take(s.get_opt_real(2), days); !x) return x;
        if (auto x = take(s.get_opt_real(3), owes); !x) return x;
        if (auto x = take(s.get_opt_real(4), paid); !x) return x;
        if (!party || !owes) return {};
        if (!paid) {
          unknown.push_back({id, *party, days, *owes});
          return {};
        }
        foreign.hold(id, *party, days, *owes - (settled_of(id) + *paid));
        return {};
      },
      as_of);
  if (!r) return r;
  if (!unknown.empty()) {
    if (auto u = settle_unknown(c, source, as_of, unknown, settled); !u) return u;
    for (const auto& u : unknown) foreign.hold(u.id, u.party, u.days, u.owes - settled_of(u.id));
  }
  return foreign.add_to(c, rows, false);
}

// The kept dates answer for dates of the form they are compared in, and only while this
// connection keeps them with its writes.
Result<AgingReport> by_kept_dates_or_every(db::Database& db, std::string_view as_of, bool every_document,
                                           const OpenSource& open, std::span<const AgingSource> credits,
                                           std::span<const AgingSource> every, std::string_view names_sql) {
  auto c = db.lock();
  const bool kept = !every_document && dates::parse(as_of, dates::Form::Strict) && db::settled_documents_kept(c);
  if (!kept) return run_aging(c, every, names_sql, as_of);
  std::map<std::int64_t, AgingRow> rows;
  if (auto r = age_open_documents(c, open, as_of, rows); !r) return fail(r.error());
  if (auto r = age_sources(c, credits, as_of, rows); !r) return fail(r.error());
  return finish_aging(c, names_sql, as_of, rows);
}

// What settled the documents named in ?2 (a JSON array of ids) by the date ?1, from `table` whose
// rows name theirs in `document`, with `amount` of the row x on its `day`.
std::string settlements_of(std::string_view table, std::string_view document, std::string_view amount,
                           std::string_view day) {
  return fmt::format(
      "SELECT x.{1}, {2} FROM json_each(?2) j CROSS JOIN {0} x WHERE x.{1} = j.value AND x.{3} <= ?1", table,
      document, amount, day);
}

// The rates of the documents named in ?1 (a JSON array of ids) that were booked at one other
// than 1: in another currency.
#define VQ_FOREIGN_RATES(table)                                                              \
  "SELECT x.id, x.exchange_rate FROM json_each(?1) j CROSS JOIN " table " x "                 \
  "WHERE x.id = j.value AND x.exchange_rate IS NOT 1.0"
constexpr std::string_view kInvoiceRatesSql = VQ_FOREIGN_RATES("invoices");
constexpr std::string_view kBillRatesSql = VQ_FOREIGN_RATES("bills");
#undef VQ_FOREIGN_RATES

constexpr std::string_view kInvoicePaymentsSql = "SELECT invoice_id, amount FROM payments WHERE payment_date <= ?1";
constexpr std::string_view kInvoiceCreditsSql =
    "SELECT invoice_id, amount FROM customer_credit_applications WHERE +applied_date <= ?1";

Result<AgingReport> receivable_aging(db::Database& db, std::string_view as_of, bool every_invoice) {
  static const std::string names = fmt::format(
      "SELECT c.id, {} FROM customers c WHERE c.id IN (SELECT value FROM json_each(?1))", kCustomerDisplayNameSql);
  static const AgingSource every[] = {
      {"SELECT MIN(id), MAX(id) FROM invoices",
       kReceivableAgingInvoicesSql,
       {{kLateFeesSql, /*subtract=*/false},
        {kLateFeeReversalsSql, /*subtract=*/false},
        {kInvoicePaymentsSql},
        {kInvoiceCreditsSql}},
       /*negate=*/false,
       kInvoiceRatesSql},
      kCustomerCredits,
  };
  static const OpenSource open = {
      db::kSettledOpenInvoices,
      "SELECT MAX(id) - MIN(id) + 1 FROM invoices",
      {{kLateFeesSql, /*subtract=*/false}, {kLateFeeReversalsSql, /*subtract=*/false}},
      {{settlements_of("payments", "invoice_id", "x.amount", "payment_date"), kInvoicePaymentsSql},
       {settlements_of("customer_credit_applications", "invoice_id", "x.amount", "applied_date"),
        kInvoiceCreditsSql}},
      kInvoiceRatesSql};
  return by_kept_dates_or_every(db, as_of, every_invoice, open, {&kCustomerCredits, 1}, every, names);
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

constexpr std::string_view kBillPaymentsSql =
    "SELECT bill_id, amount + COALESCE(discount_amount, 0) FROM bill_payments WHERE +payment_date <= ?1";
constexpr std::string_view kBillCreditsSql =
    "SELECT bill_id, amount FROM vendor_credit_applications WHERE +applied_date <= ?1";

Result<AgingReport> payable_aging(db::Database& db, std::string_view as_of, bool every_bill) {
  static constexpr std::string_view names =
      "SELECT v.id, v.company_name FROM vendors v WHERE v.id IN (SELECT value FROM json_each(?1))";
  // "+" before a dated column keeps its date index out: every row is read anyway, and read in
  // table order it costs no search per row.
  static const AgingSource every[] = {
      {"SELECT MIN(id), MAX(id) FROM bills",
       VQ_AGING_BILL_COLUMNS "FROM bills b WHERE " VQ_AGED_BILL_LISTED("b") " AND +b.bill_date <= ?1",
       {{kBillPaymentsSql}, {kBillCreditsSql}},
       /*negate=*/false,
       kBillRatesSql},
      kVendorCredits,
  };
  static const OpenSource open = {
      db::kSettledOpenBills,
      "SELECT MAX(id) - MIN(id) + 1 FROM bills",
      {},
      {{settlements_of("bill_payments", "bill_id", "x.amount + COALESCE(x.discount_amount, 0)", "payment_date"),
        kBillPaymentsSql},
       {settlements_of("vendor_credit_applications", "bill_id", "x.amount", "applied_date"), kBillCreditsSql}},
      kBillRatesSql};
  return by_kept_dates_or_every(db, as_of, every_bill, open, {&kVendorCredits, 1}, every, names);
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
