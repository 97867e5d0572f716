#include "models/ledger/journal_entry.h"

#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

void to_json(json& nlohmann_json_j, const JournalEntry& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(id, entry_number, entry_date, description, source_type, source_id, is_posted,
              is_adjusting, is_closing, posted_at, posted_by, lines, created_at, updated_at,
              row_version)
}

Status read_input(const json& j, JournalEntry& e) {
  return FieldReader(j)
      .optional("id", e.id)
      .required("entry_number", e.entry_number)
      .required("entry_date", e.entry_date)
      .optional("description", e.description)
      .optional("source_type", e.source_type)
      .optional("source_id", e.source_id)
      .defaulted("is_posted", e.is_posted, false)
      .defaulted("is_adjusting", e.is_adjusting, false)
      .defaulted("is_closing", e.is_closing, false)
      .optional("posted_at", e.posted_at)
      .optional("posted_by", e.posted_by)
      .defaulted("lines", e.lines, std::vector<JournalEntryLine>{})
      .optional("created_at", e.created_at)
      .optional("updated_at", e.updated_at)
      .status();
}

VQ_JSON_FROM_INPUT(JournalEntry)

VQ_RECORD_DEFINE(JournalEntryFilter)

}  // namespace velquorn::models
