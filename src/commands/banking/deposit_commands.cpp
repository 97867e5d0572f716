/*
 * Registers the deposit commands in the command table and holds the small handlers that stand
 * between a page's call and the deposit service. Listing, reading, creating and deleting pass
 * through to that service, with the handlers adding little more than a default row limit. The
 * deposit slip takes three routes: a preview that opens drawn bytes, a save that checks the path
 * first, and a draw function that returns the bytes themselves. All three start from the deposit's
 * id and keep no state of their own between calls.
 */
#include "commands/banking/deposit_commands.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <optional>
#include <vector>

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"
#include "models/sales/money_in.h"
#include "platform/platform.h"
#include "platform/print_service.h"
#include "services/banking/deposit_service.h"
#include "services/documents/deposit_slip_pdf.h"

namespace velquorn {

namespace deposit_commands {
namespace {

Result<std::vector<models::Deposit>> get_deposits(db::Database& db, std::optional<std::int64_t> limit) {
  // A call without a limit asks for 100 rows; a limit that is given goes on unchanged, zero and
  // negative values included.
  return deposit_service::query_deposits(db, limit.value_or(100));
}

Status delete_deposit(db::Database& db, std::int64_t id) { return deposit_service::remove_deposit(db, id); }

Status preview_deposit_slip_pdf(db::Database& db, platform::Platform& platform, std::int64_t id) {
  // Loaded first because the preview is named after the deposit's number; a failed load ends the
  // call before anything is drawn.
  auto deposit = deposit_service::load_deposit(db, id);
  if (!deposit) return fail(deposit.error());
  auto bytes = pdf_service::draw_deposit_slip_pdf(db, id);
  if (!bytes) return fail(bytes.error());
  // A deposit numbered 1042 opens as "deposit-1042"; the platform is needed here only, to show the
  // bytes.
  return print_service::open_pdf_preview(platform, *bytes,
                                         "deposit-" + deposit->deposit_number);
}

// The page's save dialog gives a full path to a PDF; anything else (a relative path, a climb out
// through "..", another kind of file) is refused before the slip is drawn.
Status save_deposit_slip_pdf(db::Database& db, std::int64_t id, std::string file_path) {
  const std::filesystem::path path(file_path);
  std::string ext = path.extension().string();
  // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
  // char can hold. Lowering the copy lets "SLIP.PDF" pass while the path itself keeps its case.
  for (auto& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  bool climbs = false;
  // Whole path parts are compared, so "/a/../b.pdf" counts as a climb but "/a/x..y.pdf" does not.
  for (const auto& part : path)
    if (part == "..") climbs = true;
  // "/tmp/slip.pdf" passes. "/tmp/slip" has no extension and is refused, and so is "/tmp/.pdf",
  // since a name that only starts with a dot has an empty extension.
  if (file_path.empty() || !path.is_absolute() || climbs || ext != ".pdf")
    return fail(AppError::validation("Choose where to save the deposit slip: a full path to a .pdf file"));
  return pdf_service::save_deposit_slip_pdf(db, id, path);
}

// Answers with the bytes alone, neither opening a preview nor writing a file, so it reads just the
// id from the call and no path.
Result<DrawnDocument> draw_deposit_slip(const DrawCall& call) {
  return drawn_bytes(pdf_service::draw_deposit_slip_pdf(call.db, call.whole("id")));
}

}  // namespace

// Ties the draw function to the argument record it reads; the save command's contract below refers
// to this constant.
constexpr HostDocument kDepositSlip{.draw = &draw_deposit_slip, .args_record = "IdArgs"};

}  // namespace deposit_commands

void register_deposit_commands(app::CommandTable& table) {
  using namespace registering;
  namespace dc = deposit_commands;
  const auto db = state<db::Database>("db");

  table.add("get_undeposited_items", {Area::banking, Effect::read}, CommandKind::Async,
            &deposit_service::query_undeposited_items, db);
  // The new deposit, then the account it went into.
  table.add("create_deposit",
            app::Contract{Area::banking, Effect::write}
                .record("NewDepositArgs")
                .writes({.table = "deposits",
                         .finish = Finish::write,
                         .announces = {{{.table = "bank_accounts", .path = "bank_account_id", .in_reply = true}}}}),
            CommandKind::Async,
            &deposit_service::record_deposit, db, arg<models::NewDeposit>("deposit"));
  // Calls the service directly, the same function the preview uses to find the deposit's number.
  table.add("get_deposit",
            app::Contract{Area::banking, Effect::read}.unrouted(),
            CommandKind::Async, &deposit_service::load_deposit, db,
            arg<std::int64_t>("id"));
  table.add("get_deposits", app::Contract{Area::banking, Effect::read}.record("LimitArgs"), CommandKind::Async,
            &dc::get_deposits, db, opt<std::int64_t>("limit"));
  // The id_path must spell the argument's name exactly as arg does, since both pick the deposit
  // out of the same call.
  table.add("delete_deposit",
            app::Contract{Area::banking, Effect::write}.record("IdArgs").writes(
                {.table = "deposits", .finish = Finish::write, .id_path = "id"}),
            CommandKind::Async,
            &dc::delete_deposit, db, arg<std::int64_t>("id"));
  // Preview and save name the same render command and differ in the mode, so a rename has to reach
  // both.
  table.add("preview_deposit_slip_pdf",
            app::Contract{Area::banking, Effect::file}.renders("render_deposit_slip_pdf", RenderMode::preview),
            CommandKind::Async,
            &dc::preview_deposit_slip_pdf, db, app::facility<platform::Platform>("platform"),
            arg<std::int64_t>("id"));
  table.add("save_deposit_slip_pdf",
            app::Contract{Area::banking, Effect::file}.renders("render_deposit_slip_pdf", RenderMode::save)
                .draws(dc::kDepositSlip),
            CommandKind::Async,
            &dc::save_deposit_slip_pdf, db, arg<std::int64_t>("id"), arg<std::string>("filePath"));
}

}  // namespace velquorn
