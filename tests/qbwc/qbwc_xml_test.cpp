// The element tree under every Web Connector reader, and the qbXML writers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "services/web_connector/qbwc_xml.h"

namespace velquorn::qbwc {
namespace {

// The outermost element counts as a level: nested(2) is <e><e>deep</e></e>.
std::string nested(std::size_t levels) {
  std::string out;
  for (std::size_t i = 0; i < levels; ++i) out += "<e>";
  out += "deep";
  for (std::size_t i = 0; i < levels; ++i) out += "</e>";
  return out;
}

struct Refused {
  const char* what;
  std::string text;
  // Only the start is compared, since some messages continue with a position or the offending
  // text.
  std::string message_start;
};

// A refusal has two parts, no tree and a filled error, and both are checked for each case. An
// entity is refused even when the document's own DTD declares it, so "boom" is never put in its
// place. Nesting of 257 levels is one more than the reader accepts.
TEST(QbwcXmlTree, RefusesUnreadableDocumentsWithTheirMessages) {
  const std::string position = "The XML could not be read at position ";
  const Refused cases[] = {
      {"wrong end tag", "<a></b>", position},
      {"never closed", "<a><b>x</b>", "The XML ended before all its elements were closed."},
      {"end tag with nothing open", "<a/></b>", "Unbalanced XML"},
      {"empty text", "", "The XML is empty."},
      {"declaration and comments only", "<?xml version=\"1.0\"?><!-- one --><!-- two -->",
       "The XML is empty."},
      {"entity a DTD declares", "<!DOCTYPE a [<!ENTITY e \"boom\">]><a>&e;</a>",
       "Unreadable text in the XML: "},
      {"undeclared entity", "<a>fish &chips;</a>", "Unreadable text in the XML: "},
      {"bare ampersand", "<a>fish & chips</a>", "Unreadable text in the XML: "},
      {"reference to no character", "<a>&#0;</a>", "Unreadable text in the XML: "},
      {"not XML", "this is not xml <", position},
      {"257 levels", nested(257), position},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto tree = parse_xml_tree(c.text, &error);
    EXPECT_FALSE(tree) << c.what;
    EXPECT_TRUE(error.starts_with(c.message_start)) << c.what << ": " << error;
  }
}

TEST(QbwcXmlTree, RefusesDocumentsAboveTheSizeCapBeforeReadingThem) {
  std::string big = "<a>";
  // The filler alone is as long as the cap, so the two tags put the document 7 bytes over it. It
  // is otherwise well formed, which leaves size as the only ground for refusal.
  big.append(kQbwcXmlMostBytes, 'x');
  big += "</a>";
  std::string error;
  EXPECT_FALSE(parse_xml_tree(big, &error));
  // 33554432 is 32 * 1024 * 1024.
  EXPECT_EQ(error, "The XML could not be read at position 33554432: the document is larger "
                   "than 32 MiB");
}

TEST(QbwcXmlTree, KeepsTextPiecesNamesAndAttributesAsTheReadersNeedThem) {
  std::string error;
  // One document gathers the cases that must not disturb each other: a DTD, a comment, prefixed
  // names, mixed text, and a second top element that is ignored.
  auto tree = parse_xml_tree(
      "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"never\">]><!-- note -->"
      "<soap:Envelope xmlns:soap=\"urn:x\" Who=\"Tom &amp; &#x4A;erry\" bad=\"&e;\">"
      " x <b>y</b> z <c><![CDATA[ <& ]]></c><d>&lt;&#233;&gt;</d><soap:Body/></soap:Envelope>"
      "<second/>",
      &error);
  ASSERT_TRUE(tree) << error;
  EXPECT_EQ(tree->name, "Envelope");
  // The pieces " x " and " z " around the b element are trimmed one by one and then joined with
  // nothing between them.
  EXPECT_EQ(tree->text, "xz");
  ASSERT_EQ(tree->attributes.size(), 3u);
  // Attribute names lose their prefix just as element names do, so xmlns:soap is found as soap.
  EXPECT_EQ(tree->attributes[0], (XmlAttribute{"soap", "urn:x"}));
  EXPECT_EQ(attribute_value(*tree, "WHO"), "Tom & Jerry");
  EXPECT_EQ(attribute_value(*tree, "bad"), "");  // a value that cannot be unescaped
  // An absent attribute gives no value at all, which callers can tell apart from the present but
  // empty one above.
  EXPECT_FALSE(attribute_value(*tree, "missing"));
  // The children are b, c, d and Body; the count is asserted first because the lines below index
  // into them.
  ASSERT_EQ(tree->children.size(), 4u);
  EXPECT_EQ(tree->children[0].text, "y");
  EXPECT_EQ(tree->children[1].text, " <& ");  // character data: neither trimmed nor unescaped
  // &#233; becomes the two UTF-8 bytes C3 A9, and the escaped angle brackets are text, not markup.
  EXPECT_EQ(tree->children[2].text, "<\xC3\xA9>");
  EXPECT_EQ(tree->children[3].name, "Body");
  EXPECT_TRUE(tree->children[3].children.empty());
}

// A document from outside may hold bytes that are not UTF-8 anywhere; the tree hands out only
// text, each ill-formed part replaced by U+FFFD, so nothing a handler stores or writes to JSON
// from it can fail on them.
TEST(QbwcXmlTree, ReplacesBytesThatAreNotUtf8WhereverTheySit) {
  struct Case {
    const char* where;
    std::string document;
    // A plain function pointer is enough because the lambdas capture nothing. The view it returns
    // points into the tree, so it must be compared while the tree is alive.
    std::string_view (*read)(const XmlNode&);
    std::string expected;
  };
  // Takes the first child's text, or the root's own text if it has no children.
  const auto own_text = [](const XmlNode& n) { return n.children.empty() ? n.text : n.children[0].text; };
  // Two stray FF bytes give two replacement characters, one each, while a C3 cut off by the end
  // tag gives one and leaves the tag intact. The literals with a 1 after a hex escape are split in
  // two, since the escape would otherwise swallow the 1 as another hex digit.
  const Case cases[] = {
      {"element text", "<a><Name>Paper\xFF\xFFMill</Name></a>", own_text,
       "Paper\xEF\xBF\xBD\xEF\xBF\xBDMill"},
      {"text after a child", "<a><b/>x\xC3</a>", [](const XmlNode& n) { return n.text; }, "x\xEF\xBF\xBD"},
      {"character data", "<a><Name><![CDATA[\x8A]]></Name></a>", own_text, "\xEF\xBF\xBD"},
      {"escaped and raw together", "<a><Name>&amp;\xE9</Name></a>", own_text, "&\xEF\xBF\xBD"},
      {"attribute value", "<a v=\"\xFE" "1\"/>",
       [](const XmlNode& n) { return n.attributes.empty() ? std::string_view{} : n.attributes[0].second; },
       "\xEF\xBF\xBD" "1"},
      {"element name", "<a\xFF/>", [](const XmlNode& n) { return n.name; }, "a\xEF\xBF\xBD"},
      {"well-formed text kept", "<a><Name>\xC3\xA9t\xC3\xA9</Name></a>", own_text, "\xC3\xA9t\xC3\xA9"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto tree = parse_xml_tree(c.document, &error);
    ASSERT_TRUE(tree) << c.where << ": " << error;
    EXPECT_EQ(c.read(*tree), c.expected) << c.where;
  }
}

// 256 is the deepest nesting accepted; the refusal table above holds the case one level deeper.
TEST(QbwcXmlTree, ReadsTwoHundredFiftySixLevelsAndTakesTheFirstTopElement) {
  std::string error;
  auto deep = parse_xml_tree(nested(256), &error);
  ASSERT_TRUE(deep) << error;
  const XmlNode* at = &*deep;
  // Starts at 1 because the root is itself a level, and the loop adds one for each step down.
  std::size_t levels = 1;
  while (!at->children.empty()) {
    at = &at->children.front();
    ++levels;
  }
  EXPECT_EQ(levels, 256u);
  EXPECT_EQ(at->text, "deep");

  auto first = parse_xml_tree("<a/><b/>", &error);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, "a");
}

// find_child looks at direct children only, while find_descendant goes through the tree in
// document order. The ListID inside x comes before the direct one, so the two calls give different
// answers.
TEST(QbwcXmlTree, LooksUpIgnoringLetterCaseInPreOrder) {
  std::string error;
  auto tree = parse_xml_tree(
      "<r><x><ListID>in x</ListID></x><ListID>direct</ListID><Name>   </Name>"
      "<Ref><FullName> Acme </FullName></Ref><Qty>2.50</Qty><Bad>2x</Bad></r>",
      &error);
  ASSERT_TRUE(tree) << error;
  EXPECT_EQ(find_child(*tree, "listid")->text, "direct");
  EXPECT_EQ(find_descendant(*tree, "LISTID")->text, "in x");
  EXPECT_EQ(find_descendant(*tree, "r"), nullptr);  // the element itself is no candidate
  // A Name of blanks alone counts as no text, so the result is empty and not "".
  EXPECT_FALSE(child_text(*tree, {"Name"}));
  EXPECT_EQ(child_text(*tree, {"ref", "fullname"}), "Acme");
  // Each name in the path must be a child of the one before, so the ListID elements elsewhere in
  // the tree don't help here.
  EXPECT_FALSE(child_text(*tree, {"Ref", "ListID"}));
  EXPECT_EQ(child_number(*tree, "Qty"), 2.5);
  // The whole text has to be a number; the 2 at the start of 2x isn't taken on its own.
  EXPECT_FALSE(child_number(*tree, "Bad"));
  EXPECT_FALSE(child_number(*tree, "Missing"));
}

// The views of a tree point into its own storage: they must survive the tree being moved, and a
// part copied out must survive the tree being dropped (the sanitizer build sees a dangling view).
TEST(QbwcXmlTree, KeepsItsViewsWhenMovedAndCopiesAPartThatOutlivesIt) {
  std::string error;
  // The text stays alive to the end of the test, but it holds the ampersand only in escaped form.
  // The decoded "Customer & Sons" must therefore come from storage that belongs to the tree.
  std::string text = "<r a=\"1\"><Ret id=\"7\"><Name>Customer &amp; Sons</Name><x><y>deep</y></x></Ret>";
  // With Ret in front, these make the 5001 children counted below, and enough text to spread the
  // tree's storage.
  for (int i = 0; i < 5000; ++i) text += "<Other>filler text long enough to need its own block</Other>";
  text += "</r>";
  std::optional<XmlTree> kept;
  {
    auto tree = parse_xml_tree(text, &error);
    ASSERT_TRUE(tree) << error;
    XmlTree moved = std::move(*tree);
    // Destroys the tree that was moved from, so a view still tied to it would show up in the next
    // checks.
    tree.reset();
    ASSERT_EQ(moved.children.size(), 5001u);
    EXPECT_EQ(moved.children.back().text, "filler text long enough to need its own block");
    // Copies only the Ret part. moved ends with this block, so the checks after it read from the
    // copy alone.
    kept.emplace(moved.children.front());
  }
  EXPECT_EQ(kept->name, "Ret");
  EXPECT_EQ(attribute_value(*kept, "id"), "7");
  EXPECT_EQ(child_text(*kept, {"Name"}), "Customer & Sons");
  EXPECT_EQ(child_text(*kept, {"x", "y"}), "deep");
  // A tree made without parsing is usable and simply has no children.
  EXPECT_TRUE(XmlTree().children.empty());
}

// What `write` adds to an empty fragment, as an answer shows it.
std::string written(void (*write)(XmlOut)) {
  XmlFragment fragment;
  write(fragment.top());
  return fragment.text();
}

TEST(QbwcXmlWriting, WritesElementsOnlyWhenTheyHoldSomething) {
  struct Case {
    const char* what;
    void (*write)(XmlOut);
    std::string expected;
  };
  // A state and postal code alone don't make an address, but a city or a second street line does.
  // Once the address is written, the state goes with it, as NV does after Suite 4, and empty parts
  // are left out. Amounts get two decimals, so 1234.5 becomes 1234.50.
  const Case cases[] = {
      {"escaped text", [](XmlOut o) { o.text("Name", "A&B <\"x'>"); },
       "<Name>A&amp;B &lt;&quot;x&apos;&gt;</Name>"},
      {"empty text", [](XmlOut o) { o.text("Name", ""); }, ""},
      {"postal code alone", [](XmlOut o) { o.address("BillAddress", {}, {}, {}, "CA", "90210"); },
       ""},
      {"city alone", [](XmlOut o) { o.address("BillAddress", {}, {}, "Reno", {}, {}); },
       "<BillAddress><City>Reno</City></BillAddress>"},
      {"second street line alone",
       [](XmlOut o) { o.address("ShipAddress", {}, "Suite 4", {}, "NV", {}); },
       "<ShipAddress><Addr2>Suite 4</Addr2><State>NV</State></ShipAddress>"},
      {"amount", [](XmlOut o) { o.amount("Amount", 1234.5); }, "<Amount>1234.50</Amount>"},
      {"negative amount", [](XmlOut o) { o.amount("Amount", -3); }, "<Amount>-3.00</Amount>"},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.write), c.expected) << c.what;
}

TEST(QbwcXmlWriting, QueryStatusFollowsWhatWasFoundAndWhetherObjectsWereNamed) {
  XmlFragment rets;
  rets.top().text("A", "1");
  rets.top().text("B", "2");
  // Something was found, so the status is 0 even though objects were named; the flag matters only
  // for an empty result.
  const auto found = query_result_status(std::move(rets), true);
  EXPECT_EQ(found.status_code, 0);
  EXPECT_EQ(found.body.text(), "<A>1</A><B>2</B>");
  // Finding nothing in an open query is only information, status 1, whereas the same empty result
  // for named objects below is a warning, status 500.
  const auto none = query_result_status({}, false);
  EXPECT_EQ(none.status_code, 1);
  EXPECT_EQ(none.severity, "Info");
  EXPECT_EQ(none.message, "A query request did not find a matching object in Velquorn.");
  const auto named = query_result_status({}, true);
  EXPECT_EQ(named.status_code, 500);
  EXPECT_EQ(named.severity, "Warn");
  const auto changed = change_result("customer", 7, "Customer Acme", XmlFragment{});
  EXPECT_EQ(changed.message, "Status OK");
  // Guards the dereference in the next line, because change may be empty.
  ASSERT_TRUE(changed.change);
  EXPECT_EQ(changed.change->id, 7);
}

}  // namespace
}  // namespace velquorn::qbwc
