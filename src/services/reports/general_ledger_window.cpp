#include "services/reports/general_ledger_window.h"

#include <algorithm>
#include <memory>
#include <tuple>

#include <fmt/format.h>

#include "db/books_stamp.h"
#include "db/database.h"
#include "models/json_io.h"

namespace velquorn::report_service {

namespace {

// Where a row comes from: its account, and its line there (or which of the account's own rows).
constexpr std::int32_t kHeading = -1;
constexpr std::int32_t kOpening = -2;
constexpr std::int32_t kClosing = -3;

struct Laid {
  GeneralLedgerReport report;
  std::vector<std::pair<std::uint32_t, std::int32_t>> rows;
};

using Request = std::tuple<std::string, std::string, std::optional<std::int64_t>, bool>;
db::KeptResult<Request, Laid> kept;

Result<std::shared_ptr<const Laid>> laid_out(db::Database& db, const Request& request) {
  auto c = db.lock();  // from the stamp to the read
  auto stamp = db::books_stamp(c);
  if (!stamp) return fail(stamp.error());
  if (auto found = kept.find(request, *stamp)) return found;
  const auto& [start, end, account_id, collapse] = request;
  auto report = build_general_ledger(db, start, end, account_id, collapse);
  if (!report) return fail(report.error());
  auto laid = std::make_shared<Laid>();
  laid->report = std::move(*report);
  for (std::uint32_t a = 0; a < laid->report.accounts.size(); ++a) {
    laid->rows.emplace_back(a, kHeading);
    laid->rows.emplace_back(a, kOpening);
    const auto lines = static_cast<std::int32_t>(laid->report.accounts[a].entries.size());
    for (std::int32_t e = 0; e < lines; ++e) laid->rows.emplace_back(a, e);
    laid->rows.emplace_back(a, kClosing);
  }
  kept.keep(request, *stamp, laid);
  return std::shared_ptr<const Laid>(std::move(laid));
}

}  // namespace

Status read_input(const json& j, RowWindow& w) {
  return models::FieldReader(j)
      .defaulted("offset", w.offset, std::int64_t{0})
      .defaulted("limit", w.limit, std::int64_t{100})
      .status();
}

VQ_JSON_FROM_INPUT(RowWindow)

void to_json(json& nlohmann_json_j, const GeneralLedgerRow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(kind, account_number, account_name, entry, balance)
}

void to_json(json& nlohmann_json_j, const GeneralLedgerWindow& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(start_date, end_date, total_rows, offset, rows)
}

Result<GeneralLedgerWindow> general_ledger_window(db::Database& db, std::string_view start,
                                                  std::string_view end,
                                                  std::optional<std::int64_t> account_id,
                                                  bool collapse_reversals, const RowWindow& window) {
  if (window.offset < 0) return fail(AppError::validation("The window's offset can't be negative"));
  if (window.limit < 0 || window.limit > kMostLedgerRows)
    return fail(AppError::validation(
        fmt::format("A window holds 1 to {} rows, or 0 for all of them", kMostLedgerRows)));
  auto laid = laid_out(db, Request{std::string(start), std::string(end), account_id, collapse_reversals});
  if (!laid) return fail(laid.error());
  const Laid& l = **laid;
  GeneralLedgerWindow w;
  w.start_date = l.report.start_date;
  w.end_date = l.report.end_date;
  w.total_rows = static_cast<std::int64_t>(l.rows.size());
  w.offset = window.offset;
  const auto first = static_cast<std::size_t>(std::min(window.offset, w.total_rows));
  const std::int64_t limit = window.limit == 0 ? w.total_rows : window.limit;
  const auto last = static_cast<std::size_t>(std::min(window.offset + limit, w.total_rows));
  w.rows.reserve(last > first ? last - first : 0);
  for (std::size_t k = first; k < last; ++k) {
    const auto [a, e] = l.rows[k];
    const GeneralLedgerAccount& account = l.report.accounts[a];
    GeneralLedgerRow row;
    row.account_number = account.account_number;
    row.account_name = account.account_name;
    if (e == kHeading) {
      row.kind = "account";
    } else if (e == kOpening) {
      row.kind = "opening";
      row.balance = account.opening_balance;
    } else if (e == kClosing) {
      row.kind = "closing";
      row.balance = account.closing_balance;
    } else {
      row.kind = "entry";
      row.entry = account.entries[static_cast<std::size_t>(e)];
    }
    w.rows.push_back(std::move(row));
  }
  return w;
}

}  // namespace velquorn::report_service
