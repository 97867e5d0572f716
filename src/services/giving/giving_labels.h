#pragma once
// The six texts an organisation may reword on its giving documents (the statement of giving and
// the receipt of giving), kept as one JSON row of `document_labels` under "giving". No row means
// the standard wording.
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "models/giving/giving_labels.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::giving {

using models::GivingLabels;

inline constexpr std::string_view kGivingDocumentType = "giving";

GivingLabels default_giving_labels();
// Headings and the donor word trimmed or their standard text; the sentences only trimmed.
GivingLabels normalize_giving_labels(GivingLabels labels);

// The wording to print: the stored row, or the standard wording when there is none or its text
// cannot be read (silently); always normalised. Fails only when the read fails.
Result<GivingLabels> load_giving_labels(db::Database& db);
// Normalises, stores the whole record (creating or replacing the row) and answers what was stored.
Result<GivingLabels> store_giving_labels(db::Database& db, const GivingLabels& labels);
// Removes the row and answers the standard wording.
Result<GivingLabels> reset_giving_labels(db::Database& db);

}  // namespace velquorn::giving
