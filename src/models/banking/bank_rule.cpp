#include "models/banking/bank_rule.h"

#include <cmath>

#include "common/money.h"
#include "common/text.h"
#include "models/json_io.h"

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

void to_json(json& nlohmann_json_j, const BankRule& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, name, priority, bank_account_id, direction, match_type, match_text, amount_min,
              amount_max, category_account_id, vendor_id, customer_id, payee, class_id, memo,
              auto_post, is_active, times_applied, category_account_name, bank_account_name,
              party_name)
}

Status read_input(const json& j, BankRule& r) {
  return FieldReader(j)
      .optional("id", r.id)
      .required("name", r.name)
      .defaulted("priority", r.priority, std::int64_t{100})
      .optional("bank_account_id", r.bank_account_id)
      .defaulted("direction", r.direction, std::string("any"))
      .defaulted("match_type", r.match_type, std::string("contains"))
      .required("match_text", r.match_text)
      .optional("amount_min", r.amount_min)
      .optional("amount_max", r.amount_max)
      .required("category_account_id", r.category_account_id)
      .optional("vendor_id", r.vendor_id)
      .optional("customer_id", r.customer_id)
      .optional("payee", r.payee)
      .optional("class_id", r.class_id)
      .optional("memo", r.memo)
      .defaulted("auto_post", r.auto_post, false)
      .defaulted("is_active", r.is_active, true)
      .defaulted("times_applied", r.times_applied, std::int64_t{0})
      .optional("category_account_name", r.category_account_name)
      .optional("bank_account_name", r.bank_account_name)
      .optional("party_name", r.party_name)
      .status();
}

VQ_JSON_FROM_INPUT(BankRule)

void to_json(json& nlohmann_json_j, const ApplyRulesResult& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(categorized, suggested, failed)
}

}  // namespace velquorn::models
