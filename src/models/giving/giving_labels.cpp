#include "models/giving/giving_labels.h"

#include <string>

#include "models/company/label_slots.h"
#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE_OWN_READER(GivingLabels)

// Sent wording is taken as sent: a label left out is an empty one, so saving `{}` keeps the
// standard headings (normalising puts them back) and prints none of the three sentences. Only
// the stored wording takes the standard text for a missing key (`read_labels`).
Status read_input(const json& value, GivingLabels& out) {
  GivingLabels labels;
  auto slots = label_slots(labels);
  if (value.is_array()) {
    for (auto& slot : slots) slot.standard = {};
    if (auto r = read_label_list(value, slots); !r) return r;
    out = std::move(labels);
    return {};
  }
  if (!value.is_object()) return read_labels(value, out);
  json given = value;
  for (const auto& slot : slots)
    if (const std::string key(slot.key); !given.contains(key)) given[key] = "";
  return read_labels(given, out);
}

}  // namespace velquorn::models
