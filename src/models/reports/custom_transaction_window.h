#pragma once
// The custom transaction report as its screen lays it out, a stretch at a time.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/record_fields.h"
#include "models/reports/listings.h"

namespace velquorn::models {

// One row of the screen: a "group" heading over each run of consecutive lines that share a label
// (when the report groups), with the run's sums, or a "line".
inline constexpr std::array<std::string_view, 2> kCustomTransactionRowKinds = {"group", "line"};

struct CustomTransactionWindowRow {
  std::string kind;
  std::string group;             // a heading's label
  std::optional<double> debit;   // a heading's sums of its run
  std::optional<double> credit;
  std::optional<CustomTransactionRow> line;  // a "line" row's line
};
VQ_REPLY(CustomTransactionWindowRow, no_rows, VQ_OUT(kind).one_of(kCustomTransactionRowKinds),
         VQ_OUT(group), VQ_OUT(debit), VQ_OUT(credit), VQ_OUT(line));

// A stretch of those rows, with the figures of the whole report.
struct CustomTransactionWindow {
  Date start_date;
  Date end_date;
  std::int64_t total_rows = 0;  // headings and lines of the whole report
  std::int64_t offset = 0;
  std::vector<CustomTransactionWindowRow> rows;
  double total_debit = 0;
  double total_credit = 0;
  bool classed = false;              // whether any line of the report has a class
  std::vector<std::string> sources;  // the source words of the report's lines, sorted
};
VQ_REPLY(CustomTransactionWindow, no_rows, VQ_OUT(start_date), VQ_OUT(end_date), VQ_OUT(total_rows),
         VQ_OUT(offset), VQ_OUT(rows), VQ_OUT(total_debit), VQ_OUT(total_credit), VQ_OUT(classed),
         VQ_OUT(sources));

}  // namespace velquorn::models
