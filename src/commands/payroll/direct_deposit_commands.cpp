/*
 * Builds direct deposit and prenote files by two routes that share the same service builders. The
 * create handlers pass a SiblingFile, so the service writes the text to a chosen path as part of
 * its own work. The draw functions pass no output file and hand the text back as a document, after
 * naming it and logging the export. The constants before the registration describe what the host
 * must check first: whether bank numbers are stored sealed, whether a new one is being typed, and
 * which rows a write concerns.
 */
#include "commands/payroll/direct_deposit_commands.h"

#include <fmt/format.h>

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/file_io.h"
#include "common/text.h"
#include "db/database.h"
#include "db/execute.h"
#include "services/payroll/direct_deposit_service.h"
#include "services/security/audit_service.h"
#include "services/security/session_secrets.h"

namespace velquorn {

namespace direct_deposit_commands {

namespace {

namespace dd = direct_deposit_service;

// The chosen path, written beside and renamed into place as the service's last step before
// COMMIT; taken back (the earlier file restored) when anything fails after it was written.
class SiblingFile final : public dd::OutputFile {
 public:
  // Only remembers the path; nothing is written to disk until stage is called.
  explicit SiblingFile(std::string path) : path_(std::move(path)) {}
  const std::string& path() const override { return path_; }
  // Writes the text through StagedFile without yet putting it in place. A failure comes back as a
  // validation error whose message starts with the prefix given here, so the user sees why the
  // save did not work.
  Status stage(std::string_view text) override {
    auto staged = file_io::StagedFile::write(
        path_, text, {.failure_prefix = "Couldn't save the file: ", .kind = ErrorKind::Validation});
    if (!staged) return fail(staged.error());
    // Kept only once the write has succeeded. If the first attempt fails, staged_ stays empty and
    // a later discard has nothing to withdraw.
    staged_.emplace(std::move(*staged));
    return {};
  }
  // With nothing staged this reports success and does nothing, so the result of stage has to be
  // checked before a file can be taken to exist.
  Status place() override { return staged_ ? staged_->place() : Status{}; }
  // Can be called at any point, staged or not, and must not throw because it runs while another
  // failure is already being handled.
  void discard() noexcept override {
    if (staged_) staged_->withdraw();
  }

