#include "commands/payroll/paycheck_commands.h"

#include <optional>

#include "app/command_table.h"
#include "common/file_io.h"
#include "db/database.h"
#include "platform/platform.h"
#include "platform/print_service.h"
#include "services/documents/paycheck_pdf.h"
#include "services/payroll/paycheck_printing.h"

namespace velquorn {

namespace paycheck_commands {

namespace {

constexpr file_io::SaveOptions kSavePdf{.failure_prefix = "Failed to save PDF: ",
                                        .kind = ErrorKind::Validation};

}  // namespace

Result<std::vector<models::PrintedPaycheck>> print_paychecks(db::Database& db,
                                                             models::PrintPaychecksRequest request,
                                                             std::string file_path) {
  // Held from the first guard to COMMIT, the drawing and the file included: no other writer can
  // take a number or split a line in between.
  auto c = db.lock();
  std::optional<db::Transaction> tx;
  if (!c.in_transaction()) {
    auto begun = db::Transaction::begin(c, "BEGIN");
    if (!begun) return fail(begun.error());
    tx.emplace(std::move(*begun));
  }
  auto printed = paycheck_service::assign_paycheck_numbers(db, request);
  if (!printed) return fail(printed.error());
  std::vector<std::int64_t> employee_ids;
  employee_ids.reserve(printed->size());
  for (const auto& p : *printed) employee_ids.push_back(p.employee_id);
  // Read once for the printed document and the stored copies alike.
  auto sheets = pdf_service::load_paycheck_sheets(db, request.pay_run_id, employee_ids);
  if (!sheets) return fail(sheets.error());
  auto pdf = pdf_service::draw_paychecks(*sheets, 0, sheets->sheets.size());
  if (!pdf) return fail(pdf.error());
  if (auto r = pdf_service::store_paycheck_copies(db, *sheets); !r) return fail(r.error());

  auto staged = file_io::StagedFile::write(file_path, *pdf, kSavePdf);
  if (!staged) return fail(staged.error());
  if (auto placed = staged->place(); !placed) return fail(placed.error());
  if (tx) {
    if (auto r = tx->commit(); !r) {
      staged->withdraw();
      return fail(r.error());
    }
  }
  return printed;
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
  using app::state;
  namespace pc = paycheck_commands;
  const auto db = state<db::Database>("db");
  const auto running_platform = [] { return app::facility<platform::Platform>("platform"); };
  table.add("print_paychecks", CommandKind::Async, &pc::print_paychecks, db,
            arg<models::PrintPaychecksRequest>("request"), arg<std::string>("filePath"));
  table.add("save_paycheck_pdf", CommandKind::Async, &pc::save_paycheck_pdf, db,
            arg<std::int64_t>("payRunId"), arg<std::int64_t>("employeeId"),
            arg<std::string>("filePath"));
  table.add("preview_paycheck_pdf", CommandKind::Async, &pc::preview_paycheck_pdf,
            running_platform(), db, arg<std::int64_t>("payRunId"), arg<std::int64_t>("employeeId"));
  table.add("get_paycheck_reissues", CommandKind::Async, &pc::get_paycheck_reissues, db,
            arg<std::int64_t>("payRunId"));
  table.add("reissue_paycheck", CommandKind::Async, &pc::reissue_paycheck, db,
            arg<models::ReissuePaycheck>("request"));
}

}  // namespace velquorn
