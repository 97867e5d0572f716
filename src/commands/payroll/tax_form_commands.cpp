/*
 * Saves the 941, 940 and 94x forms as PDF files, draws the same forms as bytes, and registers
 * these commands along with the form summaries, the 941 adjustments and the withholding reclass
 * commands. Each form has one builder with two users: a save function that writes the result to a
 * chosen path, and a draw function that reads its arguments from a DrawCall and returns the
 * document. A change in a builder therefore reaches both.
 */
#include "commands/payroll/tax_form_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/file_io.h"
#include "db/database.h"
#include "services/documents/tax_form_pdf.h"
#include "services/payroll/payroll_form_service.h"
#include "services/payroll/withholding_reclass_service.h"

namespace velquorn {

namespace tax_form_commands {

namespace {
// The draft is complete in memory before anything is written; it then goes beside the chosen
// file and is renamed over it, so a failed save never leaves a partial form.
Status save_pdf(const Result<std::string>& pdf, const std::string& file_path) {
  // Takes the builder's result unopened, so the save functions need no error handling of their
  // own. A form that could not be built is reported here, before the target file is touched.
  if (!pdf) return fail(pdf.error());
  return file_io::replace_file_contents(file_path, *pdf,
                                        {.failure_prefix = "Failed to save PDF: "});
}
}  // namespace

// The built PDF is a temporary that lives until save_pdf returns, so passing it by reference is
// sound. The other two save functions rely on the same.
Status save_form_941_pdf(db::Database& db, std::int32_t year, std::int32_t quarter,
                         std::string file_path) {
  return save_pdf(pdf_service::build_form_941_pdf(db, year, quarter), file_path);
}

// The form name goes to the builder unchanged; nothing here limits which names are accepted.
Status save_form_94x_pdf(db::Database& db, std::int32_t year, std::string form_name,
                         std::string file_path) {
  return save_pdf(pdf_service::build_form_94x_pdf(db, year, form_name), file_path);
}

Status save_form_940_pdf(db::Database& db, std::int32_t year, std::string file_path) {
  return save_pdf(pdf_service::build_form_940_pdf(db, year), file_path);
}

namespace {

// The cast alone would turn 4294969320 into 2024. The documents below list "year" in i32_members,
// and a new one that uses this helper should list it too.
std::int32_t year_of(const DrawCall& call) { return static_cast<std::int32_t>(call.whole("year")); }

// drawn_bytes takes the builder's result whole, failure included, so the draw functions do no
// checking themselves.
Result<DrawnDocument> draw_form_941(const DrawCall& call) {
  return drawn_bytes(
      pdf_service::build_form_941_pdf(call.db, year_of(call), static_cast<std::int32_t>(call.whole("quarter"))));
}

Result<DrawnDocument> draw_form_940(const DrawCall& call) {
  return drawn_bytes(pdf_service::build_form_940_pdf(call.db, year_of(call)));
}

// "formName" must match the argument name in the save_form_94x_pdf registration, since both
// describe the same call.
Result<DrawnDocument> draw_form_94x(const DrawCall& call) {
  return drawn_bytes(pdf_service::build_form_94x_pdf(call.db, year_of(call), call.text("formName")));
}

}  // namespace

// "quarter" is listed beside "year" because draw_form_941 narrows both to 32 bits. The other two
// forms narrow only the year.
constexpr HostDocument kForm941{.draw = &draw_form_941, .args_record = "QuarterArgs", .i32_members = {"year", "quarter"}};
constexpr HostDocument kForm940{.draw = &draw_form_940, .args_record = "YearArgs", .i32_members = {"year"}};
constexpr HostDocument kForm94x{.draw = &draw_form_94x, .args_record = "FormNameArgs", .i32_members = {"year"}};

}  // namespace tax_form_commands

// Arguments are matched to parameters by position, while callers send them by name, so an entry
// has to agree with the function's order and with the names that callers use.
void register_tax_form_commands(app::CommandTable& table) {
  using namespace registering;
  namespace tc = tax_form_commands;
  const auto db = state<db::Database>("db");
  // Shared by several entries below. Being const, it is never changed by a chained call;
  // reads.record(...) gives a new contract.
  const app::Contract reads{Area::payroll, Effect::read};
  const app::Contract writes{Area::payroll, Effect::write};
  table.add("get_form_941", reads.record("QuarterArgs"), CommandKind::Async,
            &payroll_form_service::build_form_941_summary,
            db, arg<std::int32_t>("year"), arg<std::int32_t>("quarter"));
  // sickPay and tipsGtl are both doubles, so swapping them would compile and store each amount as
  // the other. Only the note is bound as optional.
  table.add("set_941_adjustments",
            writes.record("AdjustmentsArgs").writes({.table = "form_941_adjustments", .finish = Finish::none}),
            CommandKind::Async,
            &payroll_form_service::store_941_adjustments, db, arg<std::int32_t>("year"), arg<std::int32_t>("quarter"),
            arg<double>("sickPay"), arg<double>("tipsGtl"), app::opt<std::string>("note"));
  table.add("get_941_adjustments", app::Contract{Area::payroll, Effect::read}.unrouted(), CommandKind::Async,
            &payroll_form_service::load_941_adjustments, db, arg<std::int32_t>("year"), arg<std::int32_t>("quarter"));
  // Marked as a file effect, not a write: the form is built from the database and the outcome is a
  // file at filePath.
  table.add("save_form_941_pdf",
            app::Contract{Area::payroll, Effect::file}.renders("render_form_941_pdf",
            RenderMode::save).draws(tc::kForm941),
            CommandKind::Async,
            &tc::save_form_941_pdf, db, arg<std::int32_t>("year"), arg<std::int32_t>("quarter"),
            arg<std::string>("filePath"));
  // The summary needs only the year, while saving the matching PDF also asks for a form name.
  table.add("get_form_94x", reads.record("YearArgs"), CommandKind::Async, &payroll_form_service::build_form_94x_summary,
            db, arg<std::int32_t>("year"));
  table.add("get_form_940", reads.record("YearArgs"), CommandKind::Async, &payroll_form_service::build_form_940_summary,
            db, arg<std::int32_t>("year"));
  // formName and filePath are both strings, so their order here is all that keeps the name from
  // being used as the path.
  table.add("save_form_94x_pdf",
            app::Contract{Area::payroll, Effect::file}.renders("render_form_94x_pdf",
            RenderMode::save).draws(tc::kForm94x),
            CommandKind::Async,
            &tc::save_form_94x_pdf, db, arg<std::int32_t>("year"), arg<std::string>("formName"),
            arg<std::string>("filePath"));
  table.add("save_form_940_pdf",
            app::Contract{Area::payroll, Effect::file}.renders("render_form_940_pdf",
            RenderMode::save).draws(tc::kForm940),
            CommandKind::Async,
            &tc::save_form_940_pdf, db, arg<std::int32_t>("year"), arg<std::string>("filePath"));
  // Payroll files the W-2s and purchasing the 1099s: either one's reader may count them.
  table.add("get_efile_mandate_status",
            app::Contract{Area::payroll, Effect::read}.or_read_of(Area::purchasing).whole_32("taxYear").record("TaxYearArgs"),
            CommandKind::Async,
            &payroll_form_service::count_information_returns, db, arg<std::int32_t>("taxYear"));
  table.add("get_withholding_reclass_notice", {Area::payroll, Effect::read}, CommandKind::Async,
            &withholding_reclass_service::build_withholding_reclass_notice, db);
  // Takes no arguments beyond the database, so it has neither an argument record nor an id path.
  table.add("acknowledge_withholding_reclass",
            writes.writes({.table = "app_notices", .finish = Finish::none}), CommandKind::Async,
            &withholding_reclass_service::acknowledge_app_notice, db);
  // The changed row is named by a top-level argument: {"payrollItemId": 88} points at payroll item
  // 88. The federal amount comes before the state amount, and as both are doubles the compiler
  // would not notice a swap.
  table.add("resolve_withholding_reclass",
            writes.record("ResolveArgs")
                .writes({.table = "payroll_items", .finish = Finish::write, .id_path = "payrollItemId"}),
            CommandKind::Async,
            &withholding_reclass_service::reclassify_paycheck_withholding, db, arg<std::int64_t>("payrollItemId"),
            arg<double>("federalAmount"), arg<double>("stateAmount"));
}

}  // namespace velquorn
