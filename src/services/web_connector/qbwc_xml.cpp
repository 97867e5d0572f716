#include "services/web_connector/qbwc_xml.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <variant>

#include "common/ascii.h"
#include "common/money.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "common/text_limits.h"

namespace velquorn::qbwc {
namespace {

using unicode::append_utf8;
using unicode::clip_for_message;
using unicode::repair_utf8;
using unicode::trim_white_space;

constexpr std::string_view kEmpty = "The XML is empty.";
constexpr std::string_view kUnclosed = "The XML ended before all its elements were closed.";
constexpr std::string_view kUnbalanced = "Unbalanced XML";

std::string position_message(std::ptrdiff_t offset, std::string_view description) {
  return fmt::format("The XML could not be read at position {}: {}", offset < 0 ? 0 : offset,
                     description);
}

std::string_view local_part(std::string_view raw) {
  const auto colon = raw.rfind(':');
  if (colon != std::string_view::npos) raw.remove_prefix(colon + 1);
  return raw;
}

// Only the five predefined references and character references are known: entities a document
// type declaration names are never expanded. False, with the reason, when the text holds anything
// else after an ampersand.
bool unescape(std::string_view text, std::string& out, std::string& why) {
  out.clear();
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      return true;
    }
    out.append(text.substr(i, amp - i));
    const auto semi = text.find(';', amp + 1);
    if (semi == std::string_view::npos || semi - amp > 12) {
      why = "an ampersand that starts no reference";
      return false;
    }
    const auto ref = text.substr(amp + 1, semi - amp - 1);
    if (ref == "lt") out.push_back('<');
    else if (ref == "gt") out.push_back('>');
    else if (ref == "amp") out.push_back('&');
    else if (ref == "apos") out.push_back('\'');
    else if (ref == "quot") out.push_back('"');
    else if (ref.size() >= 2 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      const auto digits = ref.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      const auto [end, ec] =
          std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      const bool is_char = cp == 0x9 || cp == 0xA || cp == 0xD ||
                           (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
                           (cp >= 0x10000 && cp <= 0x10FFFF);
      if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() ||
          !is_char) {
        why = fmt::format("&{}; names no character", clip_for_message(ref, 16));
        return false;
      }
      append_utf8(out, static_cast<char32_t>(cp));
    } else {
      why = fmt::format("the entity &{}; is not known", clip_for_message(ref, 16));
      return false;
    }
    i = semi + 1;
  }
  return true;
}

// The parser reports a stray end tag, a wrong end tag and a missing one alike; the tags tell
// them apart. Walks them in order, skipping comments, declarations, instructions and character
// data sections.
enum class Mismatch { Stray, Wrong, Unclosed };

Mismatch classify_mismatch(std::string_view text) {
  std::vector<std::string_view> open;
  std::size_t i = 0;
  auto name_at = [&](std::size_t from) {
    std::size_t j = from;
    while (j < text.size() && text[j] != '>' && text[j] != '/' && text[j] != ' ' &&
           text[j] != '\t' && text[j] != '\n' && text[j] != '\r')
      ++j;
    return text.substr(from, j - from);
  };
  while (i < text.size()) {
    const auto lt = text.find('<', i);
    if (lt == std::string_view::npos) break;
    const auto rest = text.substr(lt);
    auto skip_to = [&](std::string_view close) {
      const auto at = text.find(close, lt + 1);
      i = at == std::string_view::npos ? text.size() : at + close.size();
    };
    if (rest.starts_with("<!--")) skip_to("-->");
    else if (rest.starts_with("<![CDATA[")) skip_to("]]>");
    else if (rest.starts_with("<?")) skip_to("?>");
    else if (rest.starts_with("<!")) {
      // A document type declaration may hold an internal subset in brackets.
      const auto bracket = text.find('[', lt);
      const auto gt = text.find('>', lt);
      if (bracket != std::string_view::npos && gt != std::string_view::npos && bracket < gt)
        skip_to("]>");
      else
        skip_to(">");
    } else if (rest.starts_with("</")) {
      if (open.empty()) return Mismatch::Stray;
      if (name_at(lt + 2) != open.back()) return Mismatch::Wrong;
      open.pop_back();
      skip_to(">");
    } else {
      // A start tag; attribute values may hold ">".
      std::size_t j = lt + 1;
      char quote = 0;
      while (j < text.size()) {
        const char c = text[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
        ++j;
      }
      if (j >= text.size()) return Mismatch::Unclosed;
      if (text[j - 1] != '/') open.push_back(name_at(lt + 1));
      i = j + 1;
    }
  }
  return open.empty() ? Mismatch::Wrong : Mismatch::Unclosed;
}

}  // namespace

