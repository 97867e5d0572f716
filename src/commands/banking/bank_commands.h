#pragma once
// The banking commands.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/banking/bank_categorize.h"
#include "models/banking/bank_review.h"
#include "models/banking/bank_rule.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_bank_commands(app::CommandTable& table);

// --- reviewing bank lines: edits, matching, suggestion, categorizing, transfers, rules --------

void register_bank_review_commands(app::CommandTable& table);

namespace bank_review_commands {

Status update_transaction_payee(db::Database& db, std::int64_t transaction_id, std::string payee);
Status update_transaction_category(db::Database& db, std::int64_t transaction_id, std::string category);
Status exclude_bank_transaction(db::Database& db, std::int64_t transaction_id);
Status reconcile_bank_transaction(db::Database& db, std::int64_t transaction_id);
Result<models::ReconciliationSummary> get_reconciliation_summary(db::Database& db, std::int64_t bank_account_id);

Result<std::vector<models::TransactionMatch>> find_transaction_matches(db::Database& db,
                                                                       std::int64_t transaction_id);
Status match_bank_transaction(db::Database& db, std::int64_t transaction_id, std::int64_t journal_entry_id);
Status unmatch_bank_transaction(db::Database& db, std::int64_t transaction_id);

// The suggestion, or null.
Result<json> suggest_bank_category(db::Database& db, std::int64_t transaction_id);

Result<std::int64_t> categorize_bank_transaction(db::Database& db, models::CategorizeTransactionRequest request);
// [entry id, whether the other account's line was matched]
Result<json> categorize_bank_transfer(db::Database& db, models::CategorizeTransferRequest request);

Result<std::vector<models::BankRule>> get_bank_rules(db::Database& db);
Result<std::int64_t> save_bank_rule(db::Database& db, models::BankRule rule);
Status delete_bank_rule(db::Database& db, std::int64_t id);
Result<models::ApplyRulesResult> apply_bank_rules(db::Database& db, std::optional<std::int64_t> bank_account_id);

}  // namespace bank_review_commands

}  // namespace velquorn
