/*
 * Grants, renews and releases the short holds on records, and offers the checks that keep one user
 * from editing what another has open. The three operations begin with read_target, which settles
 * the arguments and the write grant, and then look at and change the host's lease table inside a
 * single with_leases call. No timer runs here: a lapsed lease may stay in the table until it is
 * pruned, replaced or erased, so a lease counts against other users only while
 * live_at(session.now) holds. Notices go out after the table has been changed, never from inside
 * the callback.
 */
#include "boundary/leases.h"

#include <fmt/format.h>

#include "boundary/company_host_records.h"
#include "boundary/news.h"
#include "boundary/operation_table.h"
#include "boundary/remote_args.h"
#include "boundary/runner.h"

namespace velquorn::boundary {

namespace commands {
BoundaryError record_busy_error(std::string_view holder) {
  return BoundaryError::with_details("record_busy", fmt::format("{} is editing this record.", holder),
                                     json{{"holder", holder}});
}
}  // namespace commands

namespace leases {

namespace {

constexpr args::Field kLeaseFields[] = {{.name = "table", .type = args::Type::text},
                                        {.name = "id", .type = args::Type::i64}};
const args::Schema kLeaseArgs{"LeaseArgs", kLeaseFields};

struct Target {
  LeaseTable::Key key;
};

// Steps shared by the three operations: the arguments, then the right to hold the table.
std::expected<Target, BoundaryError> read_target(const RemoteSession& session, const json& given) {
  auto read = args::read(kLeaseArgs, given);
  if (!read) return std::unexpected(commands::invalid_args(std::move(read.error())));
  std::string table = (*read)["table"].get<std::string>();
  // Asked before the row or its lease is looked at, so a user without the write grant cannot learn
  // from these operations whether a row exists or who is editing it.
  if (auto area = check_lease_permission(session, table); !area) return std::unexpected(std::move(area.error()));
  return Target{{std::move(table), (*read)["id"].get<std::int64_t>()}};
}

// Answers 60. The count is in seconds only because kLeaseTtl is a std::chrono::seconds; a constant
// in another unit would change the number without changing the member's name.
json ttl_reply() { return json{{"ttl_seconds", kLeaseTtl.count()}}; }

BoundaryError lease_lost() {
  return BoundaryError::with_details(
      "lease_lost", "Your edit hold expired while this machine was away. Re-open the record before continuing.",
      nullptr);
}

BoundaryError lease_limit() {
  return BoundaryError::make("lease_limit", "You have too many records open for editing. Close some, then try again.");
}

}  // namespace

namespace {
// A table's name as a refusal quotes it: a name sent far longer than any table's is cut, so the
// refusal never echoes a huge input back.
std::string short_name(std::string_view table) {
  // The quoted form without its first and last character. This relies on quote putting a mark at
  // both ends even for an empty name, since size() - 2 would wrap on anything shorter than two
  // characters.
  const std::string quoted = json_words::quote(table);
  return quoted.substr(1, quoted.size() - 2);
}
}  // namespace

std::expected<Area, BoundaryError> check_lease_permission(const RemoteSession& session, std::string_view table) {
  // The table decides which grant counts: "bills" belongs to Area::purchasing, so its holder needs
  // the write grant for purchasing. A table without an area is refused before the grants are
  // consulted.
  const auto area = lease_area(table);
  if (!area)
    return std::unexpected(BoundaryError::with_details(
        "invalid_args", fmt::format("'{}' is not a document that can be edited under a lease.", short_name(table)), nullptr));
  if (!session.grants.can_write(*area))
    return std::unexpected(BoundaryError::with_details(
        "not_permitted", fmt::format("You can look at {}, but not change it.", area_name(*area)), nullptr));
  return *area;
}

std::expected<void, BoundaryError> check_not_held_by_other(const RemoteSession& session, std::string_view table,
                                                           std::int64_t id) {
  const auto now = session.now;
  // The holder's name leaves the callback as its own string, because the lease pointer belongs to
  // the table and the table may change once the callback returns.
  auto busy = session.host->with_leases([&](LeaseTable& leases) -> std::optional<std::string> {
    const Lease* lease = leases.find({std::string(table), id});
    // Users are compared by id, so two people with the same display name still block each other.
    // The user's own lease and a lapsed one block nobody.
    if (lease && lease->holder_id != session.user_id && lease->live_at(now)) return lease->holder;
    return std::nullopt;
  });
  if (busy) return std::unexpected(commands::record_busy_error(*busy));
  return {};
}

// Publishes nothing itself: the returned ids have the shape news::publish_records_freed takes, so
// the caller can announce them.
std::vector<std::int64_t> release_own_leases_on_table(const RemoteSession& session, std::string_view table) {
  std::vector<std::int64_t> ids;
  session.host->with_leases([&](LeaseTable& leases) {
    leases.erase_if([&](const LeaseTable::Key& key, const Lease& lease) {
      if (key.first != table || lease.holder_id != session.user_id) return false;
      // Collected while the predicate answers, so the list names exactly the leases being removed.
      ids.push_back(key.second);
      return true;
    });
  });
  return ids;
}

BoundaryResult acquire_lease(RemoteSession& session, json given) {
  auto target = read_target(session, given);
  if (!target) return std::unexpected(std::move(target.error()));
  // A hold on a row that is not there would announce an edit of nothing to every client.
  if (auto there = commands::check_row_exists(*session.database, target->key.first, target->key.second); !there)
    return std::unexpected(std::move(there.error()));
  const auto now = session.now;
  enum class Outcome { taken, busy, over_limit };
  std::string busy_holder;
  // The look at the present holder, the count and the put share one callback. Split in two,
  // another user's acquire could slip in between and both would believe they hold the record.
  const Outcome outcome = session.host->with_leases([&](LeaseTable& leases) {
    const Lease* present = leases.find(target->key);
    if (present && present->holder_id != session.user_id && present->live_at(now)) {
      busy_holder = present->holder;
      return Outcome::busy;
    }
    // True for a lapsed lease of the user's own as well, if it is still in the table. The key
    // already has its entry, so taking it again is not measured against the limit.
    const bool renewing_own = present && present->holder_id == session.user_id;
    if (!renewing_own) {
      // Lapsed leases must not use up the limit, so they are pruned before the count that decides.
      // With 64 entries of which 3 have lapsed, 61 remain and the acquire succeeds; with 64 live
      // ones it is refused. Pruning may erase the lease `present` points to, so that pointer must
      // not be used after this line.
      if (leases.prune_due(now) || leases.held_by(session.user_id) >= kMaxLeasesPerUser) leases.prune_expired(now);
      if (leases.held_by(session.user_id) >= kMaxLeasesPerUser) return Outcome::over_limit;
    }
    leases.put(target->key, Lease{session.user_id, session.display_name, now + kLeaseTtl});
    return Outcome::taken;
  });
  if (outcome == Outcome::busy) return std::unexpected(commands::record_busy_error(busy_holder));
  if (outcome == Outcome::over_limit) return std::unexpected(lease_limit());
  news::publish(*session.host, Notice::record_busy(target->key.first, target->key.second, session.display_name));
  return ttl_reply();
}

// Extends only a live lease of the user's own. A lapsed one is reported as lost even when it is
// still in the table, unlike in acquire_lease, because someone else may have changed the record in
// the meantime.
BoundaryResult renew_lease(RemoteSession& session, json given) {
  auto target = read_target(session, given);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto now = session.now;
  std::optional<BoundaryError> refusal;
  session.host->with_leases([&](LeaseTable& leases) {
    Lease* present = leases.find(target->key);
    if (present && present->live_at(now)) {
      if (present->holder_id == session.user_id) {
        // Counted from now and not added to the old expiry: a lease taken at second 0 and renewed
        // at second 50 ends at second 110, not 120.
        present->expires = now + kLeaseTtl;
        return;
      }
      refusal = commands::record_busy_error(present->holder);
      return;
    }
    refusal = lease_lost();
  });
  if (refusal) return std::unexpected(std::move(*refusal));
  return ttl_reply();
}

BoundaryResult release_lease(RemoteSession& session, json given) {
  auto target = read_target(session, given);
  if (!target) return std::unexpected(std::move(target.error()));
  const bool released = session.host->with_leases([&](LeaseTable& leases) {
    const Lease* present = leases.find(target->key);
    // Erases only the user's own lease, live or lapsed. If there is none, or it is another user's,
    // nothing is erased or announced and the reply is still null, so releasing twice does no harm.
    return present && present->holder_id == session.user_id && leases.erase(target->key);
  });
  if (released)
    news::publish(*session.host, Notice::record_freed(target->key.first, target->key.second));
  return json(nullptr);
}

}  // namespace leases
}  // namespace velquorn::boundary
