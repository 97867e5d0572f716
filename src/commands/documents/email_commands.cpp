/*
 * Binds the page's e-mail commands to email_service. Most entries point straight at a service
 * function; two small wrappers stand in where the request has to be unpacked or the call needs a
 * fixed form. Handlers that deal with settings or sending also receive the session key, while
 * those for templates and logs need the database alone.
 */
#include "commands/documents/email_commands.h"

#include <cstdint>
#include <string>

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"
#include "models/documents/email.h"
#include "services/documents/document_email.h"
#include "services/mail/email_service.h"
#include "services/security/session_secrets.h"

namespace velquorn {

namespace {

using models::TestEmailRequest;

// Unpacks the request, since the service takes the bare recipient and not the page's request
// object.
Result<email_service::EmailResult> test_email_settings(db::Database& db,
                                                      const security::SessionKey& key,
                                                      TestEmailRequest request) {
  return email_service::test_email_settings(db, key, request.recipient_email);
}

// Sent with the mail transport's own options; only a test chooses other ones.
Result<email_service::EmailResult> send_entity_email(db::Database& db, const security::SessionKey& key,
                                                    email_service::SendEmailRequest request) {
  // A function pointer carries no default arguments, so the three-argument call is spelled out in
  // a function the table can bind.
  return email_service::send_entity_email(db, key, request);
}

}  // namespace

void register_email_commands(app::CommandTable& table) {
  using namespace registering;
  // The sources listed after each handler follow the order of its parameters: database, then key
  // where taken, then page arguments.
  const auto db = state<db::Database>("db");
  const auto key = state<security::SessionKey>("sessionKey");

  table.add("get_email_settings", app::Contract{Area::none, Effect::read}.any(), CommandKind::Async,
            &email_service::email_settings_for_page, db, key);
  // Saving is marked admin(), whereas reading the settings above is marked any().
  table.add("update_email_settings", app::Contract{Area::none, Effect::write}.admin().record("SettingsArgs"),
            CommandKind::Async,
            &email_service::save_email_settings, db, key, arg<models::EmailSettings>("settings"));
  table.add("get_email_templates", app::Contract{Area::none, Effect::read}.admin(), CommandKind::Async,
            &email_service::load_email_templates, db);
  table.add("get_email_template", app::Contract{Area::none, Effect::read}.unrouted(), CommandKind::Async,
            &email_service::load_email_template, db, arg<std::string>("templateType"));
  table.add("update_email_template", app::Contract{Area::none, Effect::write}.admin().record("TemplateArgs").writes({.table = "email_templates", .finish = Finish::none}), CommandKind::Async,
            &email_service::save_email_template, db, arg<models::EmailTemplate>("template"));
  table.add("test_email_settings", app::Contract{Area::none, Effect::read}.admin().record("TestArgs"),
            CommandKind::Async,
            &test_email_settings, db, key, arg<TestEmailRequest>("request"));
  // The one entry here tied to an area: sending a document asks for Area::sales and is not marked
  // admin(), unlike the test mail above.
  table.add("send_entity_email", app::Contract{Area::sales, Effect::write}.record("EntityEmailArgs"),
            CommandKind::Async,
            &send_entity_email, db, key, arg<email_service::SendEmailRequest>("request"));
  table.add("get_email_logs",
            app::Contract{Area::none, Effect::read}.unrouted(),
            CommandKind::Async, &email_service::load_email_logs, db,
            arg<std::string>("entityType"), arg<std::int64_t>("entityId"));
}

}  // namespace velquorn
