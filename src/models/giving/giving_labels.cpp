#include "models/giving/giving_labels.h"

#include "models/company/label_slots.h"
#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE_OWN_READER(GivingLabels)

Status read_input(const json& value, GivingLabels& out) { return read_labels(value, out); }

}  // namespace velquorn::models
