// The custom transaction report: every journal line of a period, read whole or written as it is
// read.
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

using models::rows::amount;
using models::rows::int64;
using models::rows::opt_text;
using models::rows::text;

}  // namespace


// A row written field by field: hundreds of thousands of them make one reply, and a tree for
// each would cost more than reading it.

namespace {

// Hands each line of the period to `visit` as its row, in the report's order, under the lock;
// one row is filled again for every line. A failure of `visit` ends the walk with it.
Status each_custom_transaction_row(db::Database& db, std::string_view start, std::string_view end,
                                   std::optional<std::int64_t> account_id,
                                   const std::optional<std::string>& source_type,
                                   const std::optional<std::string>& group_by,
                                   const std::function<Status(const CustomTransactionRow&)>& visit) {
  // A missing or empty source word reads as "manual", in the filter as in the rows.
  db::ParamQuery q;
  q.sql =
      "SELECT je.entry_date, a.account_number, a.name, "
      "COALESCE(NULLIF(l.description, ''), NULLIF(je.description, ''), ''), "
      "COALESCE(NULLIF(je.source_type, ''), 'manual'), l.debit_amount, l.credit_amount, cl.name "
      "FROM journal_entries je JOIN journal_entry_lines l ON l.journal_entry_id = je.id "
      "JOIN accounts a ON a.id = l.account_id LEFT JOIN classes cl ON cl.id = l.class_id";
  q.add(" WHERE je.entry_date >= ?", std::string(start));
  q.add(" AND je.entry_date <= ?", std::string(end));
  if (account_id) q.add(" AND l.account_id = ?", *account_id);
  if (source_type && !source_type->empty()) {
    q.add(" AND COALESCE(NULLIF(je.source_type, ''), 'manual') = ?", *source_type);
  }
  q.sql += " ORDER BY je.entry_date, je.id, l.line_order";

  enum class Grouping { None, Month, Account };
  const Grouping grouping = group_by == "month"     ? Grouping::Month
                            : group_by == "account" ? Grouping::Account
                                                    : Grouping::None;

  auto conn = db.lock();
  auto st = conn.prepare(q.sql);
  if (!st) return fail(st.error());
  q.bind(*st);
  CustomTransactionRow row;
  return db::each_row(*st, [&](const db::Statement& s) -> Status {
    VQ_READ(row.entry_date, text(s, 0));
    VQ_READ(row.account_number, text(s, 1));
    VQ_READ(row.account_name, text(s, 2));
    VQ_READ(row.description, text(s, 3));
    VQ_READ(row.source_type, text(s, 4));
    VQ_READ(row.debit, amount(s, 5));
    VQ_READ(row.credit, amount(s, 6));
    VQ_READ(row.class_name, opt_text(s, 7));
    if (grouping == Grouping::Month) row.group = row.entry_date.substr(0, 7);
    if (grouping == Grouping::Account) row.group = row.account_number + " " + row.account_name;
    return visit(row);
  });
}

}  // namespace

Result<CustomTransactionReport> build_custom_transaction_report(
    db::Database& db, std::string_view start, std::string_view end,
    std::optional<std::int64_t> account_id, const std::optional<std::string>& source_type,
    const std::optional<std::string>& group_by) {
  CustomTransactionReport out;
  out.start_date = std::string(start);
  out.end_date = std::string(end);
  auto walked = each_custom_transaction_row(
      db, start, end, account_id, source_type, group_by,
      [&](const CustomTransactionRow& row) -> Status {
        out.total_debit += row.debit;
        out.total_credit += row.credit;
        out.rows.push_back(row);
        return {};
      });
  if (!walked) return fail(walked.error());
  return out;
}

Result<JsonText> custom_transaction_report_text(
    db::Database& db, std::string_view start, std::string_view end,
    std::optional<std::int64_t> account_id, const std::optional<std::string>& source_type,
    const std::optional<std::string>& group_by) {
  // The fields in the record's order; the totals follow the rows they add up.
  JsonText out;
  JsonWriter w(out.text);
  w.begin_object();
  w.field("start_date", std::string(start));
  w.field("end_date", std::string(end));
  w.key("rows");
  w.begin_array();
  double total_debit = 0, total_credit = 0;
  auto walked = each_custom_transaction_row(
      db, start, end, account_id, source_type, group_by,
      [&](const CustomTransactionRow& row) -> Status {
        w.write(row);
        total_debit += row.debit;
        total_credit += row.credit;
        if (!ReplyOutlet::pass_on(out.text))
          return fail(AppError::other("The report was not sent: its reader went away."));
        return {};
      });
  if (!walked) return fail(walked.error());
  w.end_array();
  w.field("total_debit", total_debit);
  w.field("total_credit", total_credit);
  w.end_object();
  return out;
}

}  // namespace velquorn::report_service
