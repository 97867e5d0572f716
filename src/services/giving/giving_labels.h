#pragma once
// The six texts an organisation may reword on its giving documents (the statement of giving and
// the receipt of giving), kept as one JSON row of `document_labels` under "giving". No row means
// the standard wording.
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::giving {

inline constexpr std::string_view kGivingDocumentType = "giving";

// The two headings and the donor word are never empty once normalised; the three sentences may
// be, and an empty one is not printed. No text begins or ends with white space.
struct GivingLabels {
  std::string statement_title;
  std::string receipt_title;
  std::string donor;
  std::string intro;
  std::string acknowledgment;
  std::string closing;

  friend bool operator==(const GivingLabels&, const GivingLabels&) = default;
};

GivingLabels default_giving_labels();
// Headings and the donor word trimmed or their standard text; the sentences only trimmed.
GivingLabels normalize_giving_labels(GivingLabels labels);

// The six keys in field order.
void to_json(json& j, const GivingLabels& labels);
// An object (absent keys take their standard text, unknown keys are ignored, values must be
// strings) or an array of at most six strings in field order. Not normalised.
Status read_input(const json& value, GivingLabels& out);
void from_json(const json& value, GivingLabels& out);

// The wording to print: the stored row, or the standard wording when there is none or its text
// cannot be read (silently); always normalised. Fails only when the read fails.
Result<GivingLabels> load_giving_labels(db::Database& db);
// Normalises, stores the whole record (creating or replacing the row) and answers what was stored.
Result<GivingLabels> store_giving_labels(db::Database& db, const GivingLabels& labels);
// Removes the row and answers the standard wording.
Result<GivingLabels> reset_giving_labels(db::Database& db);

}  // namespace velquorn::giving
