#pragma once
// The banking commands: bank accounts, bank lines, statement files and their import, and the
// review of bank lines (edits, matching, suggestion, categorizing, transfers, rules).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "common/json.h"
#include "models/banking/bank_account.h"
#include "models/banking/bank_categorize.h"
#include "models/banking/bank_review.h"
#include "models/banking/bank_rule.h"
#include "models/banking/bank_statement.h"
#include "models/banking/bank_transaction.h"
#include "services/banking/bank_import.h"
#include "services/banking/bank_transaction_service.h"

namespace velquorn {

void register_bank_commands(app::CommandTable& table);

// --- reviewing bank lines: edits, matching, suggestion, categorizing, transfers, rules --------

void register_bank_review_commands(app::CommandTable& table);

namespace bank_review_commands {

// [entry id, whether the other account's line was matched]
Result<json> categorize_bank_transfer(db::Database& db, models::CategorizeTransferRequest request);

Status delete_bank_rule(db::Database& db, std::int64_t id);

}  // namespace bank_review_commands

namespace bank_commands {

// --- bank accounts, bank lines, statement files and import ---------------------------------
Result<models::BankAccount> create_bank_account(db::Database& db, models::BankAccount account);
Result<models::BankAccount> update_bank_account(db::Database& db, models::BankAccount account);
Status delete_bank_account(db::Database& db, std::int64_t id);
Result<models::BankAccount> get_bank_account(db::Database& db, std::int64_t id);
Result<std::vector<models::BankAccount>> get_bank_accounts(db::Database& db);

Result<std::vector<models::BankTransaction>> get_bank_transactions(
    db::Database& db, bank_transaction_service::BankTransactionFilter filter);
Result<bank_transaction_service::BankTransactionTotals> get_bank_transaction_totals(
    db::Database& db, bank_transaction_service::BankTransactionFilter filter);
Result<models::BankTransaction> get_bank_transaction(db::Database& db, std::int64_t id);

Result<JsonTextOf<models::ParsedStatement>> parse_bank_file(std::string content, std::string filename);
Result<bank_import::BankImportResult> import_bank_transactions(
    db::Database& db, std::int64_t bank_account_id,
    std::vector<models::ParsedTransaction> transactions);

}  // namespace bank_commands
}  // namespace velquorn
