#pragma once
// The pieces a template goes through on its way to text: its tokens, the syntax tree built from
// them and the renderer that fills the tree in. Only the handlebars files include this.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/mail/handlebars.h"

namespace velquorn::handlebars::detail {

using Data = std::map<std::string, std::string>;

// A stored template is outside input: these bound what filling one in may take. Blocks and
// sub-expressions are read and filled in by recursion, so their nesting is bounded well inside a
// worker thread's stack; partials that include themselves more than once multiply the work with
// each level, so the work and the text made are bounded too. An e-mail stays far inside them all.
constexpr int kMaxNesting = 256;
constexpr std::size_t kMaxSteps = 1'000'000;
constexpr std::size_t kMaxOutputBytes = std::size_t{4} << 20;
// --- the syntax tree --------------------------------------------------------------------------

struct Expr;
using Exprs = std::vector<Expr>;
// A `key=value` argument. A named type rather than a pair: a pair needs its parts complete where
// it is named, and the value is an Expr inside Expr.
struct HashArg;
using HashArgs = std::vector<HashArg>;

struct Expr {
  enum class Kind { path, text, number, boolean, null, undefined, sub } kind = Kind::path;
  // path: `depth` steps up (`../`), data variables start with '@'; `parts` empty means `this`.
  int depth = 0;
  bool data = false;
  std::vector<std::string> parts;
  std::string literal;
  double number = 0;
  bool boolean = false;
  // sub-expression: a helper call
  std::shared_ptr<Expr> head;
  Exprs params;
  HashArgs hash;

  // The helper's name when this is a plain one-part name.
  std::optional<std::string> simple_name() const {
    if (kind == Kind::path && depth == 0 && !data && parts.size() == 1) return parts[0];
    return std::nullopt;
  }
};

struct HashArg {
  std::string key;
  Expr value;
};

struct Call {
  Expr head;
  Exprs params;
  HashArgs hash;
};

struct Node;
using Program = std::vector<Node>;

struct Node {
  enum class Kind { text, mustache, block, partial } kind = Kind::text;
  std::string text;  // text; a partial's name
  bool escape = true;
  bool inverted = false;  // `{{^name}}`
  Call call;
  Program body;
  Program inverse;
  std::optional<Expr> partial_context;
};

inline Node node_of(Node::Kind kind, std::string text = {}) {
  Node n;
  n.kind = kind;
  n.text = std::move(text);
  return n;
}

struct CompileError {
  std::string reason;
};

// --- tokens -----------------------------------------------------------------------------------

struct Token {
  enum class Kind { text, mustache, open, inverse_open, inline_open, else_tag, close, comment, partial, raw }
      kind = Kind::text;
  std::string content;   // text, or the tag's inside without braces and markers
  bool escape = true;
  bool strip_left = false;   // `{{~`
  bool strip_right = false;  // `~}}`
  bool standalone_kind() const {
    return kind == Kind::open || kind == Kind::inverse_open || kind == Kind::inline_open ||
           kind == Kind::else_tag || kind == Kind::close || kind == Kind::comment ||
           kind == Kind::partial;
  }
};

inline Token token_of(Token::Kind kind, std::string content) {
  Token t;
  t.kind = kind;
  t.content = std::move(content);
  return t;
}

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

inline std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// `{{{{name}}}}…{{{{/name}}}}` at `open`: its inside is one raw token. Answers where reading goes on.
// The template's text as tokens: text, tags, comments and raw blocks.
std::vector<Token> tokenize(std::string_view src);

// `~` strips the white space beside a tag; a block tag, comment or partial alone on its line
// takes the line with it.
void control_white_space(std::vector<Token>& tokens);

// The syntax tree of the tokens; the inline partials they define are added to `inline_partials`.
Program build_program(std::vector<Token> tokens, std::map<std::string, Program>& inline_partials);

struct RenderError {
  std::string reason;
};

// The tree filled in against the data.
std::string fill_in(const Program& program, const Data& data, const std::map<std::string, Program>& partials,
                    Escaping escaping);

}  // namespace velquorn::handlebars::detail
