#pragma once
// The host page's list of the machines paired with the host (rename, revoke) and its access log.
// Their refusals are plain sentences: a database failure is shown without a kind's prefix.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "services/hosting/paired_device_service.h"

namespace velquorn {

void register_paired_device_commands(app::CommandTable& table);

namespace paired_device_commands {

Result<std::vector<paired_device_service::PairedDevice>> list_paired_devices(db::Database& db);
Status revoke_device(db::Database& db, std::int64_t id);
Status rename_device(db::Database& db, std::int64_t id, std::string name);
Result<std::vector<paired_device_service::AccessLogEntry>> list_access_log(db::Database& db,
                                                                          std::optional<std::int64_t> limit);

}  // namespace paired_device_commands
}  // namespace velquorn
