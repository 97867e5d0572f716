/*
 * Answers the register's listing as JSON text, draws the register's checks for a client, and binds
 * these and the register services to their command names. A listing is either read as a bounded
 * window and sent in one piece, or walked line by line and handed on while it is written. Drawing
 * first prepares the checks in the database, then makes the document from what was prepared, and
 * returns both the document and a list of the checks in it. The constant tying that drawing to its
 * command also says which records the write announces, by paths that follow the names used in the
 * list.
 */
#include "commands/banking/bank_register_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/json_writer.h"
#include "common/reply_outlet.h"
#include "db/database.h"
#include "db/read_beside.h"
#include "services/banking/bank_register_service.h"
#include "services/banking/check_void_service.h"
#include "services/banking/register_check_service.h"
#include "services/banking/register_listing.h"
#include "services/banking/register_window.h"
#include "services/documents/check_pdf.h"
#include "services/documents/print_run_service.h"

namespace velquorn {

namespace bank_register_commands {

// Picks one of three ways. A window is answered as asked; a limit from 1 to kMostWindowLines
// becomes a window of that size; zero, a negative or a larger limit walks the register. A limit of
// 50 reads 50 lines, and 0 walks them all.
Result<RegisterReply> get_bank_register(db::Database& db, std::int64_t bank_account_id,
                                        std::optional<std::int64_t> limit,
                                        std::optional<models::RegisterWindowRequest> window) {
  // A window wins over the limit and answers the whole window object, where the other two ways
  // answer a bare array of lines.
  if (window) {
    auto shown = bank_register_service::register_window(db, bank_account_id, *window);
    if (!shown) return fail(shown.error());
    return RegisterReply{json_text_of(*shown)};
  }
  // The newest lines asked by count are a window in date order, read without the rest.
  const std::int64_t newest = limit.value_or(200);
  // The lower bound matters: zero and below mean every line, so they must fall through to the walk
  // and never become a window's size.
  if (newest > 0 && newest <= bank_register_service::kMostWindowLines) {
    models::RegisterWindowRequest request;
    request.limit = newest;
    auto shown = bank_register_service::register_window(db, bank_account_id, request);
    if (!shown) return fail(shown.error());
    // Only the lines are sent, without the rest of the window, so this reply has the same shape as
    // the walked one.
    return RegisterReply{json_text_of(shown->lines)};
  }
  // Every line (or the newest that many): written as it is read, and handed on in pieces as it
  // is written when the caller takes them (common/reply_outlet.h), never held as the whole register.
  // They leave as fast as they are taken, which may be slowly: read beside the company's work.
  RegisterReply out;
  // The writer fills the same string that is handed on in pieces below, so both must keep working
  // on this one object.
  JsonWriter w(out.text);
  w.begin_array();
  std::int64_t written = 0;
  // The walk must read through the handle it is given here, not through the outer database, or it
  // would not run beside the other work.
  auto walked = db::read_beside(db, [&](db::Database& from) {
    return bank_register_service::each_listed_register_line(from, bank_account_id, [&](const auto& line) -> Status {
      // Past the cap a line is skipped with success, because an error here would fail the whole
      // reply. With a limit of 5000 and 8000 lines, the first 5000 the walk hands over are
      // written. At zero or below the test never holds, as the count starts at 0 and goes up
      // before it is compared again.
      if (newest > 0 && written == newest) return {};
      w.write(line);
      ++written;
      // A reader that went away is turned into an error, which ends the reply instead of writing
      // on for nobody.
      if (!ReplyOutlet::pass_on(out.text))
        return fail(AppError::other("The register was not sent: its reader went away."));
      return {};
    });
  });
  // Returning here leaves the array unclosed, so a broken walk never ends as a complete list. A
  // register without lines still reaches the close and answers [].
  if (!walked) return fail(walked.error());
  w.end_array();
  return out;
}

namespace {

// The checks are numbered and stamped in the write that draws them; the numbers stand only with a
// document the client receives.
Result<DrawnDocument> draw_register_checks(const DrawCall& call) {
  // The request is read before any check is prepared, so an unreadable one takes no check numbers.
  auto request = call.member<models::PrintRegisterChecks>("request");
  if (!request) return fail(AppError::validation(call.unreadable));
  // This must come before the drawing, which needs the numbers given here.
  auto checks = register_check_service::prepare_register_checks(call.db, *request);
  if (!checks) return fail(std::move(checks.error()));
  auto pdf = pdf_service::generate_register_checks_pdf(call.db, *checks);
  // By now the checks are numbered, so a failed drawing has to leave as an error and not as an
  // empty document.
  if (!pdf) return fail(std::move(pdf.error()));
  // One object for each check, in the order drawn, such as check_number "1042" with
  // journal_entry_id 812. A check without a reference gets an empty number. The announcement below
  // finds the entries by these key names.
  json printed = json::array();
  for (const auto& check : *checks)
    printed.push_back({{"check_number", check.entry.reference.value_or("")}, {"journal_entry_id", check.journal_entry_id}});
  return DrawnDocument{std::move(*pdf), std::move(printed)};
}

}  // namespace

// Drawing counts as a write because it numbers the checks. The entries announced are read from the
// reply, since they are the ones really drawn; the bank account comes from the request.
constexpr HostDocument kRegisterChecks{
    .effect = Effect::write,
    .write = HostWrite{.measures_reply = true,
                       .announces = {{{.table = "journal_entries", .path = "printed.journal_entry_id", .in_reply = true},
                                      {.table = "bank_accounts", .path = "request.bank_account_id"}}}},
    .draw = &draw_register_checks,
    .args_record = "PrintRegisterArgs"};

}  // namespace bank_register_commands

void register_bank_register_commands(app::CommandTable& table) {
  using namespace registering;
  namespace rc = bank_register_commands;
  const auto db = state<db::Database>("db");
  table.add("create_bank_register_entry", app::Contract{Area::banking, Effect::write}.record("RegisterEntryArgs").writes({.table = "journal_entries", .finish = Finish::create, .parent = {.table = "bank_accounts", .id_path = "entry.bank_account_id"}}), CommandKind::Async,
            &bank_register_service::create_register_entry, db, arg<models::BankRegisterEntry>("entry"));
  // The entry's id is an argument of its own, while the account is read from inside the entry.
  table.add("update_bank_register_entry", app::Contract{Area::banking, Effect::write}.record("UpdateRegisterEntryArgs").writes({.table = "journal_entries", .finish = Finish::light, .id_path = "journalEntryId", .parent = {.table = "bank_accounts", .id_path = "entry.bank_account_id"}}), CommandKind::Async,
            &bank_register_service::update_register_entry, db, arg<std::int64_t>("journalEntryId"),
            arg<models::BankRegisterEntry>("entry"));
  table.add("get_bank_register_entry", app::Contract{Area::banking, Effect::read}.record("RegisterEntryIdArgs"), CommandKind::Async,
            &bank_register_service::load_register_entry, db, arg<std::int64_t>("journalEntryId"));
  // Payee and vendor are each optional, so the service must cope with either one missing, or both.
  table.add("get_last_register_entry_for_payee", app::Contract{Area::banking, Effect::read}.record("LastForPayeeArgs"), CommandKind::Async,
            &bank_register_service::find_last_register_entry_for_payee, db, opt<std::string>("payee"),
            opt<std::int64_t>("vendorId"));
  table.add("get_register_payees", {Area::banking, Effect::read}, CommandKind::Async,
            &bank_register_service::list_register_payee_names, db);
  // With neither limit nor window sent, the handler falls back to the newest 200 lines.
  table.add("get_bank_register", app::Contract{Area::banking, Effect::read}.record("RegisterArgs"), CommandKind::Async,
            &rc::get_bank_register, db, arg<std::int64_t>("bankAccountId"),
            opt<std::int64_t>("limit"), app::dflt<std::optional<models::RegisterWindowRequest>>("window"));
  table.add("void_check",
            app::Contract{Area::banking, Effect::write}
                .record("VoidCheckArgs")
                .writes({.table = "journal_entries", .finish = Finish::light}),
            CommandKind::Async, &check_void_service::void_written_check, db,
            arg<models::VoidCheck>("request"));
  // Declared as a read: asking shows a number but reserves none. Numbers are given when checks are
  // prepared for printing.
  table.add("get_next_check_number", {Area::banking, Effect::read}, CommandKind::Async,
            &register_check_service::next_check_number, db, arg<std::int64_t>("bankAccountId"));
  table.add("get_register_checks_to_print", {Area::banking, Effect::read}, CommandKind::Async,
            &register_check_service::list_register_checks_to_print, db, arg<std::int64_t>("bankAccountId"));
  // One command with two outlets: the handler saves to a path, and the drawing serves a client.
  // Both take the same request type, and "printed" must match the prefix of the announced path.
  table.add("print_register_checks",
            app::Contract{Area::banking, Effect::write}.renders("render_register_checks_pdf", RenderMode::save, "pdf", "printed")
                .draws(rc::kRegisterChecks),
            CommandKind::Async,
            &print_run_service::print_register_checks, db, arg<models::PrintRegisterChecks>("request"),
            arg<std::string>("filePath"));
}

}  // namespace velquorn
