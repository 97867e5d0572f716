/*
 * Puts the vendor commands into the command table and adapts their calls to the vendor and 1099
 * services. Two states are shared: the company database, and the session key that goes along
 * whenever a single vendor is read, created or changed. The list, the deletion and the
 * subcontractor summary work without the key. Creating and updating also give a host the service's
 * own field check, to run before leases and versions are looked at.
 */
#include "commands/purchases/vendor_commands.h"

#include <optional>
#include <string>

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"
#include "common/clock.h"
#include "commands/record_check.h"
#include "services/purchases/vendor_1099_service.h"
#include "services/purchases/vendor_service.h"
#include "services/security/session_secrets.h"

namespace velquorn {

namespace vendor_commands {

Result<models::Vendor> get_vendor(db::Database& db, security::SessionKey& key, std::int64_t id) {
  // The handler holds the key by reference and the service takes a pointer, so from here that
  // pointer is never null. The key still belongs to the command state.
  return vendor_service::vendor_for_page(db, &key, id);
}

Result<std::int64_t> create_vendor(db::Database& db, security::SessionKey& key, models::Vendor vendor) {
  return vendor_service::create_vendor(db, vendor, &key);
}

Result<json> update_vendor(db::Database& db, security::SessionKey& key, models::Vendor vendor) {
  // Only the error is carried over; on success the reply is JSON null, whatever the service
  // returned.
  if (auto r = vendor_service::update_vendor(db, vendor, &key); !r) return fail(r.error());
  return json(nullptr);
}

Result<json> delete_vendor(db::Database& db, std::int64_t id) {
  // A failure returns first, so null reaches the page only once the service has accepted the
  // deletion.
  if (auto r = vendor_service::delete_vendor(db, id); !r) return fail(r.error());
  return json(nullptr);
}

Result<std::vector<models::SubcontractorRow>> get_subcontractor_summary(db::Database& db,
                                                                       std::optional<std::int32_t> year) {
  // A year that is given is passed on as it stands. Without one the clock's present year is taken,
  // so a call in January 2031 asks for 2031 and not for the year just closed.
  const std::int32_t tax_year = year ? *year : static_cast<int>(clock::today().year());
  return vendor_1099_service::list_subcontractors(db, tax_year);
}

// A vendor's own checks, for a host to run before it looks at leases and versions.
constexpr auto check_vendor_args =
    &app::record_check<models::Vendor, "vendor", &vendor_service::check_vendor>;

}  // namespace vendor_commands

void register_vendor_commands(app::CommandTable& table) {
  using namespace registering;
  namespace vc = vendor_commands;
  const auto db = state<db::Database>("db");
  const auto key = state<security::SessionKey>("sessionKey");
  constexpr app::Contract reads{Area::purchasing, Effect::read};
  constexpr app::Contract writes{Area::purchasing, Effect::write};
  // The name in the table and the one in the contract differ, so look for both `get_vendors` and
  // `list_vendors` when changing this command.
  table.add("get_vendors", reads.renamed("list_vendors").record("VendorListArgs"), CommandKind::Sync,
            &vendor_service::query_vendors, db, app::dflt<models::VendorFilter>("filter"));
  table.add("get_vendor", reads.record("IdArgs"), CommandKind::Sync, &vc::get_vendor, db, key,
            arg<std::int64_t>("id"));
  // The check first reads `vendor` as a whole record, so one that cannot be read is refused before
  // the service's field rules are tried.
  table.add("create_vendor",
            writes.record("VendorArgs").writes({.table = "vendors", .finish = Finish::create, .check = vc::check_vendor_args}),
            CommandKind::Sync, &vc::create_vendor, db, key, arg<models::Vendor>("vendor"));
  // The one vendor command that asks for a version as well as a lease. The id comes from inside
  // the record, as in {"vendor": {"id": 12}}, and `missing_id` holds the refusal for a record
  // without it.
  table.add("update_vendor",
            writes.record("VendorArgs")
                .writes({.table = "vendors",
                         .finish = Finish::update,
                         .id_path = "vendor.id",
                         .missing_id = {"validation", "Validation error: Vendor ID required"},
                         .lease = true,
                         .version = true,
                         .check = vc::check_vendor_args}),
            CommandKind::Sync, &vc::update_vendor, db, key, arg<models::Vendor>("vendor"));
  // Only an id is sent, so there is no record to check and no version to compare; the lease is
  // what guards the row.
  table.add("delete_vendor",
            writes.record("IdArgs").writes({.table = "vendors", .finish = Finish::write, .id_path = "id", .lease = true}),
            CommandKind::Sync, &vc::delete_vendor, db, arg<std::int64_t>("id"));
  // The fallback year lives in the handler and not in the descriptor, so it is worked out at each
  // call and not once at registration.
  table.add("get_subcontractor_summary", app::Contract{Area::purchasing, Effect::read}.record("YearArgs"),
            CommandKind::Async,
            &vc::get_subcontractor_summary, db, app::opt<std::int32_t>("year"));
}

}  // namespace velquorn
