#pragma once
// The six texts an organisation may reword on its giving documents (the statement of giving and
// the receipt of giving).
#include <cstddef>
#include <string>

#include "common/json.h"
#include "models/company/document_labels.h"
#include "models/record_fields.h"

namespace velquorn::models {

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
// The JSON form is the six keys in field order, or an array of at most six strings in field
// order, so the reader is the wording's own. A label left out of sent wording reads as empty
// (`read_input`); one missing from the stored wording takes the standard text below
// (`read_labels`). Not normalised.
VQ_RECORD(GivingLabels, no_rows,
          VQ_DEF(statement_title, "STATEMENT OF GIVING"), VQ_DEF(receipt_title, "RECEIPT OF GIVING"),
          VQ_DEF(donor, "Donor"),
          VQ_DEF(intro,
                 "Thank you for your support. This is a record of the contributions we received "
                 "from you during the period shown."),
          VQ_DEF(acknowledgment,
                 "No goods or services were provided in exchange for these contributions."),
          VQ_DEF(closing, "With gratitude,"));
// The headings and the donor word: the fields before the three sentences.
inline constexpr std::size_t kGivingHeadingCount = 3;

}  // namespace velquorn::models
