#include "boundary/commands/office_handlers.h"

#include <string_view>
#include <utility>

#include "boundary/commands/handler_args.h"
#include "boundary/remote_args.h"
#include "boundary/runner.h"
#include "models/company/company_settings.h"
#include "services/company/company_settings_service.h"
#include "services/payroll/payroll_form_service.h"

namespace velquorn::boundary::commands::office {

namespace {

const args::Field kSettingsFields[] = {
    {.name = "settings", .type = args::Type::object, .object_name = "CompanySettings"}};
const args::Schema kSettingsArgs{"CompanySettingsArgs", kSettingsFields};
const args::Field kTaxYearFields[] = {{.name = "tax_year", .type = args::Type::i32}};
const args::Schema kTaxYearArgs{"TaxYearArgs", kTaxYearFields};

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

BoundaryResult get_efile_mandate_status(RemoteSession& session, json given) {
  if (!session.grants.can_read(Area::payroll) && !session.grants.can_read(Area::purchasing))
    return std::unexpected(BoundaryError::make("not_permitted", "You don't have access to Payroll or Purchasing."));
  auto read = read_args(kTaxYearArgs, given);
  if (!read) return std::unexpected(std::move(read.error()));
  auto status = payroll_form_service::count_information_returns(*session.database, (*read)["tax_year"].get<std::int32_t>());
  if (!status) return std::unexpected(service_error(status.error()));
  return json(*status);
}

}  // namespace velquorn::boundary::commands::office
