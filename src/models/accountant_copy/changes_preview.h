#pragma once
// What a changes file would bring in, entry by entry and line by line, before it is imported.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/accountant_copy/accountant_file.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct PreviewLine {
  std::string account;  // the file's "{number} {name}"
  std::optional<std::string> matched_account;
  std::optional<std::string> description;
  double debit = 0;
  double credit = 0;
  std::optional<std::string> class_name;
  std::optional<std::string> location_name;
  std::optional<std::string> note;
  // Kept for the posting; not shown.
  std::optional<std::int64_t> account_id;
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
};
// The page sees the line without the ids kept for the posting.
VQ_REPLY(PreviewLine, no_rows,
         VQ_OUT(account), VQ_OUT(matched_account), VQ_OUT(description), VQ_OUT(debit),
         VQ_OUT(credit), VQ_OUT(class_name), VQ_OUT(location_name), VQ_OUT(note));

struct PreviewEntry {
  std::string entry_number;
  Date entry_date;
  std::optional<std::string> description;
  bool is_adjusting = false;
  double total = 0;
  bool already_imported = false;
  std::vector<PreviewLine> lines;
  std::vector<std::string> problems;
};
VQ_REPLY(PreviewEntry, no_rows,
         VQ_OUT(entry_number), VQ_OUT(entry_date), VQ_OUT(description), VQ_OUT(is_adjusting),
         VQ_OUT(total), VQ_OUT(already_imported), VQ_OUT(lines), VQ_OUT(problems));

struct ChangesPreview {
  ChangesManifest manifest;
  std::vector<PreviewEntry> entries;
  std::vector<std::string> problems;
  std::uint64_t new_count = 0;
  bool can_import = false;
};
VQ_REPLY(ChangesPreview, no_rows,
         VQ_OUT(manifest), VQ_OUT(entries), VQ_OUT(problems), VQ_OUT(new_count),
         VQ_OUT(can_import));

}  // namespace velquorn::models
