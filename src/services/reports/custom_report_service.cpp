#include "services/reports/custom_report_service.h"

#include "db/month_balances.h"
#include "db/party_totals.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "db/all_rows.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "db/param_query.h"
#include "db/statement.h"
#include "common/text.h"
#include "services/reports/report_statement.h"

namespace velquorn::custom_report_service {

namespace {

// A cell as JSON by the storage class SQLite gives it; the column's kind has no say.
// The type is looked at first, so the reads cannot fail.
json cell(const db::Statement& st, int col) {
  switch (st.column_type(col)) {
    case db::ColumnType::integer: return *st.get_int64(col);
    case db::ColumnType::real: {
      const double v = *st.get_real(col);
      if (!std::isfinite(v)) return nullptr;
      return v;
    }
    case db::ColumnType::text: {
      const std::string_view text = st.text_view(col);
      if (unicode::is_valid_utf8(text)) return std::string(text);
      return unicode::repair_utf8(text);
    }
    case db::ColumnType::null:
    case db::ColumnType::blob: return nullptr;
  }
  return nullptr;
}

// The parts' rows added up key by key: one JSON array per key, its keys as read, then the line
// count and each sum, in the order the keys were first read. None when a key's text is not UTF-8,
// which JSON cannot carry as it is. Where the plan names the values a row's first column must
// hold, the other rows are left out and the keys follow that column. Where it has reads for the
// line counts apart, a key counts 1 line while its sums are not all nothing, else the lines those
// reads give it.
Result<std::optional<std::string>> summed_parts(db::Connection& c, const report_statement::ReportStatement& plan) {
  const int keys = static_cast<int>(plan.summed_keys);
  std::unordered_set<std::int64_t> known;
  const bool checked = !plan.summed_known.empty();
  if (checked) {
    auto read = db::query_each(c, plan.summed_known, [&](const db::Statement& row) -> Status {
      auto id = row.get_int64(0);
      if (!id) return fail(std::move(id.error()));
      known.insert(*id);
      return {};
    });
    if (!read) return fail(std::move(read.error()));
  }
  const int first = checked ? 1 : 0;
  std::unordered_map<std::string, std::size_t> at;
  std::vector<json> rows;
  std::vector<std::int64_t> figures;  // per key, its line count and sums, one after the other
  std::size_t width = 0;
  std::string key;
  bool carried = true;
  // Hands `add` each row of the parts with the index of its key; a key not read before is made
  // when `make`, else its row is passed over.
  const auto read = [&](const std::vector<report_statement::TotalsPart>& parts, bool make, auto add) -> Status {
    for (const auto& part : parts) {
      db::ParamQuery q{part.sql, {}};
      for (const auto& p : part.parameters) std::visit([&](const auto& v) { q.params.emplace_back(v); }, p);
      auto walked = db::query_each(c, q, [&](const db::Statement& row) -> Status {
        if (checked && (row.column_type(0) != db::ColumnType::integer || !known.contains(*row.get_int64(0)))) return {};
        // A key is told apart by each value's storage class and its bytes, a text's with its length.
        key.clear();
        for (int col = first; col < first + keys; ++col) {
          if (row.column_type(col) == db::ColumnType::integer) {
            const std::int64_t v = *row.get_int64(col);
            key += 'i';
            key.append(reinterpret_cast<const char*>(&v), sizeof v);
          } else {
            const std::string_view text = row.text_view(col);
            const auto size = static_cast<std::uint32_t>(text.size());
            key += 't';
            key.append(reinterpret_cast<const char*>(&size), sizeof size);
            key += text;
          }
        }
        if (!make) {
          const auto it = at.find(key);
          return it == at.end() ? Status{} : add(row, it->second);
        }
        const auto [it, fresh] = at.try_emplace(key, rows.size());
        if (fresh) {
          json values = json::array();
          for (int col = first; col < first + keys; ++col) {
            if (row.column_type(col) == db::ColumnType::integer) {
              values.push_back(*row.get_int64(col));
              continue;
            }
            const std::string_view text = row.text_view(col);
            carried = carried && unicode::is_valid_utf8(text);
            values.push_back(std::string(text));
          }
          rows.push_back(std::move(values));
          width = static_cast<std::size_t>(row.column_count() - first - keys);
          figures.resize(figures.size() + width, 0);
        }
        return add(row, it->second);
      });
      if (!walked) return walked;
      if (!carried) return {};
    }
    return {};
  };
  const auto add = [&](const db::Statement& row, std::size_t index) -> Status {
    std::int64_t* sums = figures.data() + index * width;
    for (std::size_t i = 0; i < width; ++i) {
      auto v = row.get_int64(first + keys + static_cast<int>(i));
      if (!v) return fail(std::move(v.error()));
      // As SQLite's SUM of whole numbers refuses.
      if (__builtin_add_overflow(sums[i], *v, &sums[i])) return fail(AppError::database("integer overflow"));
    }
    return {};
  };
  if (auto r = read(plan.summed_parts, true, add); !r) return fail(std::move(r.error()));
  if (!carried) return std::optional<std::string>{};
  if (!plan.counted_parts.empty()) {
    std::vector<char> open(rows.size(), 0);  // keys whose sums all come to nothing
    bool any_open = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::int64_t* f = figures.data() + r * width;
      open[r] = std::all_of(f + 1, f + width, [](std::int64_t v) { return v == 0; });
      any_open = any_open || open[r];
      figures[r * width] = open[r] ? 0 : 1;
    }
    if (any_open) {
      auto counted = read(plan.counted_parts, false, [&](const db::Statement& row, std::size_t index) -> Status {
        if (!open[index]) return {};
        auto lines = row.get_int64(first + keys);
        if (!lines) return fail(std::move(lines.error()));
        figures[index * width] += *lines;
        return {};
      });
      if (!counted) return fail(std::move(counted.error()));
    }
  }
  json out = json::array();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t i = 0; i < width; ++i) rows[r].push_back(figures[r * width + i]);
    out.push_back(std::move(rows[r]));
  }
  return std::optional<std::string>(out.dump());
}

}  // namespace

