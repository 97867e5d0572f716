#pragma once
// The printer alignment of check printing: how far every check page is shifted and whether the
// face's printed labels are drawn (stock without them pre-printed).
#include "common/error.h"
#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct CheckAlignment {
  double offset_right = 0;  // inches; positive moves printing right
  double offset_down = 0;   // inches; positive moves printing down
  bool print_labels = false;
};
// Both offsets are required; print_labels may be left out (false).
VQ_RECORD(CheckAlignment, no_rows,
          VQ_REQ(offset_right), VQ_REQ(offset_down), VQ_DEF(print_labels, false));
}  // namespace velquorn::models
