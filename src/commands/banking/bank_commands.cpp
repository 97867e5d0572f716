/*
 * Binds the banking command names to their handlers, each row pairing a name with a contract, a
 * run kind, a function and the arguments it is called with. A call passes from its row straight
 * into a banking service, except the transfer, whose small wrapper reshapes the service's answer.
 * One function adds the rows for accounts, lines and import and then calls the other for the
 * review rows, so a single call fills the table with both groups. Arguments are listed in the
 * order of the handler's parameters, and the paths in a contract repeat the argument names, so the
 * two must change together.
 */
#include "commands/banking/bank_commands.h"

#include <cstdint>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "commands/record_check.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/banking/bank_account_service.h"
#include "services/banking/bank_import.h"
#include "services/banking/bank_categorize_service.h"
#include "services/banking/bank_match_service.h"
#include "services/banking/bank_rule_service.h"
#include "services/banking/bank_transaction_service.h"

namespace velquorn {

// --- reviewing bank lines: edits, matching, suggestion, categorizing, transfers, rules --------

namespace bank_review_commands {

// Turns the service's result into a two-element array, so the caller reads it by position and not
// by field name. An entry 812 whose other side was matched is answered as [812, true].
Result<json> categorize_bank_transfer(db::Database& db, models::CategorizeTransferRequest request) {
  auto r = bank_categorize_service::categorize_transfer(db, request);
  // A refused transfer leaves here with the service's own error, before any array is built, so a
  // reply always holds a real entry id.
  if (!r) return fail(r.error());
  // The order is part of the contract: the command's row reads the new entry's id with the path
  // "0". Swapping the two values would make it take the match flag for an id.
  return json::array({r->journal_entry_id, r->counterpart_matched});
}

}  // namespace bank_review_commands

// Adds the review rows alone. The banking registration already ends with a call to this, so a
// caller that runs that one must not run this as well, or each review row would be added a second
// time.
void register_bank_review_commands(app::CommandTable& table) {
  using namespace registering;
  namespace rc = bank_review_commands;
  // This names the shared database for the rows below. Each handler here receives it as its first
  // parameter, ahead of what the caller sent.
  const auto db = state<db::Database>("db");

  // The payee and category edits take the line's id and the new text as separate arguments, and
  // their contracts name no written record, unlike the rows from the exclusion on.
  table.add("update_transaction_payee",
            app::Contract{Area::banking, Effect::write}.unrouted(),
            CommandKind::Async,
            &bank_match_service::set_line_payee, db, arg<std::int64_t>("transactionId"),
            arg<std::string>("payee"));
  table.add("update_transaction_category",
            app::Contract{Area::banking, Effect::write}.unrouted(),
            CommandKind::Async,
            &bank_match_service::set_line_category, db, arg<std::int64_t>("transactionId"),
            arg<std::string>("category"));
  // The id path must be spelled like the argument below it: "transactionId" is both what the
  // handler gets and how the contract finds the changed line.
  table.add("exclude_bank_transaction", app::Contract{Area::banking, Effect::write}.record("TransactionIdArgs").writes({.table = "bank_transactions", .finish = Finish::light, .id_path = "transactionId"}), CommandKind::Async,
            &bank_match_service::exclude_bank_line, db, arg<std::int64_t>("transactionId"));
  // Marks one line reconciled outside a statement; the line's editor holds it.
  table.add("reconcile_bank_transaction",
            app::Contract{Area::banking, Effect::write}
                .record("TransactionArgs")
                .writes({.table = "bank_transactions", .finish = Finish::write, .id_path = "transactionId", .lease = true}),
            CommandKind::Async, &bank_match_service::mark_bank_transaction_reconciled, db,
            arg<std::int64_t>("transactionId"));
  // Keyed by the bank account and not by a line, so it takes an account id where its neighbours
  // take a transaction id.
  table.add("get_reconciliation_summary", app::Contract{Area::banking, Effect::read}.record("BankAccountArgs"),
            CommandKind::Async,
            &bank_match_service::summarize_bank_lines, db, arg<std::int64_t>("bankAccountId"));

  // A read: it looks for candidates and links nothing. The link is made by the separate match
  // command, which takes the chosen entry's id.
  table.add("find_transaction_matches", app::Contract{Area::banking, Effect::read}.record("TransactionIdArgs"), CommandKind::Async,
            &bank_match_service::find_journal_matches, db, arg<std::int64_t>("transactionId"));
  table.add("match_bank_transaction", app::Contract{Area::banking, Effect::write}.record("MatchArgs").writes({.table = "bank_transactions", .finish = Finish::light, .id_path = "transactionId"}), CommandKind::Async,
            &bank_match_service::mark_bank_transaction_matched, db, arg<std::int64_t>("transactionId"),
            arg<std::int64_t>("journalEntryId"));
  // Takes the line's id alone, so the service has to find the link to undo from the line itself.
  table.add("unmatch_bank_transaction", app::Contract{Area::banking, Effect::write}.record("TransactionIdArgs").writes({.table = "bank_transactions", .finish = Finish::light, .id_path = "transactionId"}), CommandKind::Async,
            &bank_match_service::unmatch_bank_line, db, arg<std::int64_t>("transactionId"));
  // Declared as a read: taking up the suggestion needs a categorize call of its own.
  table.add("suggest_bank_category", app::Contract{Area::banking, Effect::read}.record("TransactionIdArgs"), CommandKind::Async,
            &bank_match_service::suggest_category_for_line, db, arg<std::int64_t>("transactionId"));

  // The record created is a journal entry, so there is no id to read from the arguments; the bank
  // line stands as its parent. The parent's path goes into the request object, hence the
  // argument's name, a dot and the field's own snake_case name.
  table.add("categorize_bank_transaction", app::Contract{Area::banking, Effect::write}.record("CategorizeArgs").writes({.table = "journal_entries", .finish = Finish::create, .parent = {.table = "bank_transactions", .id_path = "request.bank_transaction_id"}}), CommandKind::Async,
            &bank_categorize_service::categorize_transaction, db,
            arg<models::CategorizeTransactionRequest>("request"));
  // The transfer's new entry is the first of the pair answered; the line it settled is announced first.
  table.add("categorize_bank_transfer",
            app::Contract{Area::banking, Effect::write}
                .record("CategorizeTransferArgs")
                .writes({.table = "journal_entries",
                         .finish = Finish::create,
                         .id_in_reply = "0",
                         .parent = {.table = "bank_transactions", .id_path = "request.bank_transaction_id"}}),
            CommandKind::Async,
            &rc::categorize_bank_transfer, db, arg<models::CategorizeTransferRequest>("request"));

  // Takes no arguments from the caller, so the contract is just its area and effect, with no
  // argument record.
  table.add("get_bank_rules", {Area::banking, Effect::read}, CommandKind::Async,
            &bank_rule_service::load_bank_rules, db);
  // The contract names the table but no id path, so it does not itself tell which rule was
  // written; the rule travels whole in the request.
  table.add("save_bank_rule", app::Contract{Area::banking, Effect::write}.record("BankRuleArgs").writes({.table = "bank_rules", .finish = Finish::none}), CommandKind::Async,
            &bank_rule_service::upsert_bank_rule, db, arg<models::BankRule>("rule"));
  table.add("delete_bank_rule", app::Contract{Area::banking, Effect::write}.record("IdArgs").writes({.table = "bank_rules", .finish = Finish::none}), CommandKind::Async,
            &bank_rule_service::remove_bank_rule, db, arg<std::int64_t>("id"));
  // The account may be left out, and the handler then gets an empty optional. The parent's path
  // reads the same argument, so it yields an account only when one was sent.
  table.add("apply_bank_rules", app::Contract{Area::banking, Effect::write}.record("ApplyRulesArgs").writes({.table = "bank_accounts", .finish = Finish::none, .parent = {.table = "bank_accounts", .id_path = "bankAccountId"}}), CommandKind::Async,
            &bank_rule_service::run_bank_rules, db, opt<std::int64_t>("bankAccountId"));
}

namespace bank_commands {

// The account's own field check, as the host runs it before the id, the lease and the version.
constexpr auto check_bank_account_args =
    &app::record_check<models::BankAccount, "account", &bank_account_service::validate_bank_account_input>;

}  // namespace bank_commands

// Adds every banking row of this group, the review rows last through their own function. Creating
// and updating an account share one field check, so a rule added to it binds both commands.
void register_bank_commands(app::CommandTable& table) {
  using namespace registering;
  namespace bc = bank_commands;
  const auto db = state<db::Database>("db");

  // --- bank accounts, bank lines, statement files and import -------------------------------
  table.add("create_bank_account", app::Contract{Area::banking, Effect::write}.record("BankAccountArgs").writes({.table = "bank_accounts", .finish = Finish::create, .check = bc::check_bank_account_args}), CommandKind::Async,
            &bank_account_service::create_bank_account, db, arg<models::BankAccount>("account"));
  // An update needs the id inside the account; without one the answer is "Bank account ID
  // required" under invalid_args. The field check comes first, so an account with both a bad field
  // and no id is refused for the field.
  table.add("update_bank_account", app::Contract{Area::banking, Effect::write}.record("BankAccountArgs").writes({.table = "bank_accounts", .finish = Finish::update, .id_path = "account.id", .missing_id = {"invalid_args", "Bank account ID required"}, .lease = true, .version = true, .check = bc::check_bank_account_args}), CommandKind::Async,
            &bank_account_service::update_bank_account, db, arg<models::BankAccount>("account"));
  // Asks for the lease but not for a version, since the id is the only argument and no version
  // comes with it.
  table.add("delete_bank_account", app::Contract{Area::banking, Effect::write}.record("IdArgs").writes({.table = "bank_accounts", .finish = Finish::write, .id_path = "id", .lease = true}), CommandKind::Async,
            &bank_account_service::delete_bank_account, db, arg<std::int64_t>("id"));
  table.add("get_bank_account", app::Contract{Area::banking, Effect::read}.record("IdArgs"), CommandKind::Async,
            &bank_account_service::load_bank_account, db, arg<std::int64_t>("id"));
  table.add("get_bank_accounts",
            app::Contract{Area::banking, Effect::read}.renamed("list_bank_accounts"),
            CommandKind::Async,
            &bank_account_service::list_active_bank_accounts, db);
  // The filter may be left out here and a default one takes its place, while the totals below
  // require it.
  table.add("get_bank_transactions",
            app::Contract{Area::banking, Effect::read}.renamed("list_bank_transactions").record("BankTransactionListArgs"),
            CommandKind::Async,
            &bank_transaction_service::query_bank_transactions, db,
            app::dflt<bank_transaction_service::BankTransactionFilter>("filter"));
  // Uses the listing's filter type, so a caller who wants totals for the lines on show sends the
  // same filter to both.
  table.add("get_bank_transaction_totals",
            app::Contract{Area::banking, Effect::read}.unrouted(),
            CommandKind::Async,
            &bank_transaction_service::total_bank_transactions, db,
            arg<bank_transaction_service::BankTransactionFilter>("filter"));
  table.add("get_bank_transaction", app::Contract{Area::banking, Effect::read}.record("IdArgs"), CommandKind::Async,
            &bank_transaction_service::load_bank_transaction, db, arg<std::int64_t>("id"));
  // The one row here that takes no database: it works on the file's content and name alone.
  // Storing lines is left to the import below, which takes parsed transactions and not the raw
  // text.
  table.add("parse_bank_file", app::Contract{Area::banking, Effect::read}.record("ParseFileArgs"), CommandKind::Async,
            &bank_import::bank_statement_text, arg<LongText>("content"), arg<std::string>("filename"));
  // The record written is given as the bank account and not as each line: 300 lines for account 7
  // are one write on bank_accounts 7.
  table.add("import_bank_transactions",
            app::Contract{Area::banking, Effect::write}.long_running().record("ImportTransactionsArgs").writes({.table = "bank_accounts", .finish = Finish::light, .id_path = "bankAccountId"}),
            CommandKind::Async,
            &bank_import::import_parsed_transactions, db, arg<std::int64_t>("bankAccountId"),
            arg<std::vector<models::ParsedTransaction>>("transactions"));

  // --- reviewing bank lines ---------------------------------------------------------------
  register_bank_review_commands(table);
}

}  // namespace velquorn
