// The template renderer against a table of cases whose expected output the page's tests also
// check against the reference JavaScript implementation (tests/data/handlebars_cases.json), plus
// the helpers and forms only this renderer offers.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/mail/handlebars.h"
#include "support/test_paths.h"

namespace velquorn::test {
namespace {

using Vars = std::map<std::string, std::string>;

// Renders small templates with text variables and checks the text or the error that comes back.
// The first test takes its cases from a JSON file, the second from a table in the code, and the
// last two feed templates that nest, recurse or multiply their output. A render answers either
// text or an error, so the tests check which one they hold before reading it.
TEST(Handlebars, AgreesWithTheSharedCaseTable) {
  std::ifstream in(std::string(test_data_dir()) + "/handlebars_cases.json");
  ASSERT_TRUE(in) << "the case table is missing";
  const auto cases = nlohmann::json::parse(in);
  // An empty table would let the loop below pass without checking anything.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const std::string name = c.at("name");
    Vars vars;
    // Every variable in the case file must be a JSON string: get throws on a number or a nested
    // object, because the variables are a map of text.
    for (const auto& [key, value] : c.at("data").items()) vars[key] = value.get<std::string>();
    const auto rendered = handlebars::render(c.at("template").get<std::string>(), vars);
    // The "error" key is optional and counts as false. Cases that set it need no "expected", which
    // is read only in the other branch.
    if (c.value("error", false)) {
      EXPECT_FALSE(rendered.has_value()) << name << " rendered as " << rendered.value_or("");
    } else {
      ASSERT_TRUE(rendered.has_value()) << name << ": " << rendered.error().message;
      EXPECT_EQ(*rendered, c.at("expected").get<std::string>()) << name;
    }
  }
}

TEST(Handlebars, ComparisonAndLogicHelpers) {
  // The values are picked for the edges: "empty" exists but is false, "missing" is not in the map
  // and has length 0, and "Zoë" has 3 characters in 4 bytes. "len this" counts the variables, so
  // adding one here changes its expected 4.
  const Vars vars{{"status", "sent"}, {"total", "150.00"}, {"empty", ""}, {"name", "Zoë"}};
  // The row with lte tells numbers from text: 150.00 is above 99.5, giving "not", while as text
  // "150.00" sorts before "99.5" and would give "small". The raw block prints its inside
  // untouched, so the {{#if}} without an argument does no harm there. With includeZero a 0 counts
  // as true, hence "tz".
  const struct {
    const char* tpl;
    const char* out;
  } cases[] = {
      {"{{#if (eq status \"sent\")}}yes{{else}}no{{/if}}", "yes"},
      {"{{#if (ne status \"sent\")}}yes{{else}}no{{/if}}", "no"},
      {"{{eq status \"SENT\"}}", "false"},
      {"{{#if (gt total 100)}}big{{/if}}", "big"},         // numeric text compares as a number
      {"{{#if (lte total \"99.5\")}}small{{else}}not{{/if}}", "not"},
      {"{{#if (gte 5 5)}}ok{{/if}}{{#if (lt 4 5)}}!{{/if}}", "ok!"},
      {"{{and status empty}} {{or status empty}} {{not empty}}", "false true true"},
      {"{{#if (and status (not empty))}}both{{/if}}", "both"},
      {"{{len name}} {{len missing}} {{len this}}", "3 0 4"},  // characters, not bytes
      {"{{#eq status \"sent\"}}block helper{{/eq}}", "block helper"},
      {"{{log status}}done", "done"},
      {"{{{{raw}}}}{{status}} {{#if}}{{{{/raw}}}}", "{{status}} {{#if}}"},
      {"{{#if total includeZero=true}}t{{/if}}{{#if 0 includeZero=true}}z{{/if}}", "tz"},
  };
  for (const auto& c : cases) {
    const auto rendered = handlebars::render(c.tpl, vars);
    ASSERT_TRUE(rendered.has_value()) << c.tpl << ": " << rendered.error().message;
    EXPECT_EQ(*rendered, c.out) << c.tpl;
  }
}

TEST(Handlebars, HostileTemplatesFailInsteadOfRunningAway) {
  // A partial that includes itself, and deep nesting, end with an error or a bounded result.
  EXPECT_FALSE(handlebars::render("{{#*inline \"p\"}}x{{> p}}{{/inline}}{{> p}}", {}).has_value());
  std::string deep;
  // 200 levels must still render, so a lower nesting limit breaks this test; the next test goes to
  // 100,000, which must be refused.
  for (int i = 0; i < 200; ++i) deep += "{{#if a}}";
  deep += "in";
  for (int i = 0; i < 200; ++i) deep += "{{/if}}";
  const auto rendered = handlebars::render(deep, {{"a", "1"}});
  ASSERT_TRUE(rendered.has_value());
  EXPECT_EQ(*rendered, "in");
  EXPECT_FALSE(handlebars::render("{{(eq}}", {}).has_value());
  EXPECT_FALSE(handlebars::render("{{\"unclosed}}", {}).has_value());
  EXPECT_FALSE(handlebars::render("{{{{raw}}}} never closed", {}).has_value());
}

// A stored template is outside input: nesting that would exhaust the stack, partials that double
// their work at each level and text that stops the reader are refused with a reason, each in
// bounded time.
TEST(Handlebars, HostileStoredTemplatesAreRefusedInBoundedTime) {
  const auto repeated = [](std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  // p0 is the two letters "ab" and each level prints the one before twice, so level n gives 2
  // times 2 to the n characters: 8 at level 2, and over two trillion at level 40, from a template
  // that grows by just one short definition per level.
  const auto doubling_partials = [](int levels) {
    std::string tpl = R"({{#*inline "p0"}}ab{{/inline}})";
    for (int i = 1; i <= levels; ++i)
      tpl += "{{#*inline \"p" + std::to_string(i) + "\"}}{{> p" + std::to_string(i - 1) +
             "}}{{> p" + std::to_string(i - 1) + "}}{{/inline}}";
    return tpl + "{{> p" + std::to_string(levels) + "}}";
  };
  struct Case {
    const char* what;
    std::string tpl;
    std::string error;
  };
  // "Could not be read" marks a refusal while parsing, "could not be filled in" one while
  // rendering. An else-if chain counts as nesting although it has a single closing tag. The
  // partial that includes itself hits the depth limit, while the 40 doubling ones are shallow
  // enough and are stopped by the amount of text.
  const std::vector<Case> cases = {
      {"blocks 100,000 deep",
       repeated("{{#if a}}", 100'000) + repeated("{{/if}}", 100'000),
       "The template could not be read: blocks nest too deeply"},
      {"100,000 chained else-ifs",
       "{{#if a}}" + repeated("{{else if a}}", 100'000) + "{{/if}}",
       "The template could not be read: blocks nest too deeply"},
      {"sub-expressions 100,000 deep",
       "{{" + repeated("(not ", 100'000) + "a" + repeated(")", 100'000) + "}}",
       "The template could not be read: sub-expressions nest too deeply"},
      {"a partial that includes itself twice",
       R"({{#*inline "p"}}ab{{> p}}{{> p}}{{/inline}}{{> p}})",
       "The template could not be filled in: partials nest too deeply"},
      {"40 partials, each including the one before twice", doubling_partials(40),
       "The template could not be filled in: the template makes too much text"},
      {"a stray equals sign among the arguments", "{{lookup this =b}}",
       "The template could not be read: unexpected text in a tag"},
      {"eaches 60 deep over all the variables",
       repeated("{{#each @root}}", 60) + "x" + repeated("{{/each}}", 60),
       "The template could not be filled in: the template makes too much text"},
  };
  for (const auto& c : cases) {
    // Two variables matter for the nested eaches: every level runs over both, so 60 levels would
    // print "x" 2 to the 60 times.
    const auto rendered = handlebars::render(c.tpl, {{"a", "1"}, {"b", "2"}});
    ASSERT_FALSE(rendered.has_value()) << c.what;
    EXPECT_EQ(rendered.error().message, c.error) << c.what;
  }
}

}  // namespace
}  // namespace velquorn::test
