#pragma once
// A command's answer already written as JSON text. A long list is written item by item into it
// rather than built as one JSON tree and then dumped, which would hold the list three times over
// (the records, the tree, the text).
#include <string>
#include <vector>

#include "common/json.h"

namespace velquorn {

struct JsonText {
  std::string text;
};

template <class T>
JsonText json_array_text(const std::vector<T>& items) {
  JsonText out;
  out.text = "[";
  for (const auto& item : items) {
    if (out.text.size() > 1) out.text += ',';
    out.text += json(item).dump(-1, ' ', false, json::error_handler_t::replace);
  }
  out.text += ']';
  return out;
}

}  // namespace velquorn
