/*
 * Saves, previews and draws paychecks, and enters the paycheck commands in the command table. A
 * printed check is reached two ways: the save and preview functions take their arguments directly,
 * while the draw functions read theirs from a DrawCall and return a document, tied to the
 * registrations through the HostDocument constants. Both ways load a single check through the same
 * loader. Drawing a run is the longer path: numbers are assigned, sheets are loaded for the
 * employees numbered, the PDF is drawn, and the copies are stored last.
 */
#include "commands/payroll/paycheck_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/file_io.h"
#include "db/database.h"
#include "platform/platform.h"
#include "platform/print_service.h"
#include "services/documents/paycheck_pdf.h"
#include "services/documents/print_run_service.h"
#include "services/payroll/paycheck_printing.h"

namespace velquorn {

namespace paycheck_commands {

// The check is loaded before file_path is touched, so a check that cannot be loaded leaves a file
// already at that path as it was.
Status save_paycheck_pdf(db::Database& db, std::int64_t pay_run_id, std::int64_t employee_id,
                         std::string file_path) {
  auto check = pdf_service::load_printed_paycheck_pdf(db, pay_run_id, employee_id);
  if (!check) return fail(check.error());
  // Written whole beside the chosen file and renamed over it: never a partial check.
  return file_io::replace_file_contents(file_path, check->pdf,
                                        {.failure_prefix = "Failed to save PDF: "});
}

Status preview_paycheck_pdf(platform::Platform& platform, db::Database& db,
                            std::int64_t pay_run_id, std::int64_t employee_id) {
  auto check = pdf_service::load_printed_paycheck_pdf(db, pay_run_id, employee_id);
  if (!check) return fail(check.error());
  // The title carries the check number, so check 1042 opens as "Paycheck-1042". A preview failure
  // keeps only its message, rewrapped as an AppError.
  if (auto shown = print_service::open_pdf_preview(platform, check->pdf, "Paycheck-" + check->check_number);
      !shown)
    return fail(AppError::other(shown.error().message));
  return {};
}

namespace {

// The numbers, the drawing and the stored copies stand or fall together in one write, with a
// reply the client can take.
Result<DrawnDocument> draw_paychecks(const DrawCall& call) {
  auto request = call.member<models::PrintPaychecksRequest>("request");
  if (!request) return fail(AppError::validation(call.unreadable));
  // No transaction is opened here, so a failure after this step relies on the write around the
  // call to take the numbers back.
  auto printed = paycheck_service::assign_paycheck_numbers(call.db, *request);
  if (!printed) return fail(std::move(printed.error()));
  std::vector<std::int64_t> employee_ids;
  employee_ids.reserve(printed->size());
  // The ids come from the numbering result, not from the request, so the sheets are asked for
  // exactly the employees that were given numbers, in that order.
  for (const auto& p : *printed) employee_ids.push_back(p.employee_id);
  auto sheets = pdf_service::load_paycheck_sheets(call.db, request->pay_run_id, employee_ids);
  if (!sheets) return fail(std::move(sheets.error()));
  // Starting at 0 with the full size puts all the loaded sheets into one PDF: three sheets give 0
  // and 3.
  auto pdf = pdf_service::draw_paychecks(*sheets, 0, sheets->sheets.size());
  if (!pdf) return fail(std::move(pdf.error()));
  if (auto r = pdf_service::store_paycheck_copies(call.db, *sheets); !r) return fail(std::move(r.error()));
  return DrawnDocument{std::move(*pdf), *printed};
}

// The names read here must stay the same as the argument names in the save_paycheck_pdf
// registration.
Result<DrawnDocument> draw_paycheck(const DrawCall& call) {
  auto check = pdf_service::load_printed_paycheck_pdf(call.db, call.whole("payRunId"), call.whole("employeeId"));
  if (!check) return fail(std::move(check.error()));
  return DrawnDocument{std::move(check->pdf)};
}

}  // namespace

// Marked as a write because drawing a run also assigns numbers and stores copies. The announced
// run is found by path inside the arguments: {"request": {"pay_run_id": 12}} points at run 12.
constexpr HostDocument kPaychecks{
    .effect = Effect::write,
    .write = HostWrite{.measures_reply = true, .announces = {{{.table = "pay_runs", .path = "request.pay_run_id"}}}},
    .draw = &draw_paychecks,
    .args_record = "PaychecksArgs"};
// No write is stated, unlike kPaychecks: drawing a check already printed only loads it.
constexpr HostDocument kPaycheck{.draw = &draw_paycheck, .args_record = "PaycheckArgs", .by_name_only = true};

}  // namespace paycheck_commands

// Arguments are bound by position to the parameters of the function named before them, so their
// order here must follow its signature.
void register_paycheck_commands(app::CommandTable& table) {
  using namespace registering;
  namespace pc = paycheck_commands;
  const auto db = state<db::Database>("db");
  const auto running_platform = [] { return app::facility<platform::Platform>("platform"); };
  table.add("print_paychecks",
            app::Contract{Area::payroll, Effect::write}.renders("render_paychecks_pdf", RenderMode::save, "pdf", "checks")
                .draws(pc::kPaychecks),
            CommandKind::Async,
            &print_run_service::print_paychecks, db, arg<models::PrintPaychecksRequest>("request"),
            arg<std::string>("filePath"));
  table.add("save_paycheck_pdf",
            app::Contract{Area::payroll, Effect::file}.renders("render_paycheck_pdf", RenderMode::save)
                .draws(pc::kPaycheck),
            CommandKind::Async,
            &pc::save_paycheck_pdf, db, arg<std::int64_t>("payRunId"),
            arg<std::int64_t>("employeeId"), arg<std::string>("filePath"));
  // Names the same render command as the save above, which is where kPaycheck is attached. It
  // takes no filePath, because the preview is opened from the bytes.
  table.add("preview_paycheck_pdf",
            app::Contract{Area::payroll, Effect::file}.renders("render_paycheck_pdf", RenderMode::preview),
            CommandKind::Async,
            &pc::preview_paycheck_pdf, running_platform(), db, arg<std::int64_t>("payRunId"),
            arg<std::int64_t>("employeeId"));
  table.add("get_paycheck_reissues", app::Contract{Area::payroll, Effect::read}.record("PayRunArgs"),
            CommandKind::Async, &paycheck_service::query_paycheck_reissues, db, arg<std::int64_t>("payRunId"));
  // The reissue is announced as a change of its run; the service's own transaction is its trace.
  table.add("reissue_paycheck",
            app::Contract{Area::payroll, Effect::write}
                .record("ReissueArgs")
                .writes({.table = "pay_runs", .finish = Finish::light, .id_path = "request.pay_run_id"}),
            CommandKind::Async, &paycheck_service::process_paycheck_reissue, db, arg<models::ReissuePaycheck>("request"));
}

}  // namespace velquorn
