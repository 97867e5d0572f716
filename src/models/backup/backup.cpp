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
VQ_REPLY_DEFINE(HealthReport);

VQ_RECORD_DEFINE_OWN_READER(BackupSchedule);
Status read_input(const json& j, BackupSchedule& s) {
  if (auto read = record::read(j, s); !read) return read;
  // The files are the folder's, listed afresh on every load; what the page sends back of them
  // is only checked to be files.
  if (const auto b = j.find("backups"); b != j.end() && !b->is_null()) {
    std::vector<BackupInfo> files;
    if (!read_input(*b, files)) return input_error("`backups` must be a list of backup files");
  }
  return {};
}

}  // namespace velquorn::models