 private:
  std::string path_;
  // Empty until stage succeeds; place and discard both use that to tell whether there is a file to
  // act on.
  std::optional<file_io::StagedFile> staged_;
};

}  // namespace

Result<std::vector<models::DirectDepositFile>> get_prenote_files(db::Database& db) {
  return dd::query_direct_deposit_files(db, std::nullopt);
}

// The service receives a plain pointer to out and does not own it, so out has to live until the
// build returns. Only the file's record goes back to the caller, since the text has gone to the
// path.
Result<models::DirectDepositFile> create_prenote_file(db::Database& db, security::SessionKey& key,
                                                      std::vector<std::int64_t> employee_ids,
                                                      std::string effective_date,
                                                      std::string file_path) {
  SiblingFile out(std::move(file_path));
  auto made = dd::build_prenote_file(db, key, employee_ids, effective_date, &out);
  if (!made) return fail(made.error());
  return std::move(made->file);
}

// Works as create_prenote_file does, but from a deposit request in place of a list of employees
// and a date.
Result<models::DirectDepositFile> create_direct_deposit_file(db::Database& db,
                                                             security::SessionKey& key,
                                                             models::DirectDepositRequest request,
                                                             std::string file_path) {
  SiblingFile out(std::move(file_path));
  auto made = dd::build_payroll_ach_file(db, key, request, &out);
  if (!made) return fail(made.error());
  return std::move(made->file);
}

namespace {

// Whether the settings carry a newly typed offset account number, which is sealed by the host's key.
bool carries_offset_number(const json& args) {
  models::DirectDepositSettings s;
  try {
    // A missing member and one of the wrong shape both throw here, and both are caught below.
    args.at("settings").get_to(s);
  } catch (const std::exception&) {
    return false;  // the command's own reader refuses it in its words
  }
  // One digit is enough to count as a number: "12-34" gives true, while an absent account, an
  // empty one or "****" gives false.
  return s.offset_account && s.offset_account->find_first_of("0123456789") != std::string::npos;
}

// The query gives 1 as soon as one employee or the settings row holds a value starting with ENC:,
// and 0 otherwise. One employee with a sealed routing number is therefore enough, even if no
// offset account is stored.
constexpr SecretsGate kStoredBankNumbers{
    "SELECT EXISTS(SELECT 1 FROM employees WHERE bank_routing_number LIKE 'ENC:%' OR bank_account_number LIKE "
    "'ENC:%') OR EXISTS(SELECT 1 FROM direct_deposit_settings WHERE offset_account LIKE 'ENC:%')",
    "bank account numbers"};

// A file drawn for a client is named as the client chose, unless the name is blank, and its export
// leaves its trace; a trace that cannot be written does not take the file back.
Result<DrawnDocument> sent_file(const DrawCall& call, Result<dd::MadeFile> made, std::string_view fallback,
                                std::string_view what) {
  if (!made) return fail(std::move(made.error()));
  std::string name = call.text("file_name");
  // Trimming is only for the blank test; a name that passes keeps its own spaces. With the
  // fallback "prenote" and file id 42, a blank name becomes prenote-42.ach.
  if (unicode::trim_white_space(name).empty()) name = fmt::format("{}-{}.ach", fallback, made->file.id);
  {
    // The block keeps the connection locked for this one statement and releases it before the
    // export is logged, which is given the database itself and not this connection.
    auto c = call.db.lock();
    if (auto r = db::execute(c, "UPDATE direct_deposit_files SET file_name = ?1 WHERE id = ?2", name, made->file.id);
        !r)
      return fail(std::move(r.error()));
  }
  // Moved only after the statement above has used it, so the record sent back carries the same
  // name as the stored row.
  made->file.file_name = std::move(name);
  (void)audit_service::log_export(
      call.db, "direct_deposit_files", made->file.id,
      fmt::format("{} for {} employees, with their bank account numbers", what, made->file.entry_count));
  return DrawnDocument{std::move(made->text), made->file};
}

// The null output file means no path is written; the text comes back in the result. A request that
// cannot be read is refused with the call's own wording before anything is built.
Result<DrawnDocument> draw_deposit_file(const DrawCall& call) {
  auto request = call.member<models::DirectDepositRequest>("request");
  if (!request) return fail(AppError::validation(call.unreadable));
  return sent_file(call, dd::build_payroll_ach_file(call.db, call.key, *request, nullptr), "direct-deposit",
                   "Direct deposit file");
}

// There is no single request record here, so the employee ids and the date are read from the
// arguments one by one.
Result<DrawnDocument> draw_prenote_file(const DrawCall& call) {
  return sent_file(call,
                   dd::build_prenote_file(call.db, call.key, call.at("employeeIds").get<std::vector<std::int64_t>>(),
                                          call.text("effectiveDate"), nullptr),
                   "prenote", "Prenote file");
}

}  // namespace

// Ties the digit test to the save command, so that settings saved without a new account number are
// told apart from those that need the key.
constexpr KeyedSteps kNewOffsetNumber{.carries = &carries_offset_number, .what = "bank account numbers"};

// The lease is on the pay run named in the request, not on the new file, and the bank account is
// announced as well. The paths use pay_run_id and bank_account_id because they reach into the
// request record, whose members are spelled that way.
constexpr HostDocument kDepositFile{
    .effect = Effect::write,
    .write = HostWrite{.table = "pay_runs",
                       .finish = Finish::write,
                       .id_path = "request.pay_run_id",
                       .lease = true,
                       .announces = {{{.table = "bank_accounts", .path = "request.bank_account_id"}}}},
    .draw = &draw_deposit_file,
    .args_record = "DepositFileArgs",
    .secrets = kStoredBankNumbers};
// The empty HostWrite names no table or row, as there is no pay run to lease. The effect is still
// a write, because sent_file stores the file's name.
constexpr HostDocument kPrenoteFile{.effect = Effect::write,
                                    .write = HostWrite{},
                                    .draw = &draw_prenote_file,
                                    .args_record = "PrenoteArgs",
                                    .secrets = kStoredBankNumbers};

}  // namespace direct_deposit_commands

void register_direct_deposit_commands(app::CommandTable& table) {
  using namespace registering;
  namespace dc = direct_deposit_commands;
  const auto db = state<db::Database>("db");
  // Bound only where bank numbers may need sealing or opening: saving the settings and creating
  // either kind of file. The other commands here run without the key.
  const auto key = state<security::SessionKey>("sessionKey");
  table.add("get_direct_deposit_settings", {Area::payroll, Effect::read}, CommandKind::Async,
            &direct_deposit_service::load_direct_deposit_settings, db);
  // A new offset account number passes the host-locked gate first. The settings are their own
  // row, kept without a history or a notice.
  table.add("save_direct_deposit_settings",
            app::Contract{Area::payroll, Effect::write}.record("SettingsArgs").keyed_by(dc::kNewOffsetNumber),
            CommandKind::Async, &direct_deposit_service::store_direct_deposit_settings, db, key,
            arg<models::DirectDepositSettings>("settings"));
  table.add("get_direct_deposit_employees", {Area::payroll, Effect::read}, CommandKind::Async,
            &direct_deposit_service::query_direct_deposit_employees, db);
  table.add("get_prenote_files", {Area::payroll, Effect::read}, CommandKind::Async,
            &dc::get_prenote_files, db);
  // One registration covers both routes: the handler takes filePath and saves there, while the
  // document given to draws returns the text with no path.
  table.add("create_prenote_file",
            app::Contract{Area::payroll, Effect::write}.renders("render_prenote_file", RenderMode::save, "file", "record", true)
                .draws(dc::kPrenoteFile),
            CommandKind::Async,
            &dc::create_prenote_file, db, key, arg<std::vector<std::int64_t>>("employeeIds"),
            arg<Date>("effectiveDate"), arg<std::string>("filePath"));
  table.add("get_direct_deposit_preview", app::Contract{Area::payroll, Effect::read}.record("PayRunArgs"),
            CommandKind::Async,
            &direct_deposit_service::assess_direct_deposit_lines, db, arg<std::int64_t>("payRunId"));
  table.add("create_direct_deposit_file",
            app::Contract{Area::payroll, Effect::write}.renders("render_direct_deposit_file", RenderMode::save, "file", "record", true)
                .draws(dc::kDepositFile),
            CommandKind::Async,
            &dc::create_direct_deposit_file, db, key, arg<models::DirectDepositRequest>("request"),
            arg<std::string>("filePath"));
  // "fileId" has to match in the id path and in the binding, since the contract and the service
  // each read it separately.
  table.add("delete_direct_deposit_file",
            app::Contract{Area::payroll, Effect::write}
                .record("FileIdArgs")
                .writes({.table = "direct_deposit_files", .finish = Finish::write, .id_path = "fileId"}),
            CommandKind::Async,
            &direct_deposit_service::remove_direct_deposit_file, db, arg<std::int64_t>("fileId"));
  // Nothing is encrypted or read, so a locked host clears them as well.
  table.add("clear_employee_bank_details",
            app::Contract{Area::payroll, Effect::write}
                .record("EmployeeIdArgs")
                .writes({.table = "employees", .finish = Finish::write, .id_path = "employeeId", .lease = true}),
            CommandKind::Async,
            &direct_deposit_service::erase_employee_bank_details, db, arg<std::int64_t>("employeeId"));
}

}  // namespace velquorn
