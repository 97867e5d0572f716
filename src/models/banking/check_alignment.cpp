#include "models/banking/check_alignment.h"

#include "models/json_io.h"

namespace velquorn::models {

void to_json(json& nlohmann_json_j, const CheckAlignment& nlohmann_json_t) {
  nlohmann_json_j = json::object();
  VQ_JSON_PUT(offset_right, offset_down, print_labels)
}

Status read_input(const json& j, CheckAlignment& a) {
  return FieldReader(j)
      .required("offset_right", a.offset_right)
      .required("offset_down", a.offset_down)
      .defaulted("print_labels", a.print_labels, false)
      .status();
}

VQ_JSON_FROM_INPUT(CheckAlignment)

}  // namespace velquorn::models
