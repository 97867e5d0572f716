#include "models/backup/backup.h"

#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(BackupInfo)
VQ_REPLY_DEFINE(BackupRunResult);
VQ_REPLY_DEFINE(DamagedTable);
VQ_REPLY_DEFINE(RebuildReport);
VQ_REPLY_DEFINE(StagedRestore);
VQ_REPLY_DEFINE(TableRowCount);

void to_json(json& nlohmann_json_j, const BackupSchedule& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(enabled, folder, frequency, keep_count, last_backup_at, last_backup_path, last_error,
              effective_folder, next_due_at, backups)
}

Status read_input(const json& j, BackupSchedule& s) {
  std::optional<std::string> ignored;
  if (auto read = FieldReader(j)
                      .required("enabled", s.enabled)
                      .optional("folder", s.folder)
                      .required("frequency", s.frequency)
                      .required("keep_count", s.keep_count)
                      .optional("last_backup_at", ignored)
                      .optional("last_backup_path", ignored)
                      .optional("last_error", ignored)
                      .optional("effective_folder", ignored)
                      .optional("next_due_at", ignored)
                      .status();
      !read)
    return read;
  if (const auto b = j.find("backups"); b != j.end() && !b->is_null()) {
    std::vector<BackupInfo> files;
    if (!read_input(*b, files)) return input_error("`backups` must be a list of backup files");
  }
  return {};
}
VQ_JSON_FROM_INPUT(BackupSchedule)

void to_json(json& nlohmann_json_j, const HealthReport& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(ok, messages, repairable_by_reindex, depth)
}

}  // namespace velquorn::models
