#include "commands/payroll/paycheck_commands.h"

#include "app/command_table.h"
#include "common/file_io.h"
#include "db/database.h"
#include "platform/platform.h"
#include "platform/print_service.h"
#include "services/documents/paycheck_pdf.h"
#include "services/documents/print_run_service.h"
#include "services/payroll/paycheck_printing.h"

namespace velquorn {

namespace paycheck_commands {

Result<std::vector<models::PrintedPaycheck>> print_paychecks(db::Database& db,
                                                             models::PrintPaychecksRequest request,
                                                             std::string file_path) {
  return print_run_service::print_paychecks(db, request, file_path);
}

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
  if (auto shown = print_service::open_pdf_preview(platform, check->pdf, "Paycheck-" + check->check_number);
      !shown)
    return fail(AppError::other(shown.error().message));
  return {};
}

Result<std::vector<models::PaycheckReissue>> get_paycheck_reissues(db::Database& db,
                                                                   std::int64_t pay_run_id) {
  return paycheck_service::query_paycheck_reissues(db, pay_run_id);
}

Result<models::PrintedPaycheck> reissue_paycheck(db::Database& db, models::ReissuePaycheck request) {
  return paycheck_service::process_paycheck_reissue(db, request);
}

}  // namespace paycheck_commands

void register_paycheck_commands(app::CommandTable& table) {
  using app::arg;
  using app::CommandKind;
  using app::Effect;
  using app::state;
  namespace pc = paycheck_commands;
  const auto db = state<db::Database>("db");
  const auto running_platform = [] { return app::facility<platform::Platform>("platform"); };
  table.add("print_paychecks",
            app::Contract{Area::payroll, Effect::write}.renders("render_paychecks_pdf", RenderMode::save, "pdf", "checks"),
            CommandKind::Async,
            &pc::print_paychecks, db, arg<models::PrintPaychecksRequest>("request"),
            arg<std::string>("filePath"));
  table.add("save_paycheck_pdf",
            app::Contract{Area::payroll, Effect::file}.renders("render_paycheck_pdf", RenderMode::save),
            CommandKind::Async,
            &pc::save_paycheck_pdf, db, arg<std::int64_t>("payRunId"),
            arg<std::int64_t>("employeeId"), arg<std::string>("filePath"));
  table.add("preview_paycheck_pdf",
            app::Contract{Area::payroll, Effect::file}.renders("render_paycheck_pdf", RenderMode::preview),
            CommandKind::Async,
            &pc::preview_paycheck_pdf, running_platform(), db, arg<std::int64_t>("payRunId"),
            arg<std::int64_t>("employeeId"));
  table.add("get_paycheck_reissues", app::Contract{Area::payroll, Effect::read}.record("PayRunArgs"),
            CommandKind::Async, &pc::get_paycheck_reissues, db, arg<std::int64_t>("payRunId"));
  // The reissue is announced as a change of its run; the service's own transaction is its trace.
  table.add("reissue_paycheck",
            app::Contract{Area::payroll, Effect::write}
                .record("ReissueArgs")
                .writes({.table = "pay_runs", .finish = Finish::light, .id_path = "request.pay_run_id"}),
            CommandKind::Async, &pc::reissue_paycheck, db, arg<models::ReissuePaycheck>("request"));
}

}  // namespace velquorn
