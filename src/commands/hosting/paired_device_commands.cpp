#include "commands/hosting/paired_device_commands.h"

#include <utility>

#include "app/command_table.h"
#include "commands/registering.h"
#include "db/database.h"

namespace velquorn {

namespace paired_device_commands {

namespace pds = paired_device_service;

namespace {

// The hosting screen shows a database failure as its sentence alone, like its own refusals.
AppError plain(AppError e) {
  if (e.kind == ErrorKind::Database) e.kind = ErrorKind::Other;
  return e;
}

template <class T>
Result<T> plainly(Result<T> r) {
  if (!r) return fail(plain(std::move(r.error())));
  return r;
}

}  // namespace

Result<std::vector<pds::PairedDevice>> list_paired_devices(db::Database& db) {
  return plainly(pds::list_paired_devices(db));
}

Status revoke_device(db::Database& db, std::int64_t id) { return plainly(pds::revoke_device(db, id)); }

Status rename_device(db::Database& db, std::int64_t id, std::string name) {
  return plainly(pds::rename_device(db, id, name));
}

Result<std::vector<pds::AccessLogEntry>> list_access_log(db::Database& db, std::optional<std::int64_t> limit) {
  return plainly(pds::list_access_log(db, limit));
}

}  // namespace paired_device_commands

void register_paired_device_commands(app::CommandTable& table) {
  using namespace registering;
  namespace pc = paired_device_commands;
  const auto db = state<db::Database>("db");
  // The host's own records of its door, in no area of the books.
  const app::Contract reads{Area::none, Effect::read};
  const app::Contract writes{Area::none, Effect::write};
  table.add("list_paired_devices", reads.here(), CommandKind::Sync, &pc::list_paired_devices, db);
  table.add("revoke_device",
            writes.here(),
            CommandKind::Sync, &pc::revoke_device, db, arg<std::int64_t>("id"));
  table.add("rename_device",
            writes.here(),
            CommandKind::Sync, &pc::rename_device, db, arg<std::int64_t>("id"),
            arg<LongText>("name"));  // trimmed and cut to a name's length by the service, never refused
  table.add("list_access_log",
            reads.unrouted(),
            CommandKind::Sync, &pc::list_access_log, db, opt<std::int64_t>("limit"));
}

}  // namespace velquorn
