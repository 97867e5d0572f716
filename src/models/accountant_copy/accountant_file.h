#pragma once
// The accountant's copy and changes files as they are written: the plain manifests and the
// entries a changes file carries. Their readers are the file format's own (services/accountant_copy).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

inline constexpr std::uint32_t kCopyFormatVersion = 1;
inline constexpr std::uint32_t kChangesFormatVersion = 1;

// What the plain header of a copy says about it.
struct Manifest {
  std::uint32_t format = kCopyFormatVersion;
  std::string company_name;
  std::string exported_at;  // local "%Y-%m-%d %H:%M"
  std::int64_t schema_version = 0;
  std::string app_version;
};
VQ_REPLY(Manifest, no_rows,
         VQ_OUT(format), VQ_OUT(company_name), VQ_OUT(exported_at), VQ_OUT(schema_version),
         VQ_OUT(app_version));

// One line of an entry; accounts, classes and locations travel by number, name and role, never by
// row id, since the business's rows have other ids.
struct SentLine {
  std::string account_number;
  std::string account_name;
  std::optional<std::string> system_role;
  std::optional<std::string> description;
  double debit = 0;
  double credit = 0;
  std::optional<std::string> class_name;
  std::optional<std::string> location_name;
};
VQ_REPLY(SentLine, no_rows,
         VQ_OUT(account_number), VQ_OUT(account_name), VQ_OUT(system_role), VQ_OUT(description),
         VQ_OUT(debit), VQ_OUT(credit), VQ_OUT(class_name), VQ_OUT(location_name));

struct SentEntry {
  std::optional<std::int64_t> id;  // the entry's row in the copy
  std::string entry_number;
  Date entry_date;
  std::optional<std::string> description;
  bool is_adjusting = false;
  std::vector<SentLine> lines;
};
VQ_REPLY(SentEntry, no_rows,
         VQ_OUT(id), VQ_OUT(entry_number), VQ_OUT(entry_date), VQ_OUT(description),
         VQ_OUT(is_adjusting), VQ_OUT(lines));

struct ChangesManifest {
  std::uint32_t format = kChangesFormatVersion;
  std::string company_name;
  std::string copy_exported_at;
  std::string sent_at;
  std::uint64_t entry_count = 0;
  std::string app_version;
};
VQ_REPLY(ChangesManifest, no_rows,
         VQ_OUT(format), VQ_OUT(company_name), VQ_OUT(copy_exported_at), VQ_OUT(sent_at),
         VQ_OUT(entry_count), VQ_OUT(app_version));

struct ChangesPayload {
  std::string copy_id;
  std::vector<SentEntry> entries;
};
VQ_REPLY(ChangesPayload, no_rows,
         VQ_OUT(copy_id), VQ_OUT(entries));

}  // namespace velquorn::models
