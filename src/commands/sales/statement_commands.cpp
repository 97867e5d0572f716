/*
 * Builds customer statements for a date range and previews, saves or e-mails them. Each
 * single-customer command first builds the statement data, then draws or sends it; the batch
 * commands pass the list of customers to the service in one go. The two drawing functions near the
 * end do the same work from a generic call's named arguments, and their descriptors are attached
 * to the preview and save contracts. E-mail settings are loaded with the session key before
 * anything is sent.
 */
#include "commands/sales/statement_commands.h"

#include <fmt/format.h>

#include "app/command_table.h"
#include "commands/registering.h"
#include "common/file_io.h"
#include "db/database.h"
#include "platform/platform.h"
#include "platform/print_service.h"
#include "services/documents/customer_statement_email.h"
#include "services/documents/customer_statement_pdf.h"
#include "services/security/session_secrets.h"

namespace velquorn {

namespace statement_commands {

namespace cs = customer_statement_service;

Status preview_customer_statement_pdf(platform::Platform& platform, db::Database& db,
                                      std::int64_t customer_id, std::string start_date,
                                      std::string end_date) {
  // Data first, drawing second: a failure to build the statement returns before any PDF work
  // starts.
  auto statement = cs::build_customer_statement(db, customer_id, start_date, end_date);
  if (!statement) return fail(std::move(statement.error()));
  auto pdf = pdf_service::build_customer_statement_pdf(db, *statement);
  if (!pdf) return fail(std::move(pdf.error()));
  // The preview is named by customer and end date, so customer 7 up to 2024-03-31 gives
  // statement-7-2024-03-31. The start date isn't part of it, so two ranges with the same end share
  // a name.
  if (auto shown = print_service::open_pdf_preview(
          platform, *pdf, fmt::format("statement-{}-{}", customer_id, end_date));
      !shown)
    return fail(AppError::other(std::move(shown.error().message)));
  return {};
}

Status save_customer_statements_pdf(db::Database& db, std::vector<std::int64_t> customer_ids,
                                    std::string start_date, std::string end_date,
                                    std::string file_path) {
  // One document for all the customers, drawn completely in memory before the target file is
  // touched; a drawing error leaves an existing file as it was.
  auto pdf = pdf_service::build_customer_statements_pdf(db, customer_ids, start_date, end_date);
  if (!pdf) return fail(std::move(pdf.error()));
  // The prefix goes in front of write failures, so they read differently from drawing errors,
  // which pass through unchanged.
  return file_io::replace_file_contents(file_path, *pdf, {.failure_prefix = "Failed to save PDF: "});
}

Result<email_service::EmailResult> email_customer_statement(db::Database& db,
                                                            const security::SessionKey& key,
                                                            std::int64_t customer_id,
                                                            std::string start_date,
                                                            std::string end_date) {
  // Built before the settings are loaded, so when both would fail the caller sees the statement's
  // error.
  auto statement = cs::build_customer_statement(db, customer_id, start_date, end_date);
  if (!statement) return fail(std::move(statement.error()));
  auto settings = email_service::settings_for_sending(db, key);
  if (!settings) return fail(std::move(settings.error()));
  return customer_statement_email::send_customer_statement_email(db, *statement, *settings);
}

Result<std::vector<giving::StatementEmailResult>> email_customer_statements(
    db::Database& db, const security::SessionKey& key, std::vector<std::int64_t> customer_ids,
    std::string start_date, std::string end_date) {
  // An empty list succeeds with no results and never reaches the settings, so it works even where
  // e-mail isn't set up.
  if (customer_ids.empty()) return std::vector<giving::StatementEmailResult>{};
  auto settings = email_service::settings_for_sending(db, key);
  if (!settings) return fail(std::move(settings.error()));
  // Settings are loaded once for the whole batch; the reply is a list of results rather than a
  // single one.
  return customer_statement_email::send_customer_statements(db, customer_ids, start_date, end_date,
                                                            *settings);
}

namespace {

// Counterpart of the preview's first two steps, stopping at the bytes: nothing is opened or
// written here. The argument names must match those the command registers.
Result<DrawnDocument> draw_customer_statement(const DrawCall& call) {
  auto statement = cs::build_customer_statement(call.db, call.whole("customerId"), call.text("startDate"),
                                                call.text("endDate"));
  if (!statement) return fail(std::move(statement.error()));
  return drawn_bytes(pdf_service::build_customer_statement_pdf(call.db, *statement));
}

Result<DrawnDocument> draw_customer_statements(const DrawCall& call) {
  // The list is read from JSON as 64-bit ids, the same type the save command takes, and no
  // statement is built here because the service does that per batch.
  return drawn_bytes(pdf_service::build_customer_statements_pdf(
      call.db, call.at("customerIds").get<std::vector<std::int64_t>>(), call.text("startDate"), call.text("endDate")));
}

// Each descriptor pairs a drawing function with the record describing its arguments: one
// customerId for the single form, a customerIds list for the batch. Swapping them would make the
// function look for a name that isn't sent.
constexpr HostDocument kStatement{.draw = &draw_customer_statement, .args_record = "StatementArgs"};
constexpr HostDocument kStatements{.draw = &draw_customer_statements, .args_record = "StatementsArgs"};

}  // namespace

}  // namespace statement_commands

void register_statement_commands(app::CommandTable& table) {
  using namespace registering;
  namespace sc = statement_commands;
  namespace cs = customer_statement_service;
  const auto db = state<db::Database>("db");
  const auto key = state<security::SessionKey>("sessionKey");
  // Wrapped in a lambda, so the facility is asked for where it is called, once, for the preview
  // command.
  const auto running_platform = [] { return app::facility<platform::Platform>("platform"); };

  // Dates are bound as Date although the function takes text, unlike the late-fee commands, which
  // bind plain strings to let the service read loose forms.
  table.add("get_customer_statement", app::Contract{Area::sales, Effect::read}.record("StatementArgs"), CommandKind::Async,
            &cs::build_customer_statement, db, arg<std::int64_t>("customerId"),
            arg<Date>("startDate"), arg<Date>("endDate"));
  table.add("get_statement_customers", app::Contract{Area::sales, Effect::read}.record("StatementArgs"), CommandKind::Async,
            &cs::list_statement_customers, db, arg<Date>("startDate"),
            arg<Date>("endDate"));
  // Carries both the name of the rendering command and the descriptor that draws it; the preview
  // mode belongs with the single-customer form.
  table.add("preview_customer_statement_pdf",
            app::Contract{Area::sales, Effect::file}.renders("render_customer_statement_pdf", RenderMode::preview)
                .draws(sc::kStatement),
            CommandKind::Async,
            &sc::preview_customer_statement_pdf, running_platform(), db,
            arg<std::int64_t>("customerId"), arg<Date>("startDate"),
            arg<Date>("endDate"));
  // Saving uses the batch form even for one customer, who is then sent as a list of one id.
  table.add("save_customer_statements_pdf",
            app::Contract{Area::sales, Effect::file}.renders("render_customer_statements_pdf", RenderMode::save)
                .draws(sc::kStatements),
            CommandKind::Async,
            &sc::save_customer_statements_pdf, db, arg<std::vector<std::int64_t>>("customerIds"),
            arg<Date>("startDate"), arg<Date>("endDate"),
            arg<std::string>("filePath"));
  // Counted as a write although no table is named in its contract. The key is bound after the
  // database, matching the handler's parameter order.
  table.add("email_customer_statement", app::Contract{Area::sales, Effect::write}.record("StatementArgs"),
            CommandKind::Async,
            &sc::email_customer_statement, db, key, arg<std::int64_t>("customerId"),
            arg<Date>("startDate"), arg<Date>("endDate"));
  // Marked long-running because the time grows with the number of customers; the single e-mail
  // above has no such mark.
  table.add("email_customer_statements",
            app::Contract{Area::sales, Effect::write}.long_running().record("StatementsArgs"),
            CommandKind::Async,
            &sc::email_customer_statements, db, key, arg<std::vector<std::int64_t>>("customerIds"),
            arg<Date>("startDate"), arg<Date>("endDate"));
}

}  // namespace velquorn
