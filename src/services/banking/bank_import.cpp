// Importing the lines of a parsed statement into one bank account.
#include "services/banking/bank_import.h"

#include <fmt/format.h>

#include "common/dates.h"
#include "common/json.h"
#include "common/json_writer.h"
#include "common/money.h"
#include "common/reply_outlet.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "services/banking/bank_rule_service.h"
#include "services/company/company_registry_service.h"
#include "services/security/audit_service.h"

namespace velquorn::bank_import {

namespace {

// Both tests are served by an index on the account and the tested columns (perf_indexes.cpp),
// so each is a lookup, whatever the number of lines the account already holds.
constexpr std::string_view kOnFileById =
    "SELECT 1 FROM bank_transactions WHERE bank_account_id = ?1 AND transaction_id = ?2";
constexpr std::string_view kOnFileByContent =
    "SELECT 1 FROM bank_transactions "
    "WHERE bank_account_id = ?1 AND transaction_date = ?2 AND amount = ?3 AND description = ?4";
constexpr std::string_view kInsert =
    "INSERT INTO bank_transactions (bank_account_id, transaction_id, transaction_date, "
    "description, original_description, amount, transaction_type, check_number, memo, "
    "reconciliation_status, import_batch_id, created_by, updated_by) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'unreconciled', ?10, ?11, ?11)";

// Whether the account already holds the line. A line with an identifier is judged by it alone,
// one without by date, amount and description alone. A failed test counts as not on file: the
// insert then runs and reports its own failure.
bool on_file(db::Connection& conn, std::int64_t account_id, const ParsedTransaction& line) {
  const auto any = [](const db::Statement&) -> Result<bool> { return true; };
  auto found = line.transaction_id
                   ? db::query_one(conn, kOnFileById, any, account_id, *line.transaction_id)
                   : db::query_one(conn, kOnFileByContent, any, account_id, line.date, line.amount,
                                   line.description);
  return found && found->has_value();
}

// A line enters the books only whole: a date that is a calendar day and an amount that is a
// bookable number. The readers never give any other, but the lines come back from the page.
Status check_line(const ParsedTransaction& line) {
  if (auto d = dates::parse_iso_date(line.date); !d) return fail(std::move(d.error()));
  return money::check_amount(line.amount, "The amount");
}

// The line stored with its author (the remote user whose import it is; none at the desktop) and
// its audit row, in the import's transaction.
Status insert_line(db::Database& db, db::Connection& conn, std::int64_t account_id, const ParsedTransaction& line,
                   const std::string& batch_id, const std::optional<std::string>& author) {
  if (auto r = db::execute(conn, kInsert, account_id, line.transaction_id, line.date, line.description,
                           line.description, line.amount, line.transaction_type, line.check_number, line.memo,
                           batch_id, author);
      !r)
    return r;
  json values = json::object();
  values["bank_account_id"] = account_id;
  values["transaction_date"] = line.date;
  values["amount"] = line.amount;
  values["import_batch_id"] = batch_id;
  // A failed audit insert never fails the import.
  (void)audit_service::log_change(db, "bank_transactions", conn.last_insert_rowid(), "INSERT", std::nullopt,
                                  values.dump(-1, ' ', false, json::error_handler_t::replace));
  return {};
}

}  // namespace

Result<BankImportResult> import_parsed_transactions(db::Database& db, std::int64_t bank_account_id,
                                                    const std::vector<ParsedTransaction>& lines) {
  BankImportResult result;
  auto batch = company_registry_service::new_uuid_v4();
  if (!batch) return fail(batch.error());
  result.batch_id = std::move(*batch);
  result.total_transactions = static_cast<std::int32_t>(lines.size());

  {
    auto conn = db.lock();
    // One transaction for the tests, the inserts and the stamp: a crash mid-file leaves no part
    // of a batch, and the whole file costs one durable commit.
    auto tx = db::Transaction::begin(conn, "BEGIN IMMEDIATE");
    if (!tx) return fail(tx.error());
    // Every line of a file for an account that is not there fails alike; it is said once here
    // rather than found by each insert's foreign key.
    auto account = db::query_int64(conn, "SELECT COUNT(*) FROM bank_accounts WHERE id = ?1",
                                   bank_account_id);
    if (!account) return fail(account.error());
    const bool account_exists = account->value_or(0) > 0;
    const std::optional<std::string> author = audit_service::current_audit_user();
    for (const auto& line : lines) {
      if (!account_exists) {
        result.errors.push_back(fmt::format(
            "Failed to import transaction: bank account {} not found", bank_account_id));
        continue;
      }
      if (auto r = check_line(line); !r) {
        result.errors.push_back(fmt::format("Failed to import transaction: {}", r.error().message));
        continue;
      }
      // Each stored line is visible to the next test, so a repeat within the file is skipped too.
      if (on_file(conn, bank_account_id, line)) {
        ++result.duplicates_skipped;
        continue;
      }
      if (auto r = insert_line(db, conn, bank_account_id, line, result.batch_id, author); r) {
        ++result.imported;
      } else {
        // A constraint undoes only its own statement; a failure that ended the transaction
        // (a full disk, an I/O error) has undone the whole call and ends it.
        if (!conn.in_transaction()) return fail(r.error());
        result.errors.push_back(fmt::format("Failed to import transaction: {}", r.error().message));
      }
    }
    // Stamped whatever the counts; an account that is not there changes nothing.
    (void)db::execute(conn,
                      "UPDATE bank_accounts SET last_synced_at = datetime('now'), "
                      "updated_at = datetime('now') WHERE id = ?1",
                      bank_account_id);
    if (auto r = tx->commit(); !r) return fail(r.error());
  }
  // The rules run over every open line of the account, earlier imports' included, once the lines
  // are committed; a failed run fails the call, the stored lines staying stored.
  auto rules = bank_rule_service::run_bank_rules(db, bank_account_id);
  if (!rules) return fail(std::move(rules.error()));
  result.rules = *rules;
  return result;
}

namespace {

// Writes the statement's reply as its reader reads it: the statement's own fields when the reader
// gives them, each line as it comes, the rest once the reader is done.
class StatementText final : public StatementSink {
 public:
  StatementText(std::string& out, std::size_t file_bytes) : out_(out), w_(out) {
    // Room for the whole reply is asked for once, so the text is never copied as it grows (a copy
    // holds it twice for a moment); pages of it never written are never given memory, and with an
    // outlet open only its first pieces are. A reply a line takes about two and a half times its
    // bytes in the file (a short CSV row), most take less.
    out_.reserve(file_bytes * 3 + 1024);
  }

