/*
 * Keeps the wording of the giving documents, working on it through label slots that pair a pointer
 * into the record with its standard text. Loading and storing both go through
 * normalize_giving_labels, so what is printed and what is saved follow the same rules.
 */
#include "services/giving/giving_labels.h"

#include <vector>

#include "common/text.h"
#include "models/company/label_slots.h"
#include "models/json_io.h"
#include "services/company/document_label_service.h"

namespace velquorn::giving {

namespace dls = document_label_service;

GivingLabels default_giving_labels() {
  GivingLabels labels;
  for (const auto& slot : models::label_slots(labels)) *slot.value = std::string(slot.standard);
  return labels;
}

// Slot order matters: those before kGivingHeadingCount fall back to their standard text, while the
// later ones are sentences that may end up empty, which the PDF then leaves out.
GivingLabels normalize_giving_labels(GivingLabels labels) {
  const auto slots = models::label_slots(labels);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    std::string& value = *slots[i].value;
    value = i >= models::kGivingHeadingCount ? std::string(unicode::trim_white_space(value))
                                             : dls::normalize_label(value, slots[i].standard);
  }
  return labels;
}

Result<GivingLabels> load_giving_labels(db::Database& db) {
  auto stored = dls::load_document_labels(db, kGivingDocumentType);
  if (!stored) return fail(std::move(stored.error()));
  GivingLabels labels = default_giving_labels();
  if (*stored) {
    // Unreadable stored wording stands aside for the standard wording until the next save or
    // reset replaces the row; printing does not fail for it.
    if (auto value = dls::parse_stored_labels(**stored)) {
      // Read into a separate record, so a failed read cannot leave the standard wording half
      // overwritten.
      GivingLabels read;
      if (models::read_labels(*value, read)) labels = std::move(read);
    }
  }
  return normalize_giving_labels(std::move(labels));
}

Result<GivingLabels> store_giving_labels(db::Database& db, const GivingLabels& labels) {
  GivingLabels normal = normalize_giving_labels(labels);
  // Compact JSON with non-ASCII text kept as it is; `replace` substitutes U+FFFD for invalid
  // UTF-8, where the default handler would throw.
  const std::string text =
      json(normal).dump(-1, ' ', false, json::error_handler_t::replace);
  if (auto r = dls::store_document_labels(db, kGivingDocumentType, text); !r)
    return fail(r.error());
  return normal;
}

Result<GivingLabels> reset_giving_labels(db::Database& db) {
  if (auto r = dls::delete_document_labels(db, kGivingDocumentType); !r) return fail(r.error());
  return default_giving_labels();
}

}  // namespace velquorn::giving