Result<ReportResult> run_report_query(db::Database& db, const report_definition::ReportQuery& query,
                                      report_statement::Plan how) {
  auto statement = report_statement::build_report_statement(query, how);
  if (!statement) return fail(std::move(statement.error()));
  ReportResult result;
  {
    auto c = db.lock();
    if (statement->over_totals) {
      const auto totals = report_catalogue::source_totals(query.data_source);
      auto unusable = db::one_row(db::query_int64(c, totals.front().unusable_when));
      if (!unusable) return fail(std::move(unusable.error()));
      // Totals still being built since the company opened are not read: the lines answer.
      if (*unusable != 0 || !db::month_totals_ready(c)) {
        statement = report_statement::build_report_statement(query, report_statement::Plan::rows);
        if (!statement) return fail(std::move(statement.error()));
      } else if (statement->over_totals_kept_apart && !db::party_totals_ready(c)) {
        statement = report_statement::build_report_statement(query, report_statement::Plan::totals_by_months);
        if (!statement) return fail(std::move(statement.error()));
      }
    }
    if (!statement->summed_parts.empty()) {
      auto summed = summed_parts(c, *statement);
      if (!summed) return fail(std::move(summed.error()));
      if (*summed) {
        statement->parameters.front() = std::move(**summed);
      } else {
        statement = report_statement::build_report_statement(query, report_statement::Plan::rows);
        if (!statement) return fail(std::move(statement.error()));
      }
    }
    const auto& plan = *statement;
    const int width = static_cast<int>(plan.columns.size());
    db::ParamQuery q{plan.sql, {}};
    q.params.reserve(plan.parameters.size());
    for (const auto& p : plan.parameters) std::visit([&](const auto& v) { q.params.emplace_back(v); }, p);
    auto walked = db::query_each(c, q, [&](const db::Statement& row) -> Status {
      std::vector<json> values;
      values.reserve(static_cast<std::size_t>(width));
      for (int col = 0; col < width; ++col) values.push_back(cell(row, col));
      result.rows.push_back(std::move(values));
      return {};
    });
    if (!walked) return fail(std::move(walked.error()));
  }
  const auto& plan = *statement;
  if (static_cast<std::int64_t>(result.rows.size()) > plan.row_cap) {
    result.rows.resize(static_cast<std::size_t>(plan.row_cap));
    result.truncated = true;
  }
  result.row_count = result.rows.size();
  result.columns.reserve(plan.columns.size());
  for (const auto& col : plan.columns) result.columns.push_back({col.key, col.label, col.kind});
  return result;
}

Result<std::vector<SavedReport>> query_saved_reports(db::Database& db) {
  auto c = db.lock();
  return db::query_all(
      c,
      "SELECT id, name, description, definition, on_dashboard, created_at, updated_at "
      "FROM saved_reports ORDER BY name",
      models::map_row<SavedReport>);
}

Result<std::int64_t> insert_saved_report(db::Database& db, const std::string& name,
                                         const std::optional<std::string>& description,
                                         const std::string& definition) {
  if (auto ok = report_definition::parse_report_definition(definition); !ok)
    return fail(std::move(ok.error()));
  auto c = db.lock();
  if (auto r = db::execute(c,
                           "INSERT INTO saved_reports (name, description, definition) "
                           "VALUES (?1, ?2, ?3)",
                           name, description, definition);
      !r)
    return fail(std::move(r.error()));
  return c.last_insert_rowid();
}

Status update_saved_report(db::Database& db, std::int64_t id, const std::string& name,
                           const std::optional<std::string>& description,
                           const std::string& definition) {
  if (auto ok = report_definition::parse_report_definition(definition); !ok)
    return fail(std::move(ok.error()));
  auto c = db.lock();
  return db::execute(c,
                     "UPDATE saved_reports SET name = ?1, description = ?2, definition = ?3, "
                     "updated_at = datetime('now') WHERE id = ?4",
                     name, description, definition, id);
}

Status delete_saved_report(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::execute(c, "DELETE FROM saved_reports WHERE id = ?1", id);
}

Status set_saved_report_dashboard_flag(db::Database& db, std::int64_t id, bool on_dashboard) {
  auto c = db.lock();
  return db::execute(
      c, "UPDATE saved_reports SET on_dashboard = ?1, updated_at = datetime('now') WHERE id = ?2",
      std::int64_t{on_dashboard ? 1 : 0}, id);
}

}  // namespace velquorn::custom_report_service
