#include "boundary/commands/office_handlers.h"

#include <string_view>
#include <utility>

#include "boundary/commands/handler_args.h"
#include "boundary/remote_args.h"
#include "boundary/runner.h"
#include "models/company/company_settings.h"
#include "services/company/company_settings_service.h"

namespace velquorn::boundary::commands::office {

namespace {

const args::Field kSettingsFields[] = {
    {.name = "settings", .type = args::Type::object, .object_name = "CompanySettings"}};
const args::Schema kSettingsArgs{"CompanySettingsArgs", kSettingsFields};

}  // namespace

BoundaryResult update_company_settings(RemoteSession& session, json given) {
  auto sent = read_member<models::CompanySettings>(kSettingsArgs, given, "settings");
  if (!sent) return std::unexpected(std::move(sent.error()));
  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  db::Database& db = write.database();
  auto stored = company_settings_service::load_company_settings(db);
  if (!stored) return std::unexpected(service_error(stored.error()));
  // The logo is a file of the host's: no client names one.
  sent->logo_path = stored->logo_path;
  auto saved = company_settings_service::update_company_settings(db, *sent);
  if (!saved) return std::unexpected(service_error(saved.error()));
  if (auto r = write.finish(Finish::light, "company_settings", 1); !r) return std::unexpected(std::move(r.error()));
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return json(*saved);
}

}  // namespace velquorn::boundary::commands::office