  void head(const ParsedStatement& statement, std::size_t) override {
    w_.begin_object();
    w_.field("account_id", statement.account_id);
    w_.field("account_type", statement.account_type);
    w_.field("institution_name", statement.institution_name);
    w_.field("start_date", statement.start_date);
    w_.field("end_date", statement.end_date);
    w_.key("transactions");
    w_.begin_array();
    headed_ = true;
  }
  void line(ParsedTransaction&& line) override {
    if (gone_) return;
    w_.write(line);
    gone_ = !ReplyOutlet::pass_on(out_);
  }
  // The rest of the reply, after the reader is done; false when its reader went away.
  bool finish(const ParsedStatement& statement) {
    if (!headed_) head(statement, 0);
    w_.end_array();
    w_.field("unread_rows", statement.unread_rows);
    w_.field("columns_problem", statement.columns_problem);
    w_.end_object();
    return !gone_;
  }

 private:
  std::string& out_;
  JsonWriter w_;
  bool headed_ = false;
  bool gone_ = false;
};

}  // namespace

Result<JsonTextOf<ParsedStatement>> bank_statement_text(std::string_view content, std::string_view filename) {
  JsonTextOf<ParsedStatement> out;
  StatementText text(out.text, content.size());
  const ParsedStatement rest = parse_bank_statement(content, filename, text);
  if (!text.finish(rest)) return fail(AppError::other("The statement was not sent: its reader went away."));
  return out;
}

}  // namespace velquorn::bank_import
