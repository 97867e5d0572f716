/*
 * Removes one record and announces the rows it pointed at, driven by a RemovalWithLookup that
 * supplies the argument schema, the lookup SQL and the service call. The ids have to be collected
 * before `remove` runs, because the rows that hold them may be gone afterwards.
 */
#include "boundary/commands/removal_with_lookup.h"

#include <utility>

#include "boundary/runner.h"
#include "db/all_rows.h"
#include "db/database.h"

namespace velquorn::boundary::commands {

BoundaryResult run_removal_with_lookup(const RemovalWithLookup& removal, RemoteSession& session, const json& given) {
  auto read = args::read(*removal.schema, given);
  if (!read) return std::unexpected(invalid_args(std::move(read.error())));
  const std::int64_t id = (*read)[std::string(removal.id_member)].get<std::int64_t>();

  RemoteWrite write(session);
  if (auto r = write.begin(); !r) return std::unexpected(std::move(r.error()));
  auto found = [&] {
    auto c = write.database().lock();
    // An empty answer is not an error: the removal still runs, and no notice is announced.
    return db::query_all(c, removal.lookup_sql, [](const db::Statement& st) { return st.get_int64(0); }, id);
  }();
  if (!found) return std::unexpected(service_error(found.error()));
  if (auto r = removal.remove(write.database(), id); !r) return std::unexpected(service_error(r.error()));
  for (const std::int64_t row : *found) write.announce(removal.notice_table, row);
  if (auto r = write.commit(); !r) return std::unexpected(std::move(r.error()));
  return json(nullptr);
}

}  // namespace velquorn::boundary::commands
