#include "commands/banking/bank_commands.h"

#include <utility>

#include "app/command_table.h"
#include "db/database.h"
#include "services/banking/bank_categorize_service.h"
#include "services/banking/bank_match_service.h"
#include "services/banking/bank_rule_service.h"

namespace velquorn {

void register_bank_commands(app::CommandTable& table) { register_bank_review_commands(table); }

// --- reviewing bank lines: edits, matching, suggestion, categorizing, transfers, rules --------

namespace bank_review_commands {

Status update_transaction_payee(db::Database& db, std::int64_t transaction_id, std::string payee) {
  return bank_match_service::set_line_payee(db, transaction_id, payee);
}

Status update_transaction_category(db::Database& db, std::int64_t transaction_id, std::string category) {
  return bank_match_service::set_line_category(db, transaction_id, category);
}

Status exclude_bank_transaction(db::Database& db, std::int64_t transaction_id) {
  return bank_match_service::exclude_bank_line(db, transaction_id);
}

Status reconcile_bank_transaction(db::Database& db, std::int64_t transaction_id) {
  return bank_match_service::mark_bank_transaction_reconciled(db, transaction_id);
}

Result<models::ReconciliationSummary> get_reconciliation_summary(db::Database& db, std::int64_t bank_account_id) {
  return bank_match_service::summarize_bank_lines(db, bank_account_id);
}

Result<std::vector<models::TransactionMatch>> find_transaction_matches(db::Database& db,
                                                                       std::int64_t transaction_id) {
  return bank_match_service::find_journal_matches(db, transaction_id);
}

Status match_bank_transaction(db::Database& db, std::int64_t transaction_id, std::int64_t journal_entry_id) {
  return bank_match_service::mark_bank_transaction_matched(db, transaction_id, journal_entry_id);
}

Status unmatch_bank_transaction(db::Database& db, std::int64_t transaction_id) {
  return bank_match_service::unmatch_bank_line(db, transaction_id);
}

Result<json> suggest_bank_category(db::Database& db, std::int64_t transaction_id) {
  auto s = bank_match_service::suggest_category_for_line(db, transaction_id);
  if (!s) return fail(s.error());
  if (!*s) return json(nullptr);
  return json(**s);
}

Result<std::int64_t> categorize_bank_transaction(db::Database& db, models::CategorizeTransactionRequest request) {
  return bank_categorize_service::categorize_transaction(db, request);
}

Result<json> categorize_bank_transfer(db::Database& db, models::CategorizeTransferRequest request) {
  auto r = bank_categorize_service::categorize_transfer(db, request);
  if (!r) return fail(r.error());
  return json::array({r->journal_entry_id, r->counterpart_matched});
}

Result<std::vector<models::BankRule>> get_bank_rules(db::Database& db) {
  return bank_rule_service::load_bank_rules(db);
}

Result<std::int64_t> save_bank_rule(db::Database& db, models::BankRule rule) {
  return bank_rule_service::upsert_bank_rule(db, rule);
}

Status delete_bank_rule(db::Database& db, std::int64_t id) { return bank_rule_service::remove_bank_rule(db, id); }

Result<models::ApplyRulesResult> apply_bank_rules(db::Database& db, std::optional<std::int64_t> bank_account_id) {
  return bank_rule_service::run_bank_rules(db, bank_account_id);
}

}  // namespace bank_review_commands

void register_bank_review_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::opt;
  using app::state;
  namespace rc = bank_review_commands;
  const auto db = state<db::Database>("db");

  table.add("update_transaction_payee", CommandKind::Async, &rc::update_transaction_payee, db,
            arg<std::int64_t>("transactionId"), arg<std::string>("payee"));
  table.add("update_transaction_category", CommandKind::Async, &rc::update_transaction_category, db,
            arg<std::int64_t>("transactionId"), arg<std::string>("category"));
  table.add("exclude_bank_transaction", CommandKind::Async, &rc::exclude_bank_transaction, db,
            arg<std::int64_t>("transactionId"));
  table.add("reconcile_bank_transaction", CommandKind::Async, &rc::reconcile_bank_transaction, db,
            arg<std::int64_t>("transactionId"));
  table.add("get_reconciliation_summary", CommandKind::Async, &rc::get_reconciliation_summary, db,
            arg<std::int64_t>("bankAccountId"));

  table.add("find_transaction_matches", CommandKind::Async, &rc::find_transaction_matches, db,
            arg<std::int64_t>("transactionId"));
  table.add("match_bank_transaction", CommandKind::Async, &rc::match_bank_transaction, db,
            arg<std::int64_t>("transactionId"), arg<std::int64_t>("journalEntryId"));
  table.add("unmatch_bank_transaction", CommandKind::Async, &rc::unmatch_bank_transaction, db,
            arg<std::int64_t>("transactionId"));
  table.add("suggest_bank_category", CommandKind::Async, &rc::suggest_bank_category, db,
            arg<std::int64_t>("transactionId"));

  table.add("categorize_bank_transaction", CommandKind::Async, &rc::categorize_bank_transaction, db,
            arg<models::CategorizeTransactionRequest>("request"));
  table.add("categorize_bank_transfer", CommandKind::Async, &rc::categorize_bank_transfer, db,
            arg<models::CategorizeTransferRequest>("request"));

  table.add("get_bank_rules", CommandKind::Async, &rc::get_bank_rules, db);
  table.add("save_bank_rule", CommandKind::Async, &rc::save_bank_rule, db, arg<models::BankRule>("rule"));
  table.add("delete_bank_rule", CommandKind::Async, &rc::delete_bank_rule, db, arg<std::int64_t>("id"));
  table.add("apply_bank_rules", CommandKind::Async, &rc::apply_bank_rules, db, opt<std::int64_t>("bankAccountId"));
}

}  // namespace velquorn
