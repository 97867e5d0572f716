#include "commands/banking/bank_register_commands.h"

#include <fmt/format.h>

#include "app/command_table.h"
#include "commands/desktop/export_commands.h"
#include "common/file_io.h"
#include "db/database.h"
#include "services/banking/bank_account_service.h"
#include "services/banking/bank_register_service.h"
#include "services/banking/check_void_service.h"
#include "services/banking/register_window.h"
#include "services/banking/register_check_service.h"
#include "services/documents/check_pdf.h"

namespace velquorn {

namespace bank_register_commands {

Result<std::int64_t> create_bank_register_entry(db::Database& db, models::BankRegisterEntry entry) {
  return bank_register_service::create_register_entry(db, entry);
}

Status update_bank_register_entry(db::Database& db, std::int64_t journal_entry_id,
                                  models::BankRegisterEntry entry) {
  return bank_register_service::update_register_entry(db, journal_entry_id, entry);
}

Result<models::RegisterEntryDetail> get_bank_register_entry(db::Database& db, std::int64_t journal_entry_id) {
  return bank_register_service::load_register_entry(db, journal_entry_id);
}

Result<std::optional<models::RegisterEntryDetail>> get_last_register_entry_for_payee(
    db::Database& db, std::optional<std::string> payee, std::optional<std::int64_t> vendor_id) {
  return bank_register_service::find_last_register_entry_for_payee(db, payee, vendor_id);
}

Result<std::vector<std::string>> get_register_payees(db::Database& db) {
  return bank_register_service::list_register_payee_names(db);
}

Result<json> get_bank_register(db::Database& db, std::int64_t bank_account_id,
                               std::optional<std::int64_t> limit,
                               std::optional<models::RegisterWindowRequest> window) {
  if (window) {
    auto shown = bank_register_service::register_window(db, bank_account_id, *window);
    if (!shown) return fail(shown.error());
    return json(*shown);
  }
  auto lines = bank_register_service::list_register_lines(db, bank_account_id, limit.value_or(200));
  if (!lines) return fail(lines.error());
  return json(*lines);
}

namespace {

std::string two_decimals(double v) { return v == 0 ? std::string() : fmt::format("{:.2f}", v); }

std::string csv_field(const std::string& cell) {
  if (cell.find_first_of("\",\n") == std::string::npos) return cell;
  std::string out = "\"";
  for (char ch : cell) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + '"';
}

}  // namespace

Status export_bank_register(db::Database& db, std::int64_t bank_account_id,
                            models::RegisterWindowRequest window, std::string path, std::string format) {
  if (format != "csv" && format != "ods")
    return fail(AppError::validation(fmt::format("Unknown export format '{}'", bank_register_service::shown_value(format))));
  auto account = bank_account_service::load_bank_account(db, bank_account_id);
  if (!account) return fail(account.error());
  auto lines = bank_register_service::register_lines_in_order(db, bank_account_id, window);
  if (!lines) return fail(lines.error());
  const bool by_date = window.sort == "date";

  using export_commands::OdsRow;
  std::vector<OdsRow> rows;
  rows.reserve(lines->size() + 3);
  rows.push_back({{account->name + " \u2014 Register"}, true});
  rows.push_back({{}, false});
  rows.push_back({{"Date", "Num", "Payee", "Memo", "Category", "Payment", "Deposit", "Cleared", "Balance"}, true});
  for (const auto& l : *lines) {
    rows.push_back({{l.date, l.to_print ? std::string("To print") : l.reference.value_or(""),
                     (l.voided ? "VOID " : "") + l.payee.value_or(""),
                     std::string(bank_register_service::memo_shown(l)), l.category,
                     two_decimals(l.payment), two_decimals(l.deposit), l.cleared ? "Yes" : "",
                     by_date ? fmt::format("{:.2f}", l.balance) : std::string()},
                    false});
  }
  if (format == "ods") return export_commands::write_ods_file(std::move(path), "Register", std::move(rows));
  std::string text;
  for (const auto& row : rows) {
    for (std::size_t k = 0; k < row.cells.size(); ++k) {
      if (k) text += ',';
      text += csv_field(row.cells[k]);
    }
    text += '\n';
  }
  return export_commands::write_text_file(std::move(path), std::move(text));
}

Result<std::int64_t> void_check(db::Database& db, models::VoidCheck request) {
  return check_void_service::void_written_check(db, request);
}

Result<std::optional<std::string>> get_next_check_number(db::Database& db, std::int64_t bank_account_id) {
  return register_check_service::next_check_number(db, bank_account_id);
}

Result<std::vector<std::int64_t>> get_register_checks_to_print(db::Database& db, std::int64_t bank_account_id) {
  return register_check_service::list_register_checks_to_print(db, bank_account_id);
}

Result<std::vector<models::PrintedCheck>> print_register_checks(db::Database& db,
                                                                models::PrintRegisterChecks request,
                                                                std::string file_path) {
  auto c = db.lock();  // the uniqueness tests and the numbering see no other writer
  std::optional<db::Transaction> tx;
  if (!c.in_transaction()) {
    auto begun = db::Transaction::begin(c, "BEGIN");
    if (!begun) return fail(begun.error());
    tx.emplace(std::move(*begun));
  }
  auto checks = register_check_service::prepare_register_checks(db, request);
  if (!checks) return fail(checks.error());
  auto bytes = pdf_service::generate_register_checks_pdf(db, *checks);
  if (!bytes) return fail(bytes.error());
  auto staged = file_io::StagedFile::write(
      file_path, *bytes, {.failure_prefix = "Failed to save PDF: ", .kind = ErrorKind::Validation});
  if (!staged) return fail(staged.error());
  // In place before COMMIT, so a file that cannot take its place leaves the numbers unassigned.
  if (auto placed = staged->place(); !placed) return fail(placed.error());
  if (tx) {
    if (auto r = tx->commit(); !r) {
      staged->withdraw();
      return fail(r.error());
    }
  }
  std::vector<models::PrintedCheck> printed;
  for (const auto& check : *checks)
    printed.push_back({check.journal_entry_id, check.entry.reference.value_or("")});
  return printed;
}

}  // namespace bank_register_commands

void register_bank_register_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::opt;
  using app::state;
  namespace rc = bank_register_commands;
  const auto db = state<db::Database>("db");
  table.add("create_bank_register_entry", {Area::banking, Effect::write}, CommandKind::Async,
            &rc::create_bank_register_entry, db, arg<models::BankRegisterEntry>("entry"));
  table.add("update_bank_register_entry", {Area::banking, Effect::write}, CommandKind::Async,
            &rc::update_bank_register_entry, db, arg<std::int64_t>("journalEntryId"),
            arg<models::BankRegisterEntry>("entry"));
  table.add("get_bank_register_entry", {Area::banking, Effect::read}, CommandKind::Async,
            &rc::get_bank_register_entry, db, arg<std::int64_t>("journalEntryId"));
  table.add("get_last_register_entry_for_payee", {Area::banking, Effect::read}, CommandKind::Async,
            &rc::get_last_register_entry_for_payee, db, opt<std::string>("payee"),
            opt<std::int64_t>("vendorId"));
  table.add("get_register_payees", {Area::banking, Effect::read}, CommandKind::Async,
            &rc::get_register_payees, db);
  table.add("get_bank_register", {Area::banking, Effect::read}, CommandKind::Async,
            &rc::get_bank_register, db, arg<std::int64_t>("bankAccountId"),
            opt<std::int64_t>("limit"), opt<models::RegisterWindowRequest>("window"));
  table.add("export_bank_register", {Area::banking, Effect::file}, CommandKind::Async,
            &rc::export_bank_register, db, arg<std::int64_t>("bankAccountId"),
            arg<models::RegisterWindowRequest>("window"), arg<std::string>("path"),
            arg<std::string>("format"));
  table.add("void_check", {Area::banking, Effect::write}, CommandKind::Async, &rc::void_check, db,
            arg<models::VoidCheck>("request"));
  table.add("get_next_check_number", {Area::banking, Effect::read}, CommandKind::Async,
            &rc::get_next_check_number, db, arg<std::int64_t>("bankAccountId"));
  table.add("get_register_checks_to_print", {Area::banking, Effect::read}, CommandKind::Async,
            &rc::get_register_checks_to_print, db, arg<std::int64_t>("bankAccountId"));
  table.add("print_register_checks", {Area::banking, Effect::write}, CommandKind::Async,
            &rc::print_register_checks, db, arg<models::PrintRegisterChecks>("request"),
            arg<std::string>("filePath"));
}

}  // namespace velquorn