// Fills a tree's storage, handing out places from the current block of each kind and starting a
// new block when a run does not fit.
class TreeStorage {
 public:
  explicit TreeStorage(XmlTree& tree) : tree_(tree) {}

  // Places for `count` elements side by side.
  std::span<XmlNode> nodes(std::size_t count) { return take(tree_.node_blocks_, nodes_, count); }
  std::span<XmlAttribute> attributes(std::size_t count) {
    return take(tree_.attribute_blocks_, attributes_, count);
  }
  // A copy of `text` that lives as long as the tree.
  std::string_view keep(std::string_view text) {
    const auto to = take(tree_.text_blocks_, text_, text.size());
    if (to.empty()) return {};
    std::memcpy(to.data(), text.data(), text.size());
    return {to.data(), to.size()};
  }
  // A name or text kept with its invalid UTF-8 replaced: the web connector's documents come from
  // outside, and whatever a handler stores or audits from them must be text.
  std::string_view keep_repaired(std::string_view text) {
    return unicode::is_valid_utf8(text) ? keep(text) : keep(repair_utf8(text));
  }

 private:
  // Blocks double from a size that suits a single request up to one large enough that a big tree
  // needs few of them, yet small enough that the allocator keeps them in its heap rather than
  // mapping each anew.
  static constexpr std::size_t kFirstBlockBytes = 2 * 1024;
  static constexpr std::size_t kMostBlockBytes = 64 * 1024;
  template <class T>
  struct Free {
    T* at = nullptr;
    std::size_t room = 0;
  };
  template <class T>
  static std::span<T> take(std::vector<std::unique_ptr<T[]>>& blocks, Free<T>& free,
                           std::size_t count) {
    if (count == 0) return {};
    if (count > free.room) {
      const std::size_t doubling = std::min<std::size_t>(blocks.size(), 5);
      const std::size_t block =
          std::min(kFirstBlockBytes << doubling, kMostBlockBytes) / sizeof(T);
      const std::size_t size = std::max(block, count);
      blocks.push_back(std::make_unique_for_overwrite<T[]>(size));
      free = {blocks.back().get(), size};
    }
    const std::span<T> out(free.at, count);
    free.at += count;
    free.room -= count;
    return out;
  }

  XmlTree& tree_;
  Free<XmlNode> nodes_;
  Free<XmlAttribute> attributes_;
  Free<char> text_;
};

XmlTree::XmlTree(const XmlNode& element) {
  TreeStorage storage(*this);
  std::vector<std::pair<const XmlNode*, XmlNode*>> stack{{&element, this}};
  while (!stack.empty()) {
    const auto [source, target] = stack.back();
    stack.pop_back();
    target->name = storage.keep(source->name);
    target->text = storage.keep(source->text);
    const auto attributes = storage.attributes(source->attributes.size());
    for (std::size_t k = 0; k < attributes.size(); ++k)
      attributes[k] = {storage.keep(source->attributes[k].first),
                       storage.keep(source->attributes[k].second)};
    target->attributes = attributes;
    const auto children = storage.nodes(source->children.size());
    target->children = children;
    for (std::size_t k = children.size(); k-- > 0;)
      stack.emplace_back(&source->children[k], &children[k]);
  }
}

