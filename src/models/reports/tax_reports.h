#pragma once
// The income-tax returns' lines and where the accounts are filed (the catalogue and its mapping),
// and the tax summary that files a period's activity under those lines.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

enum class TaxLineKind { income, deduction };
inline constexpr std::array<std::string_view, 2> kTaxLineKindWords = {"income", "deduction"};
VQ_ENUM(TaxLineKind, kTaxLineKindWords, TaxLineKind::deduction);

struct TaxFormLine {
  std::string_view code;
  std::string_view label;
  TaxLineKind kind = TaxLineKind::deduction;
};
VQ_REPLY(TaxFormLine, no_rows, VQ_OUT(code), VQ_OUT(label), VQ_OUT(kind));

// One return of the catalogue; the lines live as long as the program.
struct TaxForm {
  std::string_view form;
  std::string_view name;
  std::span<const TaxFormLine> lines;

  // The line with exactly this code, or none.
  const TaxFormLine* line(std::string_view code) const;
};
VQ_REPLY(TaxForm, no_rows, VQ_OUT(form), VQ_OUT(name), VQ_OUT(lines));

// Rows by column name; the proposal is worked out from the account's type, which the record
// does not keep.
struct TaxLineMapping {
  std::int64_t account_id = 0;
  std::string account_number;
  std::string account_name;
  std::string category;
  std::optional<std::string> line;       // stored for this return
  std::optional<std::string> suggested;  // only when nothing is stored
};
VQ_REPLY(TaxLineMapping, query_rows,
         VQ_OUT(account_id), VQ_OUT(account_number), VQ_OUT(account_name), VQ_OUT(category),
         VQ_OUT(line), VQ_OUT(suggested).no_row());

// An account under a line of the summary, written as the pair [label, amount].
struct TaxLineAccount {
  std::string label;  // "{number} {name}"
  double amount = 0;  // signed for the line, to cents
};
VQ_REPLY(TaxLineAccount, no_rows_as_list, VQ_OUT(label), VQ_OUT(amount));

struct TaxSummaryLine {
  std::string code;
  std::string label;
  TaxLineKind kind = TaxLineKind::deduction;
  double amount = 0;
  std::vector<TaxLineAccount> accounts;
};
VQ_REPLY(TaxSummaryLine, no_rows,
         VQ_OUT(code), VQ_OUT(label), VQ_OUT(kind), VQ_OUT(amount), VQ_OUT(accounts));

// An account with activity and no line, written as [account_id, label, amount].
struct UnmappedAccount {
  std::int64_t account_id = 0;
  std::string label;
  double amount = 0;  // on the account's normal side, to cents
};
VQ_REPLY(UnmappedAccount, no_rows_as_list, VQ_OUT(account_id), VQ_OUT(label), VQ_OUT(amount));

struct TaxSummary {
  std::string form;
  std::string form_name;
  Date start_date;
  Date end_date;
  std::string basis;
  std::vector<TaxSummaryLine> lines;  // catalogue order, only lines with accounts
  double total_income = 0;
  double total_deductions = 0;  // the "none" line left out
  std::vector<UnmappedAccount> unmapped;
};
VQ_REPLY(TaxSummary, no_rows,
         VQ_OUT(form), VQ_OUT(form_name), VQ_OUT(start_date), VQ_OUT(end_date), VQ_OUT(basis),
         VQ_OUT(lines), VQ_OUT(total_income), VQ_OUT(total_deductions), VQ_OUT(unmapped));

}  // namespace velquorn::models
