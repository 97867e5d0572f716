#pragma once
// Templates in Handlebars syntax, for the e-mail templates a company edits: `{{name}}` inserts a
// value HTML-escaped, `{{{name}}}` (or `{{&name}}`) as it is; blocks `#if`, `#unless`, `#each`,
// `#with` with `{{else}}` (and `{{else if …}}`); the helpers eq, ne, gt, gte, lt, lte, and, or,
// not, len, lookup and log, also as sub-expressions `(eq a b)`; comments, `~` white-space control,
// raw blocks `{{{{raw}}}}…{{{{/raw}}}}`, inline partials `{{#*inline "n"}}…{{/inline}}` with
// `{{> n}}`, and the removal of lines that hold only a block tag. Lookups are lenient: a name
// that is not in the data renders as empty text and is false.
#include <map>
#include <string>
#include <string_view>

#include "common/error.h"

namespace velquorn::handlebars {

// How `{{name}}` writes its value: HTML-escaped for markup, as it is for a subject or a plain-text
// body, where "&amp;" would reach the reader as five characters.
enum class Escaping { html, none };

// Renders a template against text variables. A template that does not compile, or that fails
// while rendering (an unknown helper, a partial never defined), is an error with the reason.
Result<std::string> render(std::string_view source, const std::map<std::string, std::string>& data,
                           Escaping escaping = Escaping::html);

// The seven characters the default escaping replaces: & < > " ' ` =.
std::string escape_html(std::string_view text);

}  // namespace velquorn::handlebars
