/*
 * Serves the administrators' user operations and turns a user's stored grants into the area masks
 * of a session. The handlers that take arguments read them through read_declared_args under their
 * own operation name, call the matching company_user_service function and answer with JSON or a
 * service error. own_readings exposes the table that ties those operation names to the page
 * commands, so an operation's name must agree in the table and in its handler.
 */
#include "boundary/company_users.h"

#include <utility>

#include "boundary/command_binding.h"
#include "boundary/commands/handler_args.h"
#include "models/record_shape.h"

namespace velquorn::boundary {

namespace cus = company_user_service;

// Starts from no rights and adds to them row by row, so several rows for one area combine and none
// takes a right away. An administrator's rows are not consulted: 0x1F sets the five low bits, one
// for each area.
AreaGrants area_grants(bool is_admin, const std::vector<cus::GrantRecord>& grants) {
  AreaGrants g;
  if (is_admin) return AreaGrants{true, 0x1F, 0x1F};
  for (const auto& row : grants) {
    const auto area = cus::parse_area(row.area);
    if (!area) continue;
    if (row.can_write) g.write |= AreaGrants::bit(*area);
    // Writing implies reading. A row with only `can_write`, for an area whose bit is 0x04, sets
    // 0x04 in both masks.
    if (row.can_read || row.can_write) g.read |= AreaGrants::bit(*area);
  }
  return g;
}

namespace commands::admin {

namespace {

// The operations stay the host's own (their answers and rights are not the page commands'), but
// their arguments are the commands' own. The host's clients may leave out the flag and the grants,
// which the page always sends, and know the records by these names.
constexpr OwnReading kReadings[] = {
    {.operation = "create_user",
     .command = "create_company_user",
     .left_out = {{{"isAdmin", "false"}, {"grants", "[]"}}},
     .records_key = "grants",
     .records = &models::record::shape_of<cus::GrantRecord>},
    {.operation = "set_user_grants",
     .command = "set_company_user_grants",
     .record_name = "SetGrantsArgs",
     .left_out = {{{"isAdmin", "false"}, {"grants", "[]"}}},
     .records_key = "grants",
     .records = &models::record::shape_of<cus::GrantRecord>},
    {.operation = "set_user_active", .command = "set_company_user_active", .record_name = "SetActiveArgs"},
    {.operation = "change_user_password", .command = "change_company_user_password", .record_name = "ChangePasswordArgs"},
};

// Shared by the operations that have nothing to report: success becomes a JSON null, failure a
// service error.
BoundaryResult null_or_error(const Status& done) {
  if (!done) return std::unexpected(service_error(done.error()));
  return json(nullptr);
}

}  // namespace

BoundaryResult list_users(RemoteSession& session, json) {
  auto users = cus::load_users(*session.database);
  if (!users) return std::unexpected(service_error(users.error()));
  return json(*users);
}

BoundaryResult create_user(RemoteSession& session, json given) {
  auto read = read_declared_args("create_user", given);
  if (!read) return std::unexpected(std::move(read.error()));
  const json& a = *read;
  // The grants are converted to typed records before the service is called, so a malformed row
  // stops the request with no user created. Left out by the client, they arrive as an empty list.
  auto grants = member_as<std::vector<cus::GrantRecord>>(a, "grants");
  if (!grants) return std::unexpected(std::move(grants.error()));
  // The strings are passed by reference into `read`, which outlives the call. On success the reply
  // is the id that the service answers for the new user.
  auto id = cus::insert_user(*session.database, a["login"].get_ref<const std::string&>(),
                             a["display_name"].get_ref<const std::string&>(),
                             a["password"].get_ref<const std::string&>(), a["is_admin"].get<bool>(), *grants);
  if (!id) return std::unexpected(service_error(id.error()));
  return json(*id);
}

// Because the flag and the grants have defaults, a request with only the user's id is not a no-op:
// it reaches the service as a non-administrator with an empty grant list.
BoundaryResult set_user_grants(RemoteSession& session, json given) {
  auto read = read_declared_args("set_user_grants", given);
  if (!read) return std::unexpected(std::move(read.error()));
  const json& a = *read;
  auto grants = member_as<std::vector<cus::GrantRecord>>(a, "grants");
  if (!grants) return std::unexpected(std::move(grants.error()));
  return null_or_error(cus::replace_user_grants(*session.database, a["user_id"].get<std::int64_t>(),
                                                a["is_admin"].get<bool>(), *grants));
}

BoundaryResult set_user_active(RemoteSession& session, json given) {
  auto read = read_declared_args("set_user_active", given);
  if (!read) return std::unexpected(std::move(read.error()));
  const json& a = *read;
  return null_or_error(
      cus::update_user_active(*session.database, a["user_id"].get<std::int64_t>(), a["is_active"].get<bool>()));
}

BoundaryResult change_user_password(RemoteSession& session, json given) {
  auto read = read_declared_args("change_user_password", given);
  if (!read) return std::unexpected(std::move(read.error()));
  const json& a = *read;
  return null_or_error(cus::update_user_password(*session.database, a["user_id"].get<std::int64_t>(),
                                                 a["new_password"].get_ref<const std::string&>()));
}

}  // namespace commands::admin

// The span points at a constexpr array with static storage, so callers may keep it for the life of
// the process.
std::span<const OwnReading> own_readings() { return commands::admin::kReadings; }

}  // namespace velquorn::boundary
