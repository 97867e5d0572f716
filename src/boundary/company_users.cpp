#include "boundary/company_users.h"

#include <utility>

#include "boundary/remote_args.h"

namespace velquorn::boundary {

namespace cus = company_user_service;

AreaGrants area_grants(bool is_admin, const std::vector<cus::GrantRecord>& grants) {
  AreaGrants g;
  if (is_admin) return AreaGrants{true, 0x1F, 0x1F};
  for (const auto& row : grants) {
    const auto area = cus::parse_area(row.area);
    if (!area) continue;
    if (row.can_write) g.write |= AreaGrants::bit(*area);
    if (row.can_read || row.can_write) g.read |= AreaGrants::bit(*area);
  }
  return g;
}

namespace commands::admin {

namespace {

using args::Field;
using args::Presence;
using args::Schema;
using args::Type;

constexpr Field kGrantFields[] = {
    {.name = "area", .type = Type::text},
    {.name = "can_read", .type = Type::boolean},
    {.name = "can_write", .type = Type::boolean},
};
const Schema kGrantRecord{"GrantRecord", kGrantFields};
const Field kGrantItem{.name = "grants", .type = Type::record, .record = &kGrantRecord};

constexpr std::string_view kFalse = "false";
constexpr std::string_view kNoGrants = "[]";

const Field kCreateFields[] = {
    {.name = "login", .type = Type::text},
    {.name = "display_name", .type = Type::text},
    {.name = "password", .type = Type::text},
    {.name = "is_admin", .type = Type::boolean, .presence = Presence::defaulted, .default_json = kFalse},
    {.name = "grants", .type = Type::list, .presence = Presence::defaulted, .default_json = kNoGrants, .item = &kGrantItem},
};
const Schema kCreateUserArgs{"CreateUserArgs", kCreateFields};

const Field kSetGrantsFields[] = {
    {.name = "user_id", .type = Type::i64},
    {.name = "is_admin", .type = Type::boolean, .presence = Presence::defaulted, .default_json = kFalse},
    {.name = "grants", .type = Type::list, .presence = Presence::defaulted, .default_json = kNoGrants, .item = &kGrantItem},
};
const Schema kSetGrantsArgs{"SetGrantsArgs", kSetGrantsFields};

constexpr Field kSetActiveFields[] = {
    {.name = "user_id", .type = Type::i64},
    {.name = "is_active", .type = Type::boolean},
};
const Schema kSetActiveArgs{"SetActiveArgs", kSetActiveFields};

constexpr Field kChangePasswordFields[] = {
    {.name = "user_id", .type = Type::i64},
    {.name = "new_password", .type = Type::text},
};
const Schema kChangePasswordArgs{"ChangePasswordArgs", kChangePasswordFields};

// The reader has checked every member, so the records are taken as they are.
std::vector<cus::GrantRecord> grants_of(const json& read) {
  std::vector<cus::GrantRecord> grants;
  for (const auto& g : read["grants"])
    grants.push_back({g["area"].get<std::string>(), g["can_read"].get<bool>(), g["can_write"].get<bool>()});
  return grants;
}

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
  auto read = args::read(kCreateUserArgs, given);
  if (!read) return std::unexpected(invalid_args(std::move(read.error())));
  const json& a = *read;
  auto id = cus::insert_user(*session.database, a["login"].get_ref<const std::string&>(),
                             a["display_name"].get_ref<const std::string&>(),
                             a["password"].get_ref<const std::string&>(), a["is_admin"].get<bool>(), grants_of(a));
  if (!id) return std::unexpected(service_error(id.error()));
  return json(*id);
}

BoundaryResult set_user_grants(RemoteSession& session, json given) {
  auto read = args::read(kSetGrantsArgs, given);
  if (!read) return std::unexpected(invalid_args(std::move(read.error())));
  const json& a = *read;
  return null_or_error(cus::replace_user_grants(*session.database, a["user_id"].get<std::int64_t>(),
                                                a["is_admin"].get<bool>(), grants_of(a)));
}

BoundaryResult set_user_active(RemoteSession& session, json given) {
  auto read = args::read(kSetActiveArgs, given);
  if (!read) return std::unexpected(invalid_args(std::move(read.error())));
  const json& a = *read;
  return null_or_error(
      cus::update_user_active(*session.database, a["user_id"].get<std::int64_t>(), a["is_active"].get<bool>()));
}

BoundaryResult change_user_password(RemoteSession& session, json given) {
  auto read = args::read(kChangePasswordArgs, given);
  if (!read) return std::unexpected(invalid_args(std::move(read.error())));
  const json& a = *read;
  return null_or_error(cus::update_user_password(*session.database, a["user_id"].get<std::int64_t>(),
                                                 a["new_password"].get_ref<const std::string&>()));
}

}  // namespace commands::admin
}  // namespace velquorn::boundary
