#pragma once
// The backup records: a backup file as a folder listing shows it, the reply of a backup made, the
// schedule, the health check and the rebuild's report, a staged restore, and a table's row count.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

// One backup file as a folder listing shows it.
struct BackupInfo {
  std::string path;
  std::uint64_t size_bytes = 0;
  std::string created_at;  // last written, RFC 3339 in UTC; empty when unknown
  friend bool operator==(const BackupInfo&, const BackupInfo&) = default;
};
VQ_RECORD(BackupInfo, no_rows, VQ_REQ(path), VQ_REQ(size_bytes), VQ_REQ(created_at));

// The reply of every backup that is made.
struct BackupRunResult {
  std::string path;
  std::uint64_t size_bytes = 0;
  bool integrity_ok = false;
  std::string timestamp;  // when the backup was finished, RFC 3339 in UTC
};
VQ_REPLY(BackupRunResult, no_rows,
         VQ_OUT(path), VQ_OUT(size_bytes), VQ_OUT(integrity_ok), VQ_OUT(timestamp));

inline constexpr std::array<std::string_view, 2> kBackupFrequencyWords = {"daily", "weekly"};

struct BackupSchedule {
  bool enabled = false;
  std::optional<std::string> folder;
  std::string frequency = "daily";
  std::int64_t keep_count = 14;
  std::optional<std::string> last_backup_at;
  std::optional<std::string> last_backup_path;
  std::optional<std::string> last_error;
  std::optional<std::string> effective_folder;
  std::optional<std::string> next_due_at;
  std::vector<BackupInfo> backups;
};
// enabled, frequency and keep_count are required; folder may be absent. The computed fields are
// read only for their types: saving keeps none of them. The frequency is taken as any text, and
// saving refuses one that is not daily or weekly. `backups`, when given and not null, must be a
// list of backup files (read_input's own check, refused in its own words). The stored schedule is
// read by position, without the computed fields; any flag but 0 is enabled.
VQ_RECORD(BackupSchedule, by_position,
          VQ_REQ(enabled).nonzero(), VQ_OPT(folder), VQ_REQ(frequency).one_of(kBackupFrequencyWords),
          VQ_REQ(keep_count), VQ_OPT(last_backup_at), VQ_OPT(last_backup_path), VQ_OPT(last_error),
          VQ_OPT(effective_folder).no_row(), VQ_OPT(next_due_at).no_row(), VQ_OUT(backups));

inline constexpr std::array<std::string_view, 2> kHealthCheckDepthWords = {"quick", "full"};

struct HealthReport {
  bool ok = true;
  std::vector<std::string> messages;
  bool repairable_by_reindex = false;
  std::string depth;
};
VQ_REPLY(HealthReport, no_rows,
         VQ_OUT(ok), VQ_OUT(messages), VQ_OUT(repairable_by_reindex),
         VQ_OUT(depth).one_of(kHealthCheckDepthWords));

struct DamagedTable {
  std::string table;
  std::int64_t rows_copied = 0;
  std::vector<std::string> damaged_ranges;
};
VQ_REPLY(DamagedTable, no_rows, VQ_OUT(table), VQ_OUT(rows_copied), VQ_OUT(damaged_ranges));

struct RebuildReport {
  std::string path;
  std::int64_t tables_copied = 0;
  std::int64_t rows_copied = 0;
  std::vector<DamagedTable> damaged;
  bool integrity_ok = false;
  std::vector<std::string> integrity_messages;
};
VQ_REPLY(RebuildReport, no_rows,
         VQ_OUT(path), VQ_OUT(tables_copied), VQ_OUT(rows_copied), VQ_OUT(damaged),
         VQ_OUT(integrity_ok), VQ_OUT(integrity_messages));

// A restore waiting for the next start: the staged file, and the name the current database file
// will be kept under once the staged one takes its place.
struct StagedRestore {
  std::string staged_path;
  std::string kept_as;
};
VQ_REPLY(StagedRestore, no_rows, VQ_OUT(staged_path), VQ_OUT(kept_as));

// A table name with its number of rows.
struct TableRowCount {
  std::string name;
  std::int64_t row_count = 0;
  friend bool operator==(const TableRowCount&, const TableRowCount&) = default;
};
VQ_REPLY(TableRowCount, no_rows, VQ_OUT(name), VQ_OUT(row_count));

}  // namespace velquorn::models
