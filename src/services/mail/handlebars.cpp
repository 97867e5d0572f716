/*
 * Turns template text into finished text by running tokenizing, white-space control, tree building
 * and filling in, in that order. The first three can raise a CompileError and the last a
 * RenderError; both become validation errors with different openings.
 */
#include "services/mail/handlebars.h"

#include <map>
#include <string>

#include "services/mail/handlebars_syntax.h"

namespace velquorn::handlebars {

// Each input character is looked at once, so escaping is not repeatable: "&lt;" given as input
// becomes "&amp;lt;".
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#x27;"; break;
      case '`': out += "&#x60;"; break;
      case '=': out += "&#x3D;"; break;
      default: out += c;
    }
  }
  return out;
}

Result<std::string> render(std::string_view source, const std::map<std::string, std::string>& data,
                           Escaping escaping) {
  // The build fills this map with inline partials, and it is complete before filling in begins.
  std::map<std::string, detail::Program> partials;
  detail::Program program;
  try {
    auto tokens = detail::tokenize(source);
    detail::control_white_space(tokens);
    program = detail::build_program(std::move(tokens), partials);
  } catch (const detail::CompileError& e) {
    return fail(AppError::validation("The template could not be read: " + e.reason));
  }
  try {
    return detail::fill_in(program, data, partials, escaping);
  } catch (const detail::RenderError& e) {
    return fail(AppError::validation("The template could not be filled in: " + e.reason));
  }
}

}  // namespace velquorn::handlebars
