/*
 * Closes the hosted books for one user, reopens them and tells a client how things stand. The
 * whole state is one optional holder, reached through with_maintenance, and the mode is on while a
 * holder is set. Entering looks through the leases for people still editing, then claims the mode
 * and announces it. Leaving and the host's own reopening share reopen, so both announce in the
 * same way.
 */
#include "boundary/maintenance.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "boundary/company_host_records.h"
#include "boundary/news.h"
#include "boundary/remote_args.h"

namespace velquorn::boundary::maintenance {

namespace {
// False unless sent, so a plain request never takes a lease away from anyone.
constexpr args::Field kEnterFields[] = {
    {.name = "force", .type = args::Type::boolean, .presence = args::Presence::defaulted, .default_json = "false"}};
const args::Schema kEnterArgs{"EnterMaintenanceArgs", kEnterFields};

// Needs at least one name, as front() has nothing to return on an empty list. One name reads "A is
// still editing", three read "A and B and C are still editing"; the details carry the names as an
// array in either case.
BoundaryError still_editing(const std::vector<std::string>& names) {
  const std::string message =
      names.size() == 1
          ? fmt::format("{} is still editing \u2014 ask them to finish, or close with force.", names.front())
          : fmt::format("{} are still editing \u2014 ask them to finish, or close with force.", fmt::join(names, " and "));
  return BoundaryError::with_details("still_editing", message, json{{"holders", names}});
}
}  // namespace

std::optional<std::string> held_by_other(CompanyHostRecords& host, const RemoteSession& session) {
  // The name is copied out, since the holder may be cleared as soon as the callback has returned.
  return host.with_maintenance([&](const MaintenanceState& state) -> std::optional<std::string> {
    if (state.holder && state.holder->user_id != session.user_id) return state.holder->display_name;
    return std::nullopt;
  });
}

BoundaryResult enter_maintenance(RemoteSession& session, json given) {
  auto read = args::read(kEnterArgs, given);
  if (!read) return std::unexpected(commands::invalid_args(std::move(read.error())));
  const bool force = (*read)["force"].get<bool>();
  const auto now = session.now;
  CompanyHostRecords& host = *session.host;

  std::vector<std::string> names = host.with_leases([&](const LeaseTable& leases) {
    std::vector<std::string> live;
    // A lapsed lease may still be in the table but stands for nobody editing, so it does not hold
    // up the closing.
    for (const auto& [key, lease] : leases.entries())
      if (lease.live_at(now)) live.push_back(lease.holder);
    return live;
  });
  // std::unique drops only neighbouring duplicates, hence the sort: a user with three open records
  // is named once.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::erase(names, session.display_name);

  if (!names.empty()) {
    if (!force) return std::unexpected(still_editing(names));
    std::vector<LeaseTable::Key> dropped;
    host.with_leases([&](LeaseTable& leases) {
      leases.erase_if([&](const LeaseTable::Key& key, const Lease& lease) {
        // With force, the leases of all other users go, lapsed ones too, while the caller's own
        // stay. The keys are kept so that each freed record can be announced once the table has
        // been dealt with.
        if (lease.holder_id == session.user_id) return false;
        dropped.push_back(key);
        return true;
      });
    });
    for (auto& key : dropped)
      news::publish(host, Notice::record_freed(std::move(key.first), key.second));
  }

  // Test and claim share one callback, so two administrators entering together cannot both become
  // the holder. A user who already holds the mode passes the test and is set again.
  std::optional<std::string> other = host.with_maintenance([&](MaintenanceState& state) -> std::optional<std::string> {
    if (state.holder && state.holder->user_id != session.user_id) return state.holder->display_name;
    state.holder = MaintenanceState::Holder{session.user_id, session.display_name};
    return std::nullopt;
  });
  if (other)
    return std::unexpected(BoundaryError::with_details(
        "maintenance", fmt::format("The books are already closed for maintenance by {}.", *other),
        json{{"holder", *other}}));
  news::publish(host, Notice::maintenance_on(session.display_name));
  return json(nullptr);
}

void reopen(CompanyHostRecords& host) {
  const bool was_on = host.with_maintenance([](MaintenanceState& state) {
    // Read before the reset, which would make it false. It lets a second reopen pass without
    // announcing an end that has already been announced.
    const bool on = state.on();
    state.holder.reset();
    return on;
  });
  if (was_on) news::publish(host, Notice::maintenance_off());
}

BoundaryResult leave_maintenance(RemoteSession& session, json) {
  reopen(*session.host);
  return json(nullptr);
}

BoundaryResult describe(RemoteSession& session, json) {
  std::optional<std::string> holder = session.host->with_maintenance(
      [](const MaintenanceState& state) -> std::optional<std::string> {
        if (state.holder) return state.holder->display_name;
        return std::nullopt;
      });
  json reply = json::object();
  reply["display_name"] = session.display_name;
  // Names the holder even when it is the caller, unlike held_by_other. The member is always
  // present, null while the books are open.
  reply["maintenance_holder"] = holder ? json(*holder) : json(nullptr);
  return reply;
}

}  // namespace velquorn::boundary::maintenance
