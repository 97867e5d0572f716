#pragma once
// The definition of `label_slots`, for the .cpp of each wording record.
#include <string_view>
#include <vector>

#include "models/company/document_labels.h"
#include "models/record_io.h"

namespace velquorn::models {

template <class T>
std::vector<LabelSlot> label_slots(T& labels) {
  std::vector<LabelSlot> slots;
  record::each_field<T>([&](const auto& f) {
    slots.push_back({f.key, &(labels.*(f.member)), std::string_view(f.fallback)});
  });
  return slots;
}

}  // namespace velquorn::models
