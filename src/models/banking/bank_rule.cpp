#include "models/banking/bank_rule.h"

#include <cmath>

#include "common/money.h"
#include "common/text.h"
#include "models/record_io.h"

namespace velquorn::models {

namespace {

std::string_view trim_start(std::string_view s) {
  // Only the end differs from a full trim; trimming both ends and putting the tail back keeps
  // the one definition of white space.
  const auto both = unicode::trim_white_space(s);
  if (both.empty()) return both;
  const auto start = static_cast<std::size_t>(both.data() - s.data());
  return s.substr(start);
}

}  // namespace

std::string BankRule::needle() const {
  return unicode::to_lower(unicode::trim_white_space(match_text));
}

bool BankRule::matches_lowered(const BankRuleLine& line, std::string_view lowered,
                               std::string_view needle_text) const {
  if (!is_active) return false;
  if (bank_account_id && *bank_account_id != line.bank_account_id) return false;
  if (direction == "in" && !(line.amount > 0)) return false;
  if (direction == "out" && !(line.amount < 0)) return false;
  const double size = std::abs(line.amount);
  // A line of 60.004 still fits a rule whose largest amount is 60.
  if (amount_min && money::exceeds(*amount_min, size)) return false;
  if (amount_max && money::exceeds(size, *amount_max)) return false;
  if (match_type == "starts_with") return trim_start(lowered).starts_with(needle_text);
  if (match_type == "equals") return unicode::trim_white_space(lowered) == needle_text;
  return lowered.find(needle_text) != std::string_view::npos;
}

bool BankRule::matches(const BankRuleLine& line) const {
  return matches_lowered(line, unicode::to_lower(line.description), needle());
}

VQ_RECORD_DEFINE(BankRule)
VQ_REPLY_DEFINE(ApplyRulesResult);

}  // namespace velquorn::models
