#pragma once
// The printer alignment of check printing: how far every check page is shifted and whether the
// face's printed labels are drawn (stock without them pre-printed).
#include "common/error.h"
#include "common/json.h"

namespace velquorn::models {

struct CheckAlignment {
  double offset_right = 0;  // inches; positive moves printing right
  double offset_down = 0;   // inches; positive moves printing down
  bool print_labels = false;
};
void to_json(json& j, const CheckAlignment& a);
// Both offsets are required; print_labels may be left out (false).
Status read_input(const json& j, CheckAlignment& out);
void from_json(const json& j, CheckAlignment& out);

}  // namespace velquorn::models
