/*
 * Delivers one employee's pay stub for one run by email, as a saved file or as bytes in the reply.
 * Saving, downloading and the contract's own draw function all get the PDF from the same builder,
 * so a change to the stub's content belongs there. Emailing instead hands the run, the employee
 * and the mail settings to the sending service, and is the only path that needs the session key.
 */
#include "commands/payroll/pay_stub_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/file_io.h"
#include "db/database.h"
#include "services/documents/pay_statement_pdf.h"
#include "services/security/session_secrets.h"

namespace velquorn {

namespace pay_stub_commands {

Result<email_service::EmailResult> email_pay_stub(db::Database& db, security::SessionKey& key,
                                                  std::int64_t pay_run_id, std::int64_t employee_id) {
  // This first read only settles whether email is configured, and it doesn't need the session key.
  auto stored = email_service::load_email_settings(db);
  if (!stored) return fail(stored.error());
  // Unconfigured settings answer without looking at the run or the employee; configured ones
  // are read with the password made usable, or refused while it is still encrypted.
  if (!stored->is_configured)
    return pdf_service::send_pay_stub_email(db, pay_run_id, employee_id, *stored);
  // Replaces `stored` from here on: only this second result was prepared with the key, so it is
  // the one to send with.
  auto settings = email_service::settings_for_sending(db, key);
  if (!settings) return fail(settings.error());
  return pdf_service::send_pay_stub_email(db, pay_run_id, employee_id, *settings);
}

Status save_pay_stub_pdf(db::Database& db, std::int64_t pay_run_id, std::int64_t employee_id,
                         std::string file_path) {
  // The PDF is built completely in memory before the file is touched, so a stub that can't be
  // built leaves an existing file at that path as it was.
  auto pdf = pdf_service::build_pay_stub_pdf(db, pay_run_id, employee_id);
  if (!pdf) return fail(pdf.error());
  // Written whole beside the chosen file, then renamed over it: never a partial statement.
  return file_io::replace_file_contents(file_path, *pdf,
                                        {.failure_prefix = "Failed to save PDF: "});
}

Result<file_bytes::Download> generate_pay_stub_pdf(db::Database& db, std::int64_t pay_run_id,
                                                        std::int64_t employee_id) {
  auto pdf = pdf_service::build_pay_stub_pdf(db, pay_run_id, employee_id);
  if (!pdf) return fail(pdf.error());
  // The bytes are moved into the reply, which avoids a second copy of the document.
  return file_bytes::Download{std::move(*pdf)};
}

namespace {

// Reads its arguments by key from the call, so these names must match those bound for
// save_pay_stub_pdf. It ignores `filePath`, as it only produces the bytes and writes nothing.
Result<DrawnDocument> draw_pay_stub(const DrawCall& call) {
  return drawn_bytes(pdf_service::build_pay_stub_pdf(call.db, call.whole("payRunId"), call.whole("employeeId")));
}

}  // namespace

// Declared outside the unnamed namespace, next to the wrappers, so that registration can reach it
// as `pc::kPayStub`. Being a namespace-scope constant, it lives for the whole program.
constexpr HostDocument kPayStub{.draw = &draw_pay_stub, .args_record = "StubArgs"};

}  // namespace pay_stub_commands

void register_pay_stub_commands(app::CommandTable& table) {
  using namespace registering;
  namespace pc = pay_stub_commands;
  const auto db = state<db::Database>("db");
  const auto key = state<security::SessionKey>("sessionKey");
  // Declared as a write, yet it names no table and no changed row.
  table.add("email_pay_stub", app::Contract{Area::payroll, Effect::write}.record("PayStubArgs"), CommandKind::Async,
            &pc::email_pay_stub, db, key, arg<std::int64_t>("payRunId"),
            arg<std::int64_t>("employeeId"));
  // Two routes lead to the same document: the handler builds the PDF and writes it to `filePath`,
  // while the contract's `draws` entry supplies a function that returns the bytes.
  table.add("save_pay_stub_pdf",
            app::Contract{Area::payroll, Effect::file}.renders("render_pay_stub_pdf", RenderMode::save)
                .draws(pc::kPayStub),
            CommandKind::Async,
            &pc::save_pay_stub_pdf, db, arg<std::int64_t>("payRunId"),
            arg<std::int64_t>("employeeId"), arg<std::string>("filePath"));
  // Takes no path: the caller receives the document itself and decides what to do with it.
  table.add("generate_pay_stub_pdf",
            app::Contract{Area::payroll, Effect::read}.unrouted(),
            CommandKind::Async,
            &pc::generate_pay_stub_pdf, db, arg<std::int64_t>("payRunId"),
            arg<std::int64_t>("employeeId"));
}

}  // namespace velquorn