namespace {

// Escapes are resolved here rather than by the parser, which would keep an unknown reference
// as it stands instead of refusing it.
// An element's first text piece is kept in the element rather than in a node of its own: most
// elements hold just one, and the parser's tree is then about half the size.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_wconv_attribute |
                                   pugi::parse_eol | pugi::parse_trim_pcdata |
                                   pugi::parse_embed_pcdata;

// What the parser found wrong, in the program's words: the parser's own descriptions are written
// for the programmer ("Could not determine tag type") and reach whoever chose the file.
std::string_view parse_fault(pugi::xml_parse_status status) {
  switch (status) {
    case pugi::status_unrecognized_tag:
      return "a \"<\" there begins no element, comment or declaration";
    case pugi::status_bad_pi: return "a declaration (<?...?>) there is broken or never closed";
    case pugi::status_bad_comment: return "a comment (<!-- -->) there is broken or never closed";
    case pugi::status_bad_cdata: return "a CDATA section there is broken or never closed";
    case pugi::status_bad_doctype: return "a document type declaration (<!DOCTYPE>) there is broken";
    case pugi::status_bad_pcdata: return "the text there cannot be read";
    case pugi::status_bad_start_element: return "an element's start tag there is broken";
    case pugi::status_bad_attribute: return "an attribute there is broken";
    case pugi::status_bad_end_element: return "an element's end tag there is broken";
    case pugi::status_end_element_mismatch:
      return "an end tag there does not match the element it closes";
    case pugi::status_out_of_memory: return "there was not enough memory to read the document";
    default: return "the document is not well-formed XML";
  }
}

// The document's first top-level element, or the reader's message for a document the parser
// refused or that holds no element.
std::variant<pugi::xml_node, std::string> load_top_element(pugi::xml_document& doc,
                                                           std::string_view text) {
  const auto loaded = doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  switch (loaded.status) {
    case pugi::status_ok:
      break;
    case pugi::status_no_document_element:
      return std::string(kEmpty);
    case pugi::status_end_element_mismatch: {
      switch (classify_mismatch(text)) {
        case Mismatch::Stray: return std::string(kUnbalanced);
        case Mismatch::Unclosed: return std::string(kUnclosed);
        case Mismatch::Wrong: break;
      }
      return position_message(loaded.offset, parse_fault(loaded.status));
    }
    default:
      return position_message(loaded.offset, parse_fault(loaded.status));
  }
  for (auto n = doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) return n;
  return std::string(kEmpty);
}

// An element of the parser's tree waiting for its copy, and the texts the copies reuse.
struct Pending {
  pugi::xml_node source;
  XmlNode* target;
  std::size_t depth;
};
struct Scratch {
  std::string piece, value, joined, why;
};

// Copies one element into the tree's storage (its name, attributes and joined text) and pushes
// its element children for the walk; the message of an unreadable text, if any.
std::optional<std::string> copy_element(TreeStorage& storage, const Pending& at,
                                        std::vector<Pending>& stack, Scratch& s) {
  XmlNode& node = *at.target;
  node.name = storage.keep_repaired(local_part(at.source.name()));
  std::size_t count = 0;
  for (auto a = at.source.first_attribute(); a; a = a.next_attribute()) ++count;
  const auto attributes = storage.attributes(count);
  std::size_t k = 0;
  for (auto a = at.source.first_attribute(); a; a = a.next_attribute()) {
    if (!unescape(a.value(), s.value, s.why)) s.value.clear();
    attributes[k++] = {storage.keep_repaired(local_part(a.name())), storage.keep_repaired(s.value)};
  }
  node.attributes = attributes;
  // The element's first text piece is held by the element itself when nothing came before it
  // (see kParseOptions); any later pieces are children.
  if (!unescape(at.source.value(), s.joined, s.why))
    return fmt::format("Unreadable text in the XML: {}", s.why);
  std::size_t elements = 0;
  for (auto c = at.source.first_child(); c; c = c.next_sibling()) {
    switch (c.type()) {
      case pugi::node_element:
        ++elements;
        break;
      case pugi::node_pcdata:
        if (!unescape(c.value(), s.piece, s.why))
          return fmt::format("Unreadable text in the XML: {}", s.why);
        s.joined += s.piece;
        break;
      case pugi::node_cdata:
        s.joined += c.value();
        break;
      default:
        break;
    }
  }
  node.text = storage.keep_repaired(s.joined);
  const auto children = storage.nodes(elements);
  node.children = children;
  // Pushed last first, so that they are taken in document order: the walk then reads the
  // parser's nodes and fills the tree's blocks front to back.
  k = elements;
  for (auto c = at.source.last_child(); c; c = c.previous_sibling())
    if (c.type() == pugi::node_element) stack.push_back({c, &children[--k], at.depth + 1});
  return std::nullopt;
}

}  // namespace

