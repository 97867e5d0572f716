/*
 * Reads the invoice wording: read_input hands the value to read_labels, which sends an object to
 * the declared-field reader and anything else to read_label_list.
 */
#include "models/company/document_labels.h"

#include <fmt/format.h>

#include "models/company/label_slots.h"
#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

Status read_label_list(const json& value, std::span<const LabelSlot> slots) {
  if (!value.is_array())
    return input_error(json_words::expected_found("an object of labels", value));
  // Standard texts go in first, so a list of two leaves the other twelve invoice slots at their
  // defaults.
  for (const auto& slot : slots) *slot.value = std::string(slot.standard);
  // Keeps slots[i] within range in the loop below.
  if (value.size() > slots.size())
    return input_error(
        fmt::format("invalid length {}, expected at most {} labels", value.size(), slots.size()));
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (auto r = read_input(value[i], *slots[i].value); !r)
      return input_error(fmt::format("element {}: {}", i, r.error().message));
  }
  return {};
}

VQ_RECORD_DEFINE_OWN_READER(InvoiceLabels)

Status read_input(const json& value, InvoiceLabels& out) { return read_labels(value, out); }

VQ_RECORD_DEFINE(InvoiceLabelsArgs)

}  // namespace velquorn::models
