#pragma once
// The definitions of `label_slots` and `read_labels`, for the .cpp of each wording record.
#include <string_view>
#include <utility>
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

template <class T>
Status read_labels(const json& value, T& out) {
  T labels;
  if (auto r = value.is_object() ? record::read(value, labels)
                                 : read_label_list(value, label_slots(labels));
      !r)
    return r;
  out = std::move(labels);
  return {};
}

}  // namespace velquorn::models
