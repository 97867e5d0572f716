#pragma once
// The one small element tree every Web Connector reader goes through (qbXML requests, SOAP
// answers, .qwc files), the element tree every qbXML answer and SOAP envelope is written as, and
// the per-request outcome the qbXML handlers return.
//
// The tree is built by the project's XML parser with entity expansion limited to the predefined
// and numeric character references: a document type declaration is skipped and the entities it
// declares are never expanded, so a hostile document cannot grow itself. Documents above
// kQbwcXmlMostBytes and trees deeper than kQbwcXmlMostDepth are refused, which keeps both memory
// and every walk of the tree (its destructor included) bounded.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

namespace velquorn::qbwc {

inline constexpr std::size_t kQbwcXmlMostBytes = 32u * 1024u * 1024u;
inline constexpr std::size_t kQbwcXmlMostDepth = 256;  // the top element is level 1

// An element of a parsed tree. Its names, texts, attributes and children are views into the
// storage of the XmlTree it belongs to: valid while that tree lives, and as cheap to copy as the
// views themselves.
using XmlAttribute = std::pair<std::string_view, std::string_view>;
struct XmlNode {
  std::string_view name;  // the local name: after the last ":", UTF-8 repaired
  std::span<const XmlAttribute> attributes;  // as in the start tag
  std::span<const XmlNode> children;
  std::string_view text;  // the element's own text pieces, trimmed and joined
};

// A tree's top element together with the storage of the whole tree. The elements, attributes,
// names and texts sit in blocks of a fixed size (each element's children side by side), so a
// tree costs one allocation per block instead of several per element, none of them so large that
// the allocator maps it afresh, and dropping the tree frees the blocks at once. It moves but does
// not copy: moving leaves the blocks, and so every view, where they are.
class XmlTree : public XmlNode {
 public:
  XmlTree() = default;
  // An owning copy of `element` and everything under it, for a part that must outlive its tree.
  explicit XmlTree(const XmlNode& element);
  XmlTree(XmlTree&&) noexcept = default;
  XmlTree& operator=(XmlTree&&) noexcept = default;
  XmlTree(const XmlTree&) = delete;
  XmlTree& operator=(const XmlTree&) = delete;

 private:
  friend class TreeStorage;
  std::vector<std::unique_ptr<XmlNode[]>> node_blocks_;
  std::vector<std::unique_ptr<XmlAttribute[]>> attribute_blocks_;
  std::vector<std::unique_ptr<char[]>> text_blocks_;
};

// The document's first top-level element, or one of the reader's messages.
std::optional<XmlTree> parse_xml_tree(std::string_view text, std::string* error);

// Lookups; names compare ignoring ASCII letter case.
const XmlNode* find_descendant(const XmlNode& element, std::string_view name);
const XmlNode* find_child(const XmlNode& element, std::string_view name);
std::optional<std::string> attribute_value(const XmlNode& element, std::string_view name);
// Follows the path child by child; the last element's text trimmed, none when blank.
std::optional<std::string> child_text(const XmlNode& element,
                                      std::initializer_list<std::string_view> path);
std::optional<double> child_number(const XmlNode& element, std::string_view name);
// The refusal of the first text in or under `element` longer than common/text_limits allows
// ("The Name ... is longer than 100 characters."): an element whose name ends in "Name" holds a
// name, any other a text. None when every text keeps within its limit.
std::optional<std::string> overlong_text(const XmlNode& element);

// --- Answers --------------------------------------------------------------------------------------
// Answers are built as a pugixml element tree and printed once. The printer writes every element
// with its open and close tag (an empty one too) and the five characters that could end a text or
// an attribute value as references, which is how the connected programs have always received
// them; pugixml's own printer would leave quotes and apostrophes bare.

// An element of an answer being built: a handle into the tree that holds it, as cheap to copy as
// a pointer and valid while that tree lives. Children stay in the order they are added.
class XmlOut {
 public:
  explicit XmlOut(pugi::xml_node node) : node_(node) {}
  // A new last child.
  XmlOut element(std::string_view name);
  void attribute(std::string_view name, std::string_view value);
  // The element's own text; nothing for an empty one.
  void own_text(std::string_view text);
  // <name>text</name>; nothing at all for an empty or absent text: an element is never written
  // empty.
  void text(std::string_view name, std::string_view text);
  void text(std::string_view name, const std::optional<std::string>& text);
  void text(std::string_view name, const char* text) { this->text(name, std::string_view(text)); }
  void text(std::string_view name, const std::string& text) {
    this->text(name, std::string_view(text));
  }
  // Two decimals, no thousands separator.
  void amount(std::string_view name, double amount);
  // Written only when a street line or the city is present.
  void address(std::string_view name, const std::optional<std::string>& line1,
               const std::optional<std::string>& line2, const std::optional<std::string>& city,
               const std::optional<std::string>& state,
               const std::optional<std::string>& postal_code);
  pugi::xml_node node() const { return node_; }

 private:
  pugi::xml_node node_;
};

// Elements written before the answer around them is known (the Ret elements of one request). It
// moves but does not copy; the tree is made when the first element is added.
class XmlFragment {
 public:
  XmlFragment();
  ~XmlFragment();
  XmlFragment(XmlFragment&&) noexcept;
  XmlFragment& operator=(XmlFragment&&) noexcept;
  // Where its top-level elements are added.
  XmlOut top();
  bool empty() const;
  // A copy of each top-level element, in order, as the last children of `parent`.
  void copy_into(XmlOut parent) const;
  // The elements as the answer shows them.
  std::string text() const;

 private:
  std::unique_ptr<pugi::xml_document> tree_;
};

// The text of a node and everything under it; a document prints its children in order.
std::string print_xml(pugi::xml_node node);

// What a change request did, for the run's outcome list.
struct ChangeNote {
  std::string kind;  // "customer", "invoice", ...
  std::int64_t id = 0;
  std::string label;
};

struct RequestOutcome {
  std::int32_t status_code = 0;
  std::string severity;  // "Info", "Warn" or "Error"
  std::string message;
  XmlFragment body;  // the Ret elements
  std::optional<ChangeNote> change;
};

RequestOutcome status_ok(XmlFragment body);
RequestOutcome status_result(std::int32_t code, std::string severity, std::string message);
// Ret elements found: status OK with them; none: 500 when the request named its objects
// ("explicit"), else 1.
RequestOutcome query_result_status(XmlFragment rets, bool explicit_names);
RequestOutcome change_result(std::string kind, std::int64_t id, std::string label,
                             XmlFragment body);

}  // namespace velquorn::qbwc
