#pragma once
// A bank rule: which bank lines it fits (account, direction, size, description text) and what
// they are (category account, party, class, memo), and the counts of one rule run.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

// The facts of one bank line a rule looks at. The description is the empty text for a NULL one.
struct BankRuleLine {
  std::int64_t id = 0;
  std::int64_t bank_account_id = 0;
  std::string description;
  double amount = 0;
};

struct BankRule {
  std::optional<std::int64_t> id;
  std::string name;
  std::int64_t priority = 100;
  std::optional<std::int64_t> bank_account_id;
  std::string direction = "any";        // "in", "out" or "any"
  std::string match_type = "contains";  // "contains", "starts_with" or "equals"
  std::string match_text;
  std::optional<double> amount_min;  // sizes, never negative
  std::optional<double> amount_max;
  std::int64_t category_account_id = 0;
  std::optional<std::int64_t> vendor_id;
  std::optional<std::int64_t> customer_id;
  std::optional<std::string> payee;
  std::optional<std::int64_t> class_id;
  std::optional<std::string> memo;
  bool auto_post = false;
  bool is_active = true;
  std::int64_t times_applied = 0;
  // Display only; accepted and ignored when saving.
  std::optional<std::string> category_account_name;
  std::optional<std::string> bank_account_name;
  std::optional<std::string> party_name;

  // Whether the rule fits the line: active, of the rule's bank account (when it names one), in
  // its direction, within its size bounds (half a cent either way) and with its text in the
  // description as its match type says, letter case ignored.
  bool matches(const BankRuleLine& line) const;

  // The same test for a run that tries many rules on one line: the description already
  // lower-cased once, and the rule's needle (see `needle`) made once.
  bool matches_lowered(const BankRuleLine& line, std::string_view lowered_description,
                       std::string_view needle) const;
  // The match text trimmed of white space and lower-cased.
  std::string needle() const;
};

// name, match_text and category_account_id are required; priority, direction, match_type and
// the flags take their defaults when absent.
VQ_RECORD(BankRule, no_rows,
          VQ_OPT(id), VQ_REQ(name), VQ_DEF(priority, std::int64_t{100}), VQ_OPT(bank_account_id),
          VQ_DEF(direction, "any"), VQ_DEF(match_type, "contains"), VQ_REQ(match_text),
          VQ_OPT(amount_min), VQ_OPT(amount_max), VQ_REQ(category_account_id), VQ_OPT(vendor_id),
          VQ_OPT(customer_id), VQ_OPT(payee), VQ_OPT(class_id), VQ_OPT(memo),
          VQ_DEF(auto_post, false), VQ_DEF(is_active, true), VQ_DEF(times_applied, std::int64_t{0}),
          VQ_OPT(category_account_name), VQ_OPT(bank_account_name), VQ_OPT(party_name));
// The counts of one rule run: lines posted by an auto-post rule, lines a review rule fitted,
// and one text per line whose posting was refused.
struct ApplyRulesResult {
  std::uint64_t categorized = 0;
  std::uint64_t suggested = 0;
  std::vector<std::string> failed;
};
VQ_REPLY(ApplyRulesResult, no_rows, VQ_OUT(categorized), VQ_OUT(suggested), VQ_OUT(failed));
}  // namespace velquorn::models
