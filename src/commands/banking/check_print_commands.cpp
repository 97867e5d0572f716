/*
 * Makes check documents as PDF bytes and either writes them to a path the caller names or returns
 * them as a drawn document. Both routes call the same generators, so a saved check and a drawn one
 * come from the same code. The alignment settings are loaded and stored directly by the PDF
 * service.
 */
#include "commands/banking/check_print_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/file_io.h"
#include "db/database.h"
#include "services/documents/check_pdf.h"

namespace velquorn {

namespace check_print_commands {

// The page is drawn in full before the file is touched, so a failed drawing leaves a file already
// at that path as it was.
Status save_check_alignment_test_pdf(db::Database& db, std::string file_path) {
  auto bytes = pdf_service::generate_check_alignment_test_pdf(db);
  if (!bytes) return fail(bytes.error());
  return file_io::replace_file_contents(file_path, *bytes,
                                        {.failure_prefix = "Failed to save the test page: "});
}

// Several parameters in a row are plain text, so a swapped pair would still compile. Keep this
// order in step with the arguments in the command's row.
Status save_check_pdf(db::Database& db, std::string payee, std::optional<std::string> payee_address, double amount,
                      std::string date, std::string memo, std::string check_number, std::string file_path,
                      std::optional<std::string> currency) {
  // A missing address or currency is passed on as empty text, and the generator has to handle
  // that.
  auto bytes = pdf_service::generate_single_check_pdf(db, payee, payee_address.value_or(""), amount, date, memo,
                                                      check_number, currency.value_or(""));
  if (!bytes) return fail(bytes.error());
  return file_io::replace_file_contents(file_path, *bytes,
                                        {.failure_prefix = "Failed to save check PDF: "});
}

namespace {

Result<DrawnDocument> draw_alignment_test(const DrawCall& call) {
  return drawn_bytes(pdf_service::generate_check_alignment_test_pdf(call.db));
}

// Reads the arguments by name from the call, so these names must match those in the command's row.
Result<DrawnDocument> draw_check(const DrawCall& call) {
  return drawn_bytes(pdf_service::generate_single_check_pdf(
      call.db, call.text("payee"), call.text("payeeAddress"), call.at("amount").get<double>(), call.text("date"),
      call.text("memo"), call.text("checkNumber"), call.text("currency")));
}

}  // namespace

// The test page takes nothing from the caller, so no argument record is named.
constexpr HostDocument kAlignmentTest{.draw = &draw_alignment_test};
// A check drawn for a client may leave out its memo and number.
constexpr HostDocument kCheck{.draw = &draw_check, .args_record = "CheckArgs", .may_leave_out = {"memo", "checkNumber"}};

}  // namespace check_print_commands

void register_check_print_commands(app::CommandTable& table) {
  using namespace registering;
  namespace cp = check_print_commands;
  // Reading settings and drawing documents leave the page's thread free.
  constexpr auto Async = app::CommandKind::Async;
  const auto db = state<db::Database>("db");
  table.add("get_check_alignment", {Area::banking, Effect::read}, Async, &pdf_service::load_check_alignment,
            db);
  table.add("save_check_alignment", app::Contract{Area::banking, Effect::write}.record("AlignmentArgs").writes({.table = "check_print_settings", .finish = Finish::none}), Async,
            &pdf_service::store_check_alignment, db, arg<models::CheckAlignment>("alignment"));
  table.add("save_check_alignment_test_pdf",
            app::Contract{Area::banking, Effect::file}.renders("render_check_alignment_test_pdf", RenderMode::save)
                .draws(cp::kAlignmentTest),
            Async,
            &cp::save_check_alignment_test_pdf, db, arg<std::string>("filePath"));
  // Granted by the purchasing area, while the other rows here belong to banking.
  table.add("save_check_pdf",
            app::Contract{Area::purchasing, Effect::file}.renders("render_check_pdf", RenderMode::save).draws(cp::kCheck),
            Async, &cp::save_check_pdf, db,
            arg<std::string>("payee"), app::opt<std::string>("payeeAddress"), arg<double>("amount"),
            arg<Date>("date"), arg<std::string>("memo"), arg<std::string>("checkNumber"),
            arg<std::string>("filePath"), app::opt<std::string>("currency"));
}

}  // namespace velquorn