std::optional<XmlTree> parse_xml_tree(std::string_view text, std::string* error) {
  auto failed = [&](std::string message) -> std::optional<XmlTree> {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  if (text.size() > kQbwcXmlMostBytes)
    return failed(position_message(static_cast<std::ptrdiff_t>(kQbwcXmlMostBytes),
                                   "the document is larger than 32 MiB"));
  pugi::xml_document doc;
  auto top = load_top_element(doc, text);
  if (auto* message = std::get_if<std::string>(&top)) return failed(std::move(*message));

  XmlTree tree;
  TreeStorage storage(tree);
  std::vector<Pending> stack{{std::get<pugi::xml_node>(top), &tree, 1}};
  Scratch scratch;
  while (!stack.empty()) {
    const Pending at = stack.back();
    stack.pop_back();
    if (at.depth > kQbwcXmlMostDepth)
      return failed(position_message(at.source.offset_debug(),
                                     fmt::format("elements are nested deeper than {} levels",
                                                 kQbwcXmlMostDepth)));
    if (auto message = copy_element(storage, at, stack, scratch)) return failed(std::move(*message));
  }
  return tree;
}

const XmlNode* find_descendant(const XmlNode& element, std::string_view name) {
  // Pre-order without recursion: a child, its subtree, then the next child.
  std::vector<const XmlNode*> stack;
  for (auto it = element.children.rbegin(); it != element.children.rend(); ++it)
    stack.push_back(&*it);
  while (!stack.empty()) {
    const XmlNode* n = stack.back();
    stack.pop_back();
    if (ascii::equal_ignoring_case(n->name, name)) return n;
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
  return nullptr;
}

std::optional<std::string> overlong_text(const XmlNode& element) {
  std::vector<const XmlNode*> stack{&element};
  while (!stack.empty()) {
    const XmlNode* n = stack.back();
    stack.pop_back();
    const bool name = n->name.size() >= 4 &&
                      ascii::equal_ignoring_case(n->name.substr(n->name.size() - 4), "name");
    if (name ? !text_limits::name_within(n->text) : !text_limits::within(n->text, text_limits::kMaxTextChars))
      return fmt::format("The {} \"{}...\" is longer than {} characters.", n->name,
                         unicode::first_characters(n->text, 20),
                         name ? text_limits::kMaxNameChars : text_limits::kMaxTextChars);
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
  return std::nullopt;
}

const XmlNode* find_child(const XmlNode& element, std::string_view name) {
  for (const auto& c : element.children)
    if (ascii::equal_ignoring_case(c.name, name)) return &c;
  return nullptr;
}

std::optional<std::string> attribute_value(const XmlNode& element, std::string_view name) {
  for (const auto& [key, value] : element.attributes)
    if (ascii::equal_ignoring_case(key, name)) return std::string(value);
  return std::nullopt;
}

std::optional<std::string> child_text(const XmlNode& element,
                                      std::initializer_list<std::string_view> path) {
  const XmlNode* at = &element;
  for (auto step : path) {
    at = find_child(*at, step);
    if (!at) return std::nullopt;
  }
  const auto trimmed = trim_white_space(at->text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<double> child_number(const XmlNode& element, std::string_view name) {
  const auto text = child_text(element, {name});
  if (!text) return std::nullopt;
  double value = 0;
  const char* first = text->data();
  const char* last = first + text->size();
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (ec != std::errc{} || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

namespace {

// A name for pugixml, which takes names only as C strings.
std::string c_name(std::string_view name) { return std::string(name); }

void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
}

// A start tag, or a declaration: `open`, the name, each attribute, `close`.
void append_tag(std::string& out, pugi::xml_node node, std::string_view open,
                std::string_view close) {
  out += open;
  out += node.name();
  for (auto a = node.first_attribute(); a; a = a.next_attribute()) {
    out += ' ';
    out += a.name();
    out += "=\"";
    append_escaped(out, a.value());
    out += '"';
  }
  out += close;
}

// The trees printed here are the answers' own, a handful of levels deep, so the walk recurses.
void print_node(std::string& out, pugi::xml_node node) {
  switch (node.type()) {
    case pugi::node_document:
      for (auto c = node.first_child(); c; c = c.next_sibling()) print_node(out, c);
      return;
    case pugi::node_element:
      append_tag(out, node, "<", ">");
      for (auto c = node.first_child(); c; c = c.next_sibling()) print_node(out, c);
      out += "</";
      out += node.name();
      out += '>';
      return;
    case pugi::node_pcdata:
      append_escaped(out, node.value());
      return;
    case pugi::node_declaration:
      append_tag(out, node, "<?", "?>");
      return;
    case pugi::node_pi:
      out += "<?";
      out += node.name();
      if (*node.value()) {
        out += ' ';
        out += node.value();
      }
      out += "?>";
      return;
    default:
      return;
  }
}

}  // namespace

XmlOut XmlOut::element(std::string_view name) {
  return XmlOut(node_.append_child(c_name(name).c_str()));
}

void XmlOut::attribute(std::string_view name, std::string_view value) {
  node_.append_attribute(c_name(name).c_str()).set_value(value.data(), value.size());
}

void XmlOut::own_text(std::string_view text) {
  if (!text.empty()) node_.append_child(pugi::node_pcdata).set_value(text.data(), text.size());
}

void XmlOut::text(std::string_view name, std::string_view text) {
  if (!text.empty()) element(name).own_text(text);
}

void XmlOut::text(std::string_view name, const std::optional<std::string>& text) {
  if (text) this->text(name, std::string_view(*text));
}

void XmlOut::amount(std::string_view name, double amount) {
  // -0.00 reads as a sign the amount does not have.
  const double shown = money::is_zero(amount) ? 0.0 : amount;
  text(name, fmt::format("{:.2f}", shown));
}

void XmlOut::address(std::string_view name, const std::optional<std::string>& line1,
                     const std::optional<std::string>& line2,
                     const std::optional<std::string>& city,
                     const std::optional<std::string>& state,
                     const std::optional<std::string>& postal_code) {
  if (!line1 && !line2 && !city) return;
  XmlOut block = element(name);
  block.text("Addr1", line1);
  block.text("Addr2", line2);
  block.text("City", city);
  block.text("State", state);
  block.text("PostalCode", postal_code);
}

XmlFragment::XmlFragment() = default;
XmlFragment::~XmlFragment() = default;
XmlFragment::XmlFragment(XmlFragment&&) noexcept = default;
XmlFragment& XmlFragment::operator=(XmlFragment&&) noexcept = default;

XmlOut XmlFragment::top() {
  if (!tree_) tree_ = std::make_unique<pugi::xml_document>();
  return XmlOut(*tree_);
}

bool XmlFragment::empty() const { return !tree_ || !tree_->first_child(); }

void XmlFragment::copy_into(XmlOut parent) const {
  if (!tree_) return;
  for (auto c = tree_->first_child(); c; c = c.next_sibling()) parent.node().append_copy(c);
}

std::string XmlFragment::text() const { return tree_ ? print_xml(*tree_) : std::string(); }

std::string print_xml(pugi::xml_node node) {
  std::string out;
  print_node(out, node);
  return out;
}

RequestOutcome status_ok(XmlFragment body) {
  return {0, "Info", "Status OK", std::move(body), std::nullopt};
}

RequestOutcome status_result(std::int32_t code, std::string severity, std::string message) {
  return {code, std::move(severity), std::move(message), {}, std::nullopt};
}

RequestOutcome query_result_status(XmlFragment rets, bool explicit_names) {
  if (!rets.empty()) return status_ok(std::move(rets));
  if (explicit_names)
    return status_result(500, "Warn",
                         "The query request has not been fully completed. A required object "
                         "could not be found in Velquorn.");
  return status_result(1, "Info", "A query request did not find a matching object in Velquorn.");
}

RequestOutcome change_result(std::string kind, std::int64_t id, std::string label,
                             XmlFragment body) {
  auto out = status_ok(std::move(body));
  out.change = ChangeNote{std::move(kind), id, std::move(label)};
  return out;
}

}  // namespace velquorn::qbwc
