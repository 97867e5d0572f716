#pragma once
// A journal entry with its lines: the posting input, the row of `journal_entries` and the reply
// record of the journal entry commands.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/ledger/recurring_templates.h"  // JournalEntryLine
#include "models/record_fields.h"

namespace velquorn::models {

struct JournalEntry {
  std::optional<std::int64_t> id;
  std::string entry_number;
  Date entry_date;  // "YYYY-MM-DD"
  std::optional<std::string> description;
  std::optional<std::string> source_type;  // what kind of document made the entry
  std::optional<std::int64_t> source_id;
  // The party the entry concerns, written with the entry (registers, payments, credits); kept out
  // of the entry's JSON, which the page and the host read without them.
  std::optional<std::int64_t> customer_id;
  std::optional<std::int64_t> vendor_id;
  bool is_posted = false;
  bool is_adjusting = false;
  bool is_closing = false;
  std::optional<std::string> posted_at;
  std::optional<std::string> posted_by;
  std::vector<JournalEntryLine> lines;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::int64_t row_version = 0;
};

// entry_number and entry_date are required; the flags default to false and lines to an empty
// list; every other field may be left out. Its row is the table's, the flags true for any value
// but 0; the party is read leniently (a query may leave it out) and the lines are read apart.
VQ_RECORD(JournalEntry, table("journal_entries"),
          VQ_OPT(id), VQ_REQ(entry_number), VQ_REQ(entry_date), VQ_OPT(description),
          VQ_OPT(source_type), VQ_OPT(source_id), VQ_OUT(customer_id).row_only().lenient(std::nullopt),
          VQ_OUT(vendor_id).row_only().lenient(std::nullopt), VQ_DEF(is_posted, false).nonzero(),
          VQ_DEF(is_adjusting, false).nonzero(), VQ_DEF(is_closing, false).nonzero(),
          VQ_OPT(posted_at), VQ_OPT(posted_by), VQ_DEF(lines, empty), VQ_OPT(created_at),
          VQ_OPT(updated_at), VQ_OUT(row_version), skip_column("created_by"),
          skip_column("updated_by"), skip_column("external_ref"), skip_column("reverses_entry_id"),
          skip_column("recurring_entry_id"));

struct JournalEntryFilter {
  std::optional<std::string> date_from{};
  std::optional<std::string> date_to{};
  std::optional<bool> is_posted{};
  std::optional<std::string> source_type{};  // accepted; the list does not filter by it
  std::optional<std::int32_t> page{};
  std::optional<std::int32_t> per_page{};
};
// Every key is written: a filter is a record, and null in its place is refused.
VQ_RECORD(JournalEntryFilter, no_rows,
          VQ_OPT(date_from), VQ_OPT(date_to), VQ_OPT(is_posted), VQ_OPT(source_type), VQ_OPT(page),
          VQ_OPT(per_page));

}  // namespace velquorn::models
