#include "services/reports/report_statement.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/text.h"
#include "common/text_cut.h"
#include "db/list_search.h"
#include "db/month_span.h"

namespace velquorn::report_statement {

namespace {

using report_catalogue::FieldKind;
using report_catalogue::ReportField;
using report_catalogue::ReportSource;
using report_definition::AggregateFunc;
using report_definition::FilterOp;
using report_definition::ReportQuery;

OutputColumn column_of(const ReportField& f) {
  return {std::string(f.key), std::string(f.label), std::string(f.expression), f.kind};
}

struct AggregateShape {
  std::string_view pattern;  // around the field's expression
  std::string_view word;     // the label's word; lower-cased, the key's suffix
  bool keeps_kind;
  FieldKind kind;            // when it does not keep the field's
};

AggregateShape shape_of(AggregateFunc func) {
  switch (func) {
    // A sum over no rows is 0, not NULL: a total that reads "—" would hide that nothing matched.
    case AggregateFunc::sum: return {"COALESCE(SUM({}), 0)", "Sum", true, FieldKind::currency};
    case AggregateFunc::avg: return {"AVG({})", "Average", false, FieldKind::number};
    case AggregateFunc::min: return {"MIN({})", "Min", true, FieldKind::currency};
    case AggregateFunc::max: return {"MAX({})", "Max", true, FieldKind::currency};
    case AggregateFunc::count: return {"COUNT({})", "Count", false, FieldKind::integer};
  }
  return {"COUNT({})", "Count", false, FieldKind::integer};
}

std::string lower_ascii(std::string_view word) {
  std::string out(word);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

Result<std::vector<OutputColumn>> output_columns(const ReportSource& source, const ReportQuery& q) {
  std::vector<OutputColumn> out;
  if (q.group_by.empty() && q.aggregates.empty()) {
    if (q.columns.empty()) return fail(AppError::validation("Select at least one column"));
    for (const auto& key : q.columns) {
      auto f = report_catalogue::find_report_field(source, key);
      if (!f) return fail(std::move(f.error()));
      out.push_back(column_of(**f));
    }
    return out;
  }
  // A summary shows only what it groups by and what it totals; `columns` has no say.
  for (const auto& key : q.group_by) {
    auto f = report_catalogue::find_report_field(source, key);
    if (!f) return fail(std::move(f.error()));
    if (!(*f)->groupable)
      return fail(AppError::validation(fmt::format("Field '{}' can't be grouped by", (*f)->label)));
    out.push_back(column_of(**f));
  }
  for (const auto& a : q.aggregates) {
    auto f = report_catalogue::find_report_field(source, a.field);
    if (!f) return fail(std::move(f.error()));
    const ReportField& field = **f;
    if (a.func != AggregateFunc::count && !field.aggregatable)
      return fail(AppError::validation(fmt::format("Field '{}' can't be aggregated", field.label)));
    const auto shape = shape_of(a.func);
    out.push_back({fmt::format("{}__{}", field.key, lower_ascii(shape.word)),
                   fmt::format("{} of {}", shape.word, field.label),
                   fmt::format(fmt::runtime(shape.pattern), field.expression),
                   shape.keeps_kind ? field.kind : shape.kind});
  }
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A decimal number as written: a sign, digits with a fraction and an exponent, or inf, infinity
// and nan in any case; no thousands separators, no currency signs, nothing after it.
std::optional<double> read_number(std::string_view value) {
  while (!value.empty() && is_space(value.front())) value.remove_prefix(1);
  while (!value.empty() && is_space(value.back())) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  // strtod also reads hexadecimal and "nan(...)"; take only what a person writes in decimal.
  std::string_view body = value;
  if (body.front() == '+' || body.front() == '-') body.remove_prefix(1);
  const std::string lower = lower_ascii(body);
  const bool word = lower == "inf" || lower == "infinity" || lower == "nan";
  if (!word) {
    std::size_t i = 0, digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
      ++i;
      while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
      ++i;
      if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
      std::size_t exp_digits = 0;
      while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exp_digits;
      if (exp_digits == 0) return std::nullopt;
    }
    if (i != body.size()) return std::nullopt;
  }
  const std::string text(value);
  errno = 0;
  // Out of range reads as infinity or zero, as the words inf and 1e-400 would.
  return std::strtod(text.c_str(), nullptr);
}

// The LIKE pattern's value: its own wildcards removed, so a user's % or _ matches nothing extra.
std::string without_wildcards(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value)
    if (c != '%' && c != '_') out += c;
  return out;
}

std::string_view comparison(FilterOp op) {
  switch (op) {
    case FilterOp::eq: return "=";
    case FilterOp::ne: return "!=";
    case FilterOp::gt: return ">";
    case FilterOp::lt: return "<";
    case FilterOp::gte: return ">=";
    case FilterOp::lte: return "<=";
    case FilterOp::contains:
    case FilterOp::starts_with: break;
  }
  return "=";
}

struct Conditions {
  std::vector<std::string> items;
  std::vector<Parameter> parameters;
};

// A field's own expression, over its source's FROM clause.
std::string_view own_expression(const ReportField& f) { return f.expression; }

// The definition's own filters, in its order, each over the expression `expression_of` gives
// its field.
template <class ExpressionOf = decltype(&own_expression)>
Status add_filters(Conditions& c, const ReportSource& source, const ReportQuery& q,
                   ExpressionOf expression_of = &own_expression) {
  for (const auto& filter : q.filters) {
    auto f = report_catalogue::find_report_field(source, filter.field);
    if (!f) return fail(std::move(f.error()));
    const ReportField& field = **f;
    const std::string_view expression = expression_of(field);
    if (!field.filterable)
      return fail(AppError::validation(fmt::format("Field '{}' can't be filtered", field.label)));
    if (filter.op == FilterOp::contains || filter.op == FilterOp::starts_with) {
      if (auto ok = db::check_search(filter.value); !ok) return ok;
      c.items.push_back(fmt::format("{} LIKE ?", expression));
      const std::string bare = without_wildcards(filter.value);
      c.parameters.emplace_back(filter.op == FilterOp::contains ? "%" + bare + "%" : bare + "%");
      continue;
    }
    c.items.push_back(fmt::format("{} {} ?", expression, comparison(filter.op)));
    if (report_catalogue::is_numeric(field.kind)) {
      auto n = read_number(filter.value);
      if (!n)
        return fail(AppError::validation(fmt::format(
            "'{}' is not a number for field '{}'",
            unicode::echoed(filter.value), field.label)));
      c.parameters.emplace_back(*n);
    } else {
      c.parameters.emplace_back(filter.value);
    }
  }
  return {};
}

Result<Conditions> conditions(const ReportSource& source, const ReportQuery& q) {
  Conditions c;
  if (!source.base_condition.empty()) c.items.emplace_back(source.base_condition);
  auto date = report_catalogue::find_report_field(source, source.date_field);
  if (!date) return fail(std::move(date.error()));
  if (q.start_date && !q.start_date->empty()) {
    c.items.push_back(fmt::format("{} >= ?", (*date)->expression));
    c.parameters.emplace_back(*q.start_date);
  }
  if (q.end_date && !q.end_date->empty()) {
    c.items.push_back(fmt::format("{} <= ?", (*date)->expression));
    c.parameters.emplace_back(*q.end_date);
  }
  if (auto r = add_filters(c, source, q); !r) return fail(std::move(r.error()));
  return c;
}

void join(std::string& out, const std::vector<std::string>& items, std::string_view sep) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
}

const report_catalogue::TotalsField* totals_field(const report_catalogue::SourceTotals& totals, std::string_view field) {
  for (const auto& f : totals.fields)
    if (f.field == field) return &f;
  return nullptr;
}

const report_catalogue::TotalsSum* sum_of(const report_catalogue::SourceTotals& totals, std::string_view field) {
  for (const auto& s : totals.sums)
    if (s.field == field) return &s;
  return nullptr;
}

std::optional<std::string_view> date_bound(const std::optional<std::string>& d) {
  if (!d || d->empty()) return std::nullopt;
  return std::string_view(*d);
}

// Whether the set's totals over every date answer the summary's dates.
bool reads_every_date(const report_catalogue::SourceTotals& totals, const db::MonthSpan& span,
                      bool kept_apart_allowed) {
  const bool every_date = span.whole_months && !span.first_month && !span.last_month && span.days.empty();
  return every_date && !totals.every_date_table.empty() && (kept_apart_allowed || !totals.every_date_kept_apart);
}

// What a summary reads of one set of totals: the keys summed by (the first always, whose join
// leaves out what names nothing, unless no field asks for it), the joins that name them, and the
// sums its aggregates take. A first key no field asks for is read apart, as `known_key`, only to
// leave out the rows whose value names nothing.
struct TotalsReads {
  std::vector<std::string_view> keys;
  std::vector<std::string> joins;
  std::vector<const report_catalogue::TotalsSum*> sums;
  std::string_view known_key;
};

// None when the summary asks for a field the set does not key, or an aggregate other than a sum
// of what it sums. The first key is read apart only where `apart_allowed`.
std::optional<TotalsReads> totals_reads(const report_catalogue::SourceTotals& totals, const ReportQuery& q,
                                        bool apart_allowed) {
  TotalsReads r{{totals.first_key}, {std::string(totals.first_join)}, {}, {}};
  bool first_asked = false;
  const auto need = [&](std::string_view field) {
    const auto* f = totals_field(totals, field);
    if (!f) return false;
    first_asked = first_asked || f->key == totals.first_key;
    if (std::find(r.keys.begin(), r.keys.end(), f->key) == r.keys.end()) {
      r.keys.push_back(f->key);
      if (!f->join.empty()) r.joins.emplace_back(f->join);
    }
    return true;
  };
  for (const auto& key : q.group_by)
    if (!need(key)) return std::nullopt;
  for (const auto& f : q.filters)
    if (!need(f.field)) return std::nullopt;
  for (const auto& a : q.aggregates) {
    const auto* s = sum_of(totals, a.field);
    if (a.func != AggregateFunc::sum || !s) return std::nullopt;
    r.sums.push_back(s);
  }
  if (apart_allowed && !first_asked && !totals.first_known.empty()) {
    r.keys.erase(r.keys.begin());
    r.joins.erase(r.joins.begin());
    r.known_key = totals.first_key;
  }
  return r;
}

// The reads of the set's tables that together cover the summary's dates: the rows of one table
// between two bounds of its key, each `sign` times, with the first key when it is read apart, the
// keys, the line count as n (`lines`) and the sums' cents as s0, s1, …, each with its bounds.
// Totals over every date kept apart are read only where allowed (`kept_apart_read` says whether
// they were). The months are read from `months_table`.
std::vector<TotalsPart> totals_parts(const report_catalogue::SourceTotals& totals, const TotalsReads& reads,
                                     const ReportQuery& q, const db::MonthSpan& span, bool kept_apart_allowed,
                                     bool& kept_apart_read, std::string_view months_table, std::string_view lines) {
  std::vector<TotalsPart> parts;
  const auto part = [&](std::string_view table, std::string_view key, const std::optional<std::string>& from,
                        std::string_view from_op, const std::optional<std::string>& to, std::string_view to_op,
                        int sign) {
    const std::string_view minus = sign < 0 ? "-" : "";
    std::string sql = "SELECT ";
    if (!reads.known_key.empty()) sql += fmt::format("{}, ", reads.known_key);
    for (const auto k : reads.keys) sql += fmt::format("{}, ", k);
    sql += fmt::format("{}{} AS n", minus, lines);
    for (std::size_t i = 0; i < reads.sums.size(); ++i)
      sql += fmt::format(", {}{} AS s{}", minus, reads.sums[i]->cents, i);
    sql += fmt::format(" FROM {}", table);
    std::vector<std::string> where;
    std::vector<Parameter> parameters;
    if (from) {
      where.push_back(fmt::format("{} {} ?", key, from_op));
      parameters.emplace_back(*from);
    }
    if (to) {
      where.push_back(fmt::format("{} {} ?", key, to_op));
      parameters.emplace_back(*to);
    }
    if (!where.empty()) {
      sql += " WHERE ";
      join(sql, where, " AND ");
    }
    parts.push_back({std::move(sql), std::move(parameters)});
  };
  if (totals.months_table.empty()) {
    part(totals.days_table, "day", date_bound(q.start_date) ? q.start_date : std::nullopt, ">=",
         date_bound(q.end_date) ? q.end_date : std::nullopt, "<=", 1);
    return parts;
  }
  const bool over_every_date = reads_every_date(totals, span, kept_apart_allowed);
  kept_apart_read = over_every_date && totals.every_date_kept_apart;
  if (over_every_date)
    part(totals.every_date_table, "", std::nullopt, "", std::nullopt, "", 1);
  else if (span.whole_months)
    part(months_table, "month", span.first_month, ">=", span.last_month, "<=", 1);
  for (const auto& d : span.days) part(totals.days_table, "day", d.from, d.from_op(), d.to, d.to_op(), d.sign);
  return parts;
}

// One read's sums by key, read as t.
std::string sums_by_key(const TotalsReads& reads, std::string_view part) {
  std::string by_key = "SELECT ";
  for (const auto k : reads.keys) by_key += fmt::format("{}, ", k);
  by_key += "SUM(n) AS n";
  for (std::size_t i = 0; i < reads.sums.size(); ++i) by_key += fmt::format(", SUM(s{0}) AS s{0}", i);
  by_key += fmt::format(" FROM ({}) GROUP BY ", part);
  for (std::size_t i = 0; i < reads.keys.size(); ++i) by_key += fmt::format("{}{}", i ? ", " : "", reads.keys[i]);
  return by_key;
}

// The sums by key the runner made of the reads, read as t from the JSON rows bound first.
std::string summed_by_runner(const TotalsReads& reads) {
  std::string rows = "SELECT ";
  std::size_t col = 0;
  for (const auto k : reads.keys) rows += fmt::format("value->>{} AS {}, ", col++, k);
  rows += fmt::format("value->>{} AS n", col++);
  for (std::size_t i = 0; i < reads.sums.size(); ++i) rows += fmt::format(", value->>{} AS s{}", col++, i);
  return rows + " FROM json_each(?)";
}

// The summary read from the source's totals, or none when it asks for what they do not hold: a
// field they do not key, an aggregate other than a sum of what they sum, or a bound that is not
// a strict date. The whole months' rows (for every date, the totals over every date) and each
// part month's days (with its sign) are summed by the keys the summary's fields need, and only
// those sums are named, filtered and grouped by the report's fields: the names are joined once per
// key, not once per month and day of it. A group is shown while any line is in it. Every text is
// the catalogue's or the builder's own; values are bound in order.
//
// A set of totals without months reads every date from its days; one without totals over every
// date reads all its months instead.
struct TotalsSelect {
  std::string sql;
  std::vector<Parameter> parameters;
  bool kept_apart = false;  // reads the totals over every date kept apart
  std::vector<TotalsPart> summed_parts;
  std::size_t summed_keys = 0;
  std::string summed_known;
  std::vector<TotalsPart> counted_parts;
};

std::optional<TotalsSelect> totals_select(const ReportSource& src, const report_catalogue::SourceTotals& totals,
                                          const ReportQuery& q, Plan plan) {
  const auto span = db::split_by_months(date_bound(q.start_date), date_bound(q.end_date));
  if (!span) return std::nullopt;
  // The reads of a set by month are summed by the runner, which adds each row to its key where
  // SQLite would sort every row read. The totals over every date are one read, in the order of
  // their keys, which SQLite sums as it reads; a set read by day alone is one range of one table
  // whose rows are each a key of their own: those are read as they are, in the table's order, and
  // the grouping after adds them.
  const bool by_runner =
      !totals.months_table.empty() && !reads_every_date(totals, *span, plan == Plan::totals_where_possible);
  const auto reads = totals_reads(totals, q, by_runner);
  if (!reads) return std::nullopt;
  bool kept_apart = false;
  auto parts = totals_parts(totals, *reads, q, *span, plan == Plan::totals_where_possible, kept_apart,
                            totals.months_table, totals.lines_column);
  if (parts.empty()) return std::nullopt;
  // Where the whole months are read from the months by account, which hold the sums in a few rows
  // but not the lines behind them, those reads give the sums and the reads with the line counts
  // are kept for the keys whose sums come to nothing.
  std::vector<TotalsPart> counted_parts;
  if (!totals.months_sums_table.empty() && span->whole_months && by_runner) {
    counted_parts = std::move(parts);
    parts = totals_parts(totals, *reads, q, *span, false, kept_apart, totals.months_sums_table, "0");
  }
  std::vector<Parameter> parameters;
  std::vector<TotalsPart> summed_parts;
  std::string by_key;
  if (!by_runner) {
    by_key = totals.months_table.empty() ? parts.front().sql : sums_by_key(*reads, parts.front().sql);
    parameters = std::move(parts.front().parameters);
  } else {
    by_key = summed_by_runner(*reads);
    parameters.emplace_back(std::string());  // the runner's sums
    summed_parts = std::move(parts);
  }

  // The expression a field reads over the sums and their joins.
  const auto expression_of = [&](const ReportField& f) -> std::string_view {
    const auto* kept = totals_field(totals, f.key);
    return kept && !kept->expression.empty() ? kept->expression : f.expression;
  };
  // Named, filtered and grouped by the report's fields.
  std::vector<std::string> groups, select;
  for (const auto& key : q.group_by) {
    auto f = report_catalogue::find_report_field(src, key);
    if (!f) return std::nullopt;
    groups.emplace_back(expression_of(**f));
    select.push_back(fmt::format("{} AS c{}", expression_of(**f), select.size()));
  }
  for (std::size_t i = 0; i < reads->sums.size(); ++i)
    select.push_back(fmt::format("COALESCE(vq_amount(SUM(t.s{})), 0) AS c{}", i, select.size()));
  std::string sql = "SELECT ";
  join(sql, select, ", ");
  sql += fmt::format(" FROM ({}) t ", by_key);
  join(sql, reads->joins, " ");
  Conditions where;
  if (!add_filters(where, src, q, expression_of)) return std::nullopt;
  if (!where.items.empty()) {
    sql += " WHERE ";
    join(sql, where.items, " AND ");
  }
  for (auto& p : where.parameters) parameters.push_back(std::move(p));
  if (!groups.empty()) {
    sql += " GROUP BY ";
    join(sql, groups, ", ");
    sql += " HAVING SUM(t.n) > 0";
  }
  return TotalsSelect{std::move(sql),
                      std::move(parameters),
                      kept_apart,
                      std::move(summed_parts),
                      reads->keys.size(),
                      reads->known_key.empty() ? std::string() : std::string(totals.first_known),
                      std::move(counted_parts)};
}

// The summary over the first set of its source's totals that holds what it asks for.
std::optional<TotalsSelect> totals_select(const ReportSource& src, const ReportQuery& q, Plan plan) {
  if (q.group_by.empty() && q.aggregates.empty()) return std::nullopt;
  for (const auto& set : report_catalogue::source_totals(src.key))
    if (auto planned = totals_select(src, set, q, plan)) return planned;
  return std::nullopt;
}

}  // namespace

