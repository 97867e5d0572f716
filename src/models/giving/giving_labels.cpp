#include "models/giving/giving_labels.h"

#include "models/company/label_slots.h"
#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE_OWN_READER(GivingLabels)

Status read_input(const json& value, GivingLabels& out) {
  GivingLabels labels;
  if (auto r = read_label_slots(value, label_slots(labels)); !r) return r;
  out = std::move(labels);
  return {};
}

}  // namespace velquorn::models
