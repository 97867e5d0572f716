/*
 * Enters the estimate commands in the command table and holds the small functions that turn a
 * drawn PDF into a saved file, a preview or a download. Writing, reading and converting go
 * straight to estimate_service, while the three PDF commands all draw with build_estimate_pdf and
 * differ only in where the result goes. The save helper is also used by the invoice PDF commands,
 * so a change to it reaches saved invoices too.
 */
#include "commands/sales/estimate_commands.h"

#include "app/command_table.h"
#include "commands/record_check.h"
#include "commands/registering.h"
#include "common/file_io.h"
#include "db/database.h"
#include "platform/platform.h"
#include "platform/print_service.h"
#include "services/documents/estimate_pdf.h"
#include "services/sales/estimate_service.h"

namespace velquorn {

namespace estimate_commands {

Status save_pdf_bytes(const std::string& path, std::string_view bytes) {
  return file_io::replace_file_contents(path, bytes, {.failure_prefix = "Failed to save PDF: "});
}

// Takes the whole Result, so a caller can pass the builder's call directly. When drawing failed it
// returns before the path is touched, and a file already there keeps its contents.
Status save_drawn_pdf(const std::string& path, Result<std::string> bytes) {
  if (!bytes) return fail(std::move(bytes.error()));
  return save_pdf_bytes(path, *bytes);
}

// The name is only a view. Callers may pass a string built in the call itself, since that
// temporary lives until the call returns, but the view must not be kept beyond it.
Status preview_drawn_pdf(platform::Platform& platform, Result<std::string> bytes, std::string_view name) {
  if (!bytes) return fail(std::move(bytes.error()));
  return print_service::open_pdf_preview(platform, *bytes, name);
}

// Reduces the service's answer to success or its error; a value that came with the success is not
// passed on.
Status delete_estimate(db::Database& db, std::int64_t id) {
  if (auto r = estimate_service::delete_estimate(db, id); !r) return fail(r.error());
  return {};
}

// The estimate is loaded only for its number, which names the preview: number "E-12" gives
// "estimate-E-12". A failed load returns before anything is drawn.
Status preview_estimate_pdf(db::Database& db, platform::Platform& platform,
                            std::int64_t estimate_id) {
  auto estimate = estimate_service::load_estimate(db, estimate_id);
  if (!estimate) return fail(estimate.error());
  return preview_drawn_pdf(platform, pdf_service::build_estimate_pdf(db, estimate_id),
                           "estimate-" + estimate->estimate_number);
}

Status save_estimate_pdf(db::Database& db, std::int64_t estimate_id, std::string file_path) {
  return save_drawn_pdf(file_path, pdf_service::build_estimate_pdf(db, estimate_id));
}

// The builder's Result goes to as_download unopened, so a drawing error travels through that call
// and is not tested here.
Result<file_bytes::Download> generate_estimate_pdf(db::Database& db, std::int64_t estimate_id) {
  return file_bytes::as_download(pdf_service::build_estimate_pdf(db, estimate_id));
}

// The estimate's own field check, as the host runs it before leases and versions: the number
// may be left for a new estimate, never for a changed one.
std::optional<CheckRefusal> check_new_estimate_args(const json& args) {
  // check_record hands its callback only the estimate, so the lambda supplies the second argument
  // of check_estimate: false here, true for a changed estimate.
  return app::check_record<models::Estimate>(
      args, "estimate", [](const models::Estimate& e) { return estimate_service::check_estimate(e, false); });
}
std::optional<CheckRefusal> check_changed_estimate_args(const json& args) {
  return app::check_record<models::Estimate>(
      args, "estimate", [](const models::Estimate& e) { return estimate_service::check_estimate(e, true); });
}

}  // namespace estimate_commands

// Each list of sources after a function pointer must match that function's parameters in order, as
// in the preview: database, platform, estimate id.
void register_estimate_commands(app::CommandTable& table) {
  using namespace registering;
  namespace ec = estimate_commands;
  const auto db = state<db::Database>("db");
  const auto running_platform = app::facility<platform::Platform>("platform");

  constexpr app::Contract writes{Area::sales, Effect::write};
  table.add("create_estimate",
            writes.record("EstimateArgs")
                .writes({.table = "estimates", .finish = Finish::create, .check = &ec::check_new_estimate_args}),
            CommandKind::Async, &estimate_service::create_estimate, db, arg<models::Estimate>("estimate"));
  // The check differs from the one for create_estimate: an estimate without a number can pass
  // there but is refused here. The id is looked for at "estimate.id", so that path depends on the
  // argument being named "estimate".
  table.add("update_estimate",
            writes.record("EstimateArgs")
                .writes({.table = "estimates",
                         .finish = Finish::update,
                         .id_path = "estimate.id",
                         .missing_id = {"validation", "Validation error: Estimate ID required"},
                         .lease = true,
                         .version = true,
                         .check = &ec::check_changed_estimate_args}),
            CommandKind::Async, &estimate_service::update_estimate, db, arg<models::Estimate>("estimate"));
  // Although its effect is a read, the contract says that it stores what it found, so it is not
  // interchangeable with a plain read such as generate_estimate_pdf.
  table.add("get_estimate",
            app::Contract{Area::sales, Effect::read, OnRead::stores_what_it_found}.record("IdArgs"),
            CommandKind::Async, &estimate_service::read_estimate, db,
            arg<std::int64_t>("id"));
  table.add("get_estimates",
            app::Contract{Area::sales, Effect::read, OnRead::stores_what_it_found}
                .renamed("list_estimates")
                .record("EstimateListArgs"),
            CommandKind::Async, &estimate_service::query_estimates,
            db, app::dflt<models::EstimateFilter>("filter"));
  // The estimate is held and announced; the invoice it becomes is the new row.
  table.add("convert_to_invoice",
            writes.renamed("convert_estimate_to_invoice")
                .record("EstimateIdArgs")
                .writes({.table = "invoices",
                         .finish = Finish::create,
                         .parent = {.table = "estimates", .id_path = "estimateId", .lease = true}}),
            CommandKind::Async,
            &estimate_service::convert_estimate, db, arg<std::int64_t>("estimateId"));
  table.add("delete_estimate",
            writes.record("IdArgs").writes({.table = "estimates", .finish = Finish::write, .id_path = "id", .lease = true}),
            CommandKind::Async, &ec::delete_estimate, db, arg<std::int64_t>("id"));
  // The name given to renders is the one generate_estimate_pdf takes through renamed below. The
  // preview, the save and that command must keep the same spelling.
  table.add("preview_estimate_pdf",
            app::Contract{Area::sales, Effect::file}.renders("render_estimate_pdf", RenderMode::preview),
            CommandKind::Async,
            &ec::preview_estimate_pdf, db, running_platform, arg<std::int64_t>("estimateId"));
  table.add("save_estimate_pdf",
            app::Contract{Area::sales, Effect::file}.renders("render_estimate_pdf", RenderMode::save),
            CommandKind::Async,
            &ec::save_estimate_pdf, db, arg<std::int64_t>("estimateId"),
            arg<std::string>("filePath"));
  table.add("generate_estimate_pdf",
            app::Contract{Area::sales, Effect::read}
                .renamed("render_estimate_pdf")
                .record("EstimateIdArgs"),
            CommandKind::Async,
            &ec::generate_estimate_pdf, db, arg<std::int64_t>("estimateId"));
}

}  // namespace velquorn