std::int64_t row_cap(const std::optional<std::int64_t>& limit) {
  if (!limit) return kDefaultRowCap;
  return std::clamp<std::int64_t>(*limit, 1, kMostRows);
}

Result<ReportStatement> build_report_statement(const ReportQuery& q, Plan plan) {
  auto source = report_catalogue::find_report_source(q.data_source);
  if (!source) return fail(std::move(source.error()));
  const ReportSource& src = **source;
  auto columns = output_columns(src, q);
  if (!columns) return fail(std::move(columns.error()));
  auto where = conditions(src, q);
  if (!where) return fail(std::move(where.error()));
  std::vector<std::string> groups;
  for (const auto& key : q.group_by) {
    auto f = report_catalogue::find_report_field(src, key);
    if (!f) return fail(std::move(f.error()));
    groups.emplace_back((*f)->expression);
  }

  ReportStatement st;
  st.row_cap = row_cap(q.limit);
  // The definition is checked whole above, so both plans refuse alike.
  auto over_totals = plan != Plan::rows ? totals_select(src, q, plan) : std::nullopt;
  if (over_totals) {
    st.sql = std::move(over_totals->sql);
    where->parameters = std::move(over_totals->parameters);
    st.over_totals = true;
    st.over_totals_kept_apart = over_totals->kept_apart;
    st.summed_parts = std::move(over_totals->summed_parts);
    st.summed_keys = over_totals->summed_keys;
    st.summed_known = std::move(over_totals->summed_known);
    st.counted_parts = std::move(over_totals->counted_parts);
  } else {
    std::vector<std::string> select;
    for (std::size_t i = 0; i < columns->size(); ++i)
      select.push_back(fmt::format("{} AS c{}", (*columns)[i].expression, i));
    st.sql = "SELECT ";
    join(st.sql, select, ", ");
    st.sql += " FROM ";
    st.sql += src.from_clause;
    if (!where->items.empty()) {
      st.sql += " WHERE ";
      join(st.sql, where->items, " AND ");
    }
    if (!groups.empty()) {
      st.sql += " GROUP BY ";
      join(st.sql, groups, ", ");
    }
  }
  // A sort names an output column by key; one that names none is passed over, since a saved
  // report may outlive the column it sorted by.
  std::vector<std::string> order;
  for (const auto& s : q.sorts) {
    for (std::size_t i = 0; i < columns->size(); ++i) {
      if ((*columns)[i].key != s.column) continue;
      order.push_back(fmt::format("{} {}", i + 1,
                                  s.dir == report_definition::SortDir::asc ? "ASC" : "DESC"));
      break;
    }
  }
  if (!order.empty()) {
    st.sql += " ORDER BY ";
    join(st.sql, order, ", ");
  }
  st.columns = std::move(*columns);
  st.parameters = std::move(where->parameters);
  // One row past the cap tells the runner the answer was cut short.
  st.sql += " LIMIT ?";
  st.parameters.emplace_back(st.row_cap + 1);
  return st;
}

}  // namespace velquorn::report_statement
