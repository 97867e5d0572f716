/*
 * Builds giving statements, batches of them and gift receipts, and delivers them to the viewer, to
 * a file or by e-mail. A statement or receipt is first loaded from the database, then either
 * rendered to PDF bytes in memory or handed to the mail service; a batch is built in one call that
 * also counts its statements. Each step returns its error at once, so a viewer, file or mail is
 * reached only with a finished document. The draw functions serve the same PDFs from a DrawCall,
 * using the same builders as the page's commands.
 */
#include "commands/giving/giving_commands.h"

#include <fmt/format.h>

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/file_io.h"
#include "db/database.h"
#include "platform/platform.h"
#include "platform/print_service.h"
#include "services/giving/giving_email.h"
#include "services/giving/giving_pdf.h"
#include "services/security/session_secrets.h"

namespace velquorn {

namespace giving_commands {

namespace {

// Shared by the statement and batch saves, so that a failed write is worded the same way for both.
constexpr file_io::SaveOptions kPdfSave{.failure_prefix = "Failed to save PDF: "};

// The viewer's own failure texts reach the page as they are.
Status preview(platform::Platform& platform, std::string_view pdf, std::string_view name) {
  // The error is rebuilt as other, which keeps its message and drops its kind.
  if (auto shown = print_service::open_pdf_preview(platform, pdf, name); !shown)
    return fail(AppError::other(std::move(shown.error().message)));
  return {};
}

// Statements and receipts both arrive as a GivingStatement, so the receipt flag is what tells the
// sender which of the two documents it has. Callers must pass the flag that fits the loader they
// used.
Result<email_service::EmailResult> email(db::Database& db, const security::SessionKey& key,
                                         const giving::GivingStatement& statement, bool receipt) {
  // Resolved before sending starts: if the settings or the key do not allow it, the error returns
  // and no mail has gone out.
  auto settings = email_service::settings_for_sending(db, key);
  if (!settings) return fail(std::move(settings.error()));
  auto outcome = giving_email::send_giving_email(db, statement, receipt, *settings);
  if (!outcome) return fail(std::move(outcome.error()));
  // Only an outcome that the sender reported is translated into the page's EmailResult; a failed
  // call has already returned as an error above.
  return giving_email::as_email_result(std::move(*outcome));
}

// The common source of the preview, the save and the host's drawing, so a change here reaches all
// three.
Result<std::string> giving_statement_pdf(db::Database& db, std::int64_t customer_id, const std::string& start_date,
                                         const std::string& end_date) {
  auto statement = giving::load_giving_statement(db, customer_id, start_date, end_date);
  if (!statement) return fail(std::move(statement.error()));
  // The last argument is the receipt flag: false renders a statement, and gift_receipt_pdf passes
  // true to the same builder.
  return pdf_service::build_giving_pdf(db, *statement, false);
}

// Same steps as for a statement, but the gift is found by its source type and id together, since
// the id alone does not say which kind of record it belongs to.
Result<std::string> gift_receipt_pdf(db::Database& db, const std::string& source_type, std::int64_t source_id) {
  auto receipt = giving::load_gift_receipt(db, source_type, source_id);
  if (!receipt) return fail(std::move(receipt.error()));
  return pdf_service::build_giving_pdf(db, *receipt, true);
}

// Arguments are fetched by name from the call, so these names must stay the same as those bound
// for the page's commands in the table below.
Result<DrawnDocument> draw_giving_statement(const DrawCall& call) {
  return drawn_bytes(giving_statement_pdf(call.db, call.whole("customerId"), call.text("startDate"),
                                          call.text("endDate")));
}

// Put together by hand instead of through drawn_bytes, because the number of statements has to
// travel with the PDF.
Result<DrawnDocument> draw_giving_batch(const DrawCall& call) {
  auto batch = pdf_service::build_giving_batch_pdf(call.db, call.text("startDate"), call.text("endDate"));
  if (!batch) return fail(std::move(batch.error()));
  return DrawnDocument{std::move(batch->pdf), batch->statements};
}

Result<DrawnDocument> draw_gift_receipt(const DrawCall& call) {
  return drawn_bytes(gift_receipt_pdf(call.db, call.text("sourceType"), call.whole("sourceId")));
}

}  // namespace

// Kept outside the unnamed namespace's block so the registration below can name them through gc.
// The record names are the ones the matching e-mail commands declare: StatementArgs for a customer
// and a period, PeriodArgs for a period alone, GiftArgs for a source type and id.
constexpr HostDocument kGivingStatement{.draw = &draw_giving_statement, .args_record = "StatementArgs"};
constexpr HostDocument kGivingBatch{.draw = &draw_giving_batch, .args_record = "PeriodArgs"};
constexpr HostDocument kGiftReceipt{.draw = &draw_gift_receipt, .args_record = "GiftArgs"};

Status preview_giving_statement_pdf(platform::Platform& platform, db::Database& db,
                                    std::int64_t customer_id, std::string start_date,
                                    std::string end_date) {
  auto pdf = giving_statement_pdf(db, customer_id, start_date, end_date);
  if (!pdf) return fail(std::move(pdf.error()));
  // Customer 42 gives a name of "giving-42-" followed by the start date. The end date is not part
  // of it, so two periods with the same start share a name.
  return preview(platform, *pdf, fmt::format("giving-{}-{}", customer_id, start_date));
}

Status save_giving_statement_pdf(db::Database& db, std::int64_t customer_id,
                                 std::string start_date, std::string end_date,
                                 std::string file_path) {
  auto pdf = giving_statement_pdf(db, customer_id, start_date, end_date);
  if (!pdf) return fail(std::move(pdf.error()));
  // Reached only with a complete PDF, so a failed load or rendering leaves a file already at the
  // path as it was.
  return file_io::replace_file_contents(file_path, *pdf, kPdfSave);
}

Result<email_service::EmailResult> email_giving_statement(db::Database& db,
                                                          const security::SessionKey& key,
                                                          std::int64_t customer_id,
                                                          std::string start_date,
                                                          std::string end_date) {
  // Loaded before the mail settings are looked at, so a bad customer or period is reported ahead
  // of a problem with the settings.
  auto statement = giving::load_giving_statement(db, customer_id, start_date, end_date);
  if (!statement) return fail(std::move(statement.error()));
  return email(db, key, *statement, false);
}

Result<std::int64_t> preview_giving_batch_pdf(platform::Platform& platform, db::Database& db,
                                              std::string start_date, std::string end_date) {
  auto batch = pdf_service::build_giving_batch_pdf(db, start_date, end_date);
  if (!batch) return fail(std::move(batch.error()));
  // The count is answered only once the viewer has opened the PDF; if it does not open, the caller
  // gets the error and no number.
  if (auto shown = preview(platform, batch->pdf,
                           fmt::format("giving-statements-{}-{}", start_date, end_date));
      !shown)
    return fail(std::move(shown.error()));
  return batch->statements;
}

Result<std::int64_t> save_giving_batch_pdf(db::Database& db, std::string start_date,
                                           std::string end_date, std::string file_path) {
  auto batch = pdf_service::build_giving_batch_pdf(db, start_date, end_date);
  if (!batch) return fail(std::move(batch.error()));
  // As with the preview, the number of statements is returned only after the write succeeded, so a
  // count always means that the file is in place.
  if (auto saved = file_io::replace_file_contents(file_path, batch->pdf, kPdfSave); !saved)
    return fail(std::move(saved.error()));
  return batch->statements;
}

Result<std::vector<giving::StatementEmailResult>> email_giving_statements(
    db::Database& db, const security::SessionKey& key, std::string start_date,
    std::string end_date) {
  // The period is checked before the settings, so a bad period reads as such.
  if (auto r = giving::validate_giving_period(start_date, end_date); !r)
    return fail(std::move(r.error()));
  // Fetched once and used for the whole run. A failure here returns before the first statement is
  // sent.
  auto settings = email_service::settings_for_sending(db, key);
  if (!settings) return fail(std::move(settings.error()));
  // Answers a list of results, where the single-statement command answers one EmailResult.
  return giving_email::send_giving_statements(db, start_date, end_date, *settings);
}

Status preview_gift_receipt_pdf(platform::Platform& platform, db::Database& db,
                                std::string source_type, std::int64_t source_id) {
  auto pdf = gift_receipt_pdf(db, source_type, source_id);
  if (!pdf) return fail(std::move(pdf.error()));
  // The name holds the source type as well as the id, so gifts from different kinds of source that
  // share an id still get different names.
  return preview(platform, *pdf, fmt::format("receipt-of-giving-{}-{}", source_type, source_id));
}

Result<email_service::EmailResult> email_gift_receipt(db::Database& db,
                                                      const security::SessionKey& key,
                                                      std::string source_type,
                                                      std::int64_t source_id) {
  auto receipt = giving::load_gift_receipt(db, source_type, source_id);
  if (!receipt) return fail(std::move(receipt.error()));
  // True marks the document as a receipt, matching the loader used above.
  return email(db, key, *receipt, true);
}

}  // namespace giving_commands

void register_giving_commands(app::CommandTable& table) {
  using namespace registering;
  namespace gc = giving_commands;
  const auto db = state<db::Database>("db");
  const auto key = state<security::SessionKey>("sessionKey");
  // Called once for each preview entry, giving each its own binding, whereas db and key are made
  // once and reused. In those handlers the platform is the first parameter, so it is also listed
  // first.
  const auto running_platform = [] { return app::facility<platform::Platform>("platform"); };

  table.add("get_giving_labels", app::Contract{Area::none, Effect::read}.any(), CommandKind::Async,
            &giving::load_giving_labels, db);
  // One company-wide wording: stored whole, announced to no one.
  const app::Contract wording = app::Contract{Area::none, Effect::write}.admin().writes({.table = "document_labels", .finish = Finish::none});
  // The shared contract is const, so adding a record here cannot alter it: the reset below uses it
  // without a record, as it takes no page arguments.
  table.add("update_giving_labels", wording.record("GivingLabelsArgs"), CommandKind::Async,
            &giving::store_giving_labels, db, arg<giving::GivingLabels>("labels"));
  table.add("reset_giving_labels", wording, CommandKind::Async, &giving::reset_giving_labels, db);

  table.add("get_giving_donors", app::Contract{Area::sales, Effect::read}.record("PeriodArgs"), CommandKind::Async,
            &giving::query_giving_donors, db, arg<Date>("startDate"),
            arg<Date>("endDate"));
  table.add("get_giving_statement", app::Contract{Area::sales, Effect::read}.unrouted(), CommandKind::Async,
            &giving::load_giving_statement, db, arg<std::int64_t>("customerId"),
            arg<Date>("startDate"), arg<Date>("endDate"));
  table.add("preview_giving_statement_pdf",
            app::Contract{Area::sales, Effect::file}.renders("render_giving_statement_pdf", RenderMode::preview),
            CommandKind::Async,
            &gc::preview_giving_statement_pdf, running_platform(), db,
            arg<std::int64_t>("customerId"), arg<Date>("startDate"),
            arg<Date>("endDate"));
  // Preview and save name the same render operation and differ in RenderMode. The function that
  // draws it for a host is attached to one of the pair, here the save.
  table.add("save_giving_statement_pdf",
            app::Contract{Area::sales, Effect::file}.renders("render_giving_statement_pdf", RenderMode::save)
                .draws(gc::kGivingStatement),
            CommandKind::Async,
            &gc::save_giving_statement_pdf, db, arg<std::int64_t>("customerId"),
            arg<Date>("startDate"), arg<Date>("endDate"),
            arg<std::string>("filePath"));
  table.add("email_giving_statement", app::Contract{Area::sales, Effect::write}.record("StatementArgs"),
            CommandKind::Async,
            &gc::email_giving_statement, db, key, arg<std::int64_t>("customerId"),
            arg<Date>("startDate"), arg<Date>("endDate"));
  // The names "pdf" and "count" go with a handler that answers a number besides its document; the
  // single-statement entries answer no number and leave them out.
  table.add("preview_giving_batch_pdf",
            app::Contract{Area::sales, Effect::file}.renders("render_giving_batch_pdf", RenderMode::preview, "pdf", "count"),
            CommandKind::Async,
            &gc::preview_giving_batch_pdf, running_platform(), db, arg<Date>("startDate"),
            arg<Date>("endDate"));
  table.add("save_giving_batch_pdf",
            app::Contract{Area::sales, Effect::file}.renders("render_giving_batch_pdf", RenderMode::save, "pdf", "count")
                .draws(gc::kGivingBatch),
            CommandKind::Async,
            &gc::save_giving_batch_pdf, db, arg<Date>("startDate"),
            arg<Date>("endDate"), arg<std::string>("filePath"));
  // The only entry here marked long_running: one call mails the statements of a whole period.
  table.add("email_giving_statements",
            app::Contract{Area::sales, Effect::write}.long_running().record("PeriodArgs"),
            CommandKind::Async,
            &gc::email_giving_statements, db, key, arg<Date>("startDate"),
            arg<Date>("endDate"));
  // Receipts have no save command, so the drawing function hangs on the preview entry instead.
  table.add("preview_gift_receipt_pdf",
            app::Contract{Area::sales, Effect::file}.renders("render_gift_receipt_pdf", RenderMode::preview)
                .draws(gc::kGiftReceipt),
            CommandKind::Async,
            &gc::preview_gift_receipt_pdf, running_platform(), db, arg<std::string>("sourceType"),
            arg<std::int64_t>("sourceId"));
  table.add("email_gift_receipt", app::Contract{Area::sales, Effect::write}.record("GiftArgs"), CommandKind::Async,
            &gc::email_gift_receipt, db, key, arg<std::string>("sourceType"),
            arg<std::int64_t>("sourceId"));
}

}  // namespace velquorn
