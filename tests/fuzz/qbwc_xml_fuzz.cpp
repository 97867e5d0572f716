// The element tree under every Web Connector reader: whatever the text, reading it ends in a tree
// or one message, never deeper than the cap, and every lookup over the tree answers.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "services/web_connector/qbwc_xml.h"

namespace qb = velquorn::qbwc;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto tree = qb::parse_xml_tree(text, &error);
  if (!tree) {
    if (error.empty()) std::abort();
    return 0;
  }
  // Walk every element without recursion, asking each the lookups the readers ask.
  std::vector<std::pair<const qb::XmlNode*, std::size_t>> stack{{&*tree, 1}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    if (depth > qb::kQbwcXmlMostDepth || node->name.find(':') != std::string::npos) std::abort();
    const auto found = qb::find_descendant(*node, node->name);
    if (found && found == node) std::abort();  // the element itself is never a candidate
    for (const auto& [name, value] : node->attributes)
      if (!qb::attribute_value(*node, name)) std::abort();
    for (const auto& child : node->children) {
      if (!qb::find_child(*node, child.name)) std::abort();
      const auto text_of = qb::child_text(*node, {child.name});
      if (text_of && text_of->empty()) std::abort();
      (void)qb::child_number(*node, child.name);
      stack.push_back({&child, depth + 1});
    }
    qb::XmlFragment out;
    out.top().text(node->name, node->text);
    if (node->text.empty() != out.empty()) std::abort();
  }
  return 0;
}
