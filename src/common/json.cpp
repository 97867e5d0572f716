#include "common/json.h"

#include <set>
#include <string>
#include <vector>

namespace velquorn {

StrictJson parse_json_without_repeated_keys(std::string_view text) {
  StrictJson out;
  std::vector<std::set<std::string>> open_objects;
  json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: open_objects.emplace_back(); break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case json::parse_event_t::key:
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second)
          out.repeated_key = true;
        break;
      default: break;
    }
    return true;
  };
  try {
    json value = json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
    if (!value.is_discarded() && !out.repeated_key) out.value = std::move(value);
  } catch (const std::exception&) {
    out.value.reset();
  }
  return out;
}

}  // namespace velquorn
