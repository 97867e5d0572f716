/*
 * Serves the company settings, invoice wording, logo preview and application settings by handing
 * each request to its service. Reading and saving company settings end in the same helper, so both
 * reply in one shape: the settings record plus the accountant's-copy marker. The other commands
 * have no wrapper here; the table binds their service functions directly. Each table entry joins a
 * command name and a contract to a function and to the sources of its parameters, listed in the
 * order the function takes them.
 */
#include "commands/company/settings_commands.h"

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"
#include "services/accountant_copy/accountant_changes_service.h"
#include "services/company/app_settings_service.h"
#include "services/company/company_settings_service.h"
#include "services/company/document_label_service.h"
#include "services/company/logo_service.h"

namespace velquorn {

namespace settings_commands {

namespace {

// The marker is looked up in the database on every call, so it describes the books open at that
// moment and is no part of the settings being passed in.
models::CompanySettingsReply settings_reply(db::Database& db, models::CompanySettings settings) {
  return {std::move(settings), accountant_changes_service::detect_accountant_copy(db)};
}

}  // namespace

Result<models::CompanySettingsReply> get_company_settings(db::Database& db) {
  auto settings = company_settings_service::load_company_settings(db);
  // A failed load ends here, before the marker is looked up, and the service's error goes on
  // unchanged.
  if (!settings) return fail(settings.error());
  return settings_reply(db, *settings);
}

Result<models::CompanySettingsReply> update_company_settings(db::Database& db,
                                                             models::CompanySettings settings) {
  // The reply is built from the record the service hands back, not from the argument, so where the
  // two differ the caller receives the service's version.
  auto stored = company_settings_service::update_company_settings(db, settings);
  if (!stored) return fail(stored.error());
  return settings_reply(db, *stored);
}

}  // namespace settings_commands

// Names in the strings must agree with each other as well as with the callers. For example, the
// kept path "settings.logo_path" begins with the argument name "settings", so renaming that
// argument means changing the path too.
void register_settings_commands(app::CommandTable& table) {
  using namespace registering;
  namespace sc = settings_commands;
  using document_label_service::InvoiceLabels;

  // A host answers the settings record alone: the copy marker is the page's own, read of the
  // books this machine has open.
  table.add("get_company_settings",
            app::Contract{Area::none, Effect::read}.any().leaves_out_of_reply("accountant_copy_of"),
            CommandKind::Async, &sc::get_company_settings, state<db::Database>("db"));
  // The logo is a file of the host's: a host keeps the one it stored, whatever a client names.
  table.add("update_company_settings",
            app::Contract{Area::none, Effect::write}
                .admin()
                .record("CompanySettingsArgs")
                .names_records_as_declared()
                .leaves_out_of_reply("accountant_copy_of")
                .writes({.table = "company_settings",
                         .finish = Finish::light,
                         .keeps = {.path = "settings.logo_path",
                                   .stored = "SELECT logo_path FROM company_settings WHERE id = 1"}}),
            CommandKind::Async, &sc::update_company_settings, state<db::Database>("db"),
            arg<models::CompanySettings>("settings"));
  // The one entry in this table that binds no database; its sole input is the path the caller
  // sends.
  table.add("read_logo_preview", {Area::none, Effect::local}, CommandKind::Async,
            &logo_service::read_logo_preview, arg<std::string>("path"));
  table.add("get_invoice_labels", app::Contract{Area::none, Effect::read}.any(), CommandKind::Async,
            &document_label_service::load_invoice_labels, state<db::Database>("db"));
  // The wording is one company-wide setting: stored whole, announced to no one.
  const app::Contract wording = app::Contract{Area::none, Effect::write}.admin().writes({.table = "document_labels", .finish = Finish::none});
  // The shared contract is const, so adding the record name here yields a separate contract and
  // leaves the shared one as it was for the reset below.
  table.add("update_invoice_labels", wording.record("InvoiceLabelsArgs"), CommandKind::Async,
            &document_label_service::upsert_invoice_labels, state<db::Database>("db"), arg<InvoiceLabels>("labels"));
  // Takes nothing from the caller, hence no record name: the default wording comes from the
  // service.
  table.add("reset_invoice_labels", wording, CommandKind::Async,
            &document_label_service::restore_default_invoice_labels, state<db::Database>("db"));
  table.add("get_app_settings", app::Contract{Area::none, Effect::read}.unrouted(), CommandKind::Async,
            &app_settings_service::load_app_settings, state<db::Database>("db"));
  // This "settings" argument is an AppSettings, not the CompanySettings that
  // update_company_settings takes under the same name.
  table.add("update_app_settings", app::Contract{Area::none, Effect::write}.unrouted(), CommandKind::Async,
            &app_settings_service::update_app_settings, state<db::Database>("db"),
            arg<app_settings_service::AppSettings>("settings"));
}

}  // namespace velquorn
