#include "commands/banking/bank_commands.h"

#include "app/command_table.h"
#include "db/database.h"
#include "services/banking/bank_account_service.h"

namespace velquorn {

namespace bank_commands {

// --- bank accounts, bank lines, statement files and import ---------------------------------

Result<models::BankAccount> create_bank_account(db::Database& db, models::BankAccount account) {
  return bank_account_service::create_bank_account(db, account);
}

Result<models::BankAccount> update_bank_account(db::Database& db, models::BankAccount account) {
  return bank_account_service::update_bank_account(db, account);
}

Status delete_bank_account(db::Database& db, std::int64_t id) {
  return bank_account_service::delete_bank_account(db, id);
}

Result<models::BankAccount> get_bank_account(db::Database& db, std::int64_t id) {
  return bank_account_service::load_bank_account(db, id);
}

Result<std::vector<models::BankAccount>> get_bank_accounts(db::Database& db) {
  return bank_account_service::list_active_bank_accounts(db);
}

Result<std::vector<models::BankTransaction>> get_bank_transactions(
    db::Database& db, bank_transaction_service::BankTransactionFilter filter) {
  return bank_transaction_service::query_bank_transactions(db, filter);
}

Result<models::BankTransaction> get_bank_transaction(db::Database& db, std::int64_t id) {
  return bank_transaction_service::load_bank_transaction(db, id);
}

Result<models::ParsedStatement> parse_bank_file(std::string content, std::string filename) {
  return bank_import::parse_bank_statement(content, filename);
}

Result<bank_import::BankImportResult> import_bank_transactions(
    db::Database& db, std::int64_t bank_account_id,
    std::vector<models::ParsedTransaction> transactions) {
  return bank_import::import_parsed_transactions(db, bank_account_id, transactions);
}

}  // namespace bank_commands

void register_bank_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::state;
  namespace bc = bank_commands;
  const auto db = state<db::Database>("db");

  // --- bank accounts, bank lines, statement files and import -------------------------------
  table.add("create_bank_account", CommandKind::Async, &bc::create_bank_account, db,
            arg<models::BankAccount>("account"));
  table.add("update_bank_account", CommandKind::Async, &bc::update_bank_account, db,
            arg<models::BankAccount>("account"));
  table.add("delete_bank_account", CommandKind::Async, &bc::delete_bank_account, db,
            arg<std::int64_t>("id"));
  table.add("get_bank_account", CommandKind::Async, &bc::get_bank_account, db,
            arg<std::int64_t>("id"));
  table.add("get_bank_accounts", CommandKind::Async, &bc::get_bank_accounts, db);
  table.add("get_bank_transactions", CommandKind::Async, &bc::get_bank_transactions, db,
            arg<bank_transaction_service::BankTransactionFilter>("filter"));
  table.add("get_bank_transaction", CommandKind::Async, &bc::get_bank_transaction, db,
            arg<std::int64_t>("id"));
  table.add("parse_bank_file", CommandKind::Async, &bc::parse_bank_file,
            arg<std::string>("content"), arg<std::string>("filename"));
  table.add("import_bank_transactions", CommandKind::Async, &bc::import_bank_transactions, db,
            arg<std::int64_t>("bankAccountId"),
            arg<std::vector<models::ParsedTransaction>>("transactions"));
}

}  // namespace velquorn
