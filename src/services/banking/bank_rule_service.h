#pragma once
// Bank rules: the listing with display names, saving with its checks, deleting, and the rule run
// that passes the open bank lines through the active rules (posting through the categorizing
// service, or marking the line for review).
#include <cstdint>
#include <optional>
#include <vector>

#include "common/error.h"
#include "db/database.h"
#include "models/banking/bank_rule.h"

namespace velquorn::bank_rule_service {

using models::ApplyRulesResult;
using models::BankRule;

// Every rule, active or not, by ascending priority, then id.
Result<std::vector<BankRule>> load_bank_rules(db::Database& db);

// Checks the rule (first failure wins), then inserts it (no id) or updates it. Returns the id.
Result<std::int64_t> upsert_bank_rule(db::Database& db, const BankRule& rule);

// Clears the rule from the lines it marked, then deletes it. A missing id is no error.
Status remove_bank_rule(db::Database& db, std::int64_t id);

// The rule run over the open (`unreconciled`) lines of one bank account, or of every account
// when none is given. The statement import calls it with the imported account once its lines
// are committed; the bank-feed synchronisation once per account it synchronised.
Result<ApplyRulesResult> run_bank_rules(db::Database& db, std::optional<std::int64_t> bank_account_id);

}  // namespace velquorn::bank_rule_service
