/*
 * Fills in a Handlebars-style template from a flat map of text variables. The source is cut into
 * tokens, white space around the tags is settled on those tokens, Builder turns them into a tree
 * of nodes with the help of ExprParser, and Renderer walks the tree and appends to one string.
 * Inline partials go into a map that Builder fills and Renderer reads, so the whole template is
 * parsed before any of it is filled in. Errors travel as exceptions inside and leave as validation
 * failures.
 */
#include "services/documents/handlebars.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "common/text.h"

namespace velquorn::handlebars {

namespace {

using Data = std::map<std::string, std::string>;

// A stored template is outside input: these bound what filling one in may take. Blocks and
// sub-expressions are read and filled in by recursion, so their nesting is bounded well inside a
// worker thread's stack; partials that include themselves more than once multiply the work with
// each level, so the work and the text made are bounded too. An e-mail stays far inside them all.
constexpr int kMaxNesting = 256;
// Counted in nodes rendered over a whole run, partials and iterations included.
constexpr std::size_t kMaxSteps = 1'000'000;
// 4 MiB. The size is looked at before each node, so the last node's text may still carry the
// output past it.
constexpr std::size_t kMaxOutputBytes = std::size_t{4} << 20;

// --- values -----------------------------------------------------------------------------------

// What an expression evaluates to. Templates only ever see text variables, the data object
// itself and what the helpers answer (booleans and numbers).
struct Value {
  // Undefined is what a missing variable, a missing parameter or a step into nowhere gives; it
  // prints as nothing and counts as false.
  enum class Kind { undefined, null, boolean, number, text, object } kind = Kind::undefined;
  bool boolean = false;
  double number = 0;
  std::string text;
  // Borrowed, not owned: the map given to render() has to outlive the values that point to it.
  const Data* object = nullptr;

  static Value of_text(std::string t) { return Value{Kind::text, false, 0, std::move(t), nullptr}; }
  static Value of_bool(bool b) { return Value{Kind::boolean, b, 0, {}, nullptr}; }
  static Value of_number(double n) { return Value{Kind::number, false, n, {}, nullptr}; }
  static Value of_object(const Data* d) { return Value{Kind::object, false, 0, {}, d}; }
};

// Text is judged by emptiness alone, so the variables "0" and "false" are true, while the number 0
// is false. The data object is true even without entries.
bool truthy(const Value& v) {
  switch (v.kind) {
    case Value::Kind::undefined:
    case Value::Kind::null: return false;
    case Value::Kind::boolean: return v.boolean;
    case Value::Kind::number: return v.number != 0 && !std::isnan(v.number);
    case Value::Kind::text: return !v.text.empty();
    case Value::Kind::object: return true;
  }
  return false;
}

// Whole numbers print without a fraction, so 3.0 gives "3" and 2.5 gives "2.5". The bound on the
// size keeps the cast inside the range of long long; larger values are left to fmt.
std::string number_text(double n) {
  if (std::isnan(n)) return "NaN";
  if (std::isinf(n)) return n > 0 ? "Infinity" : "-Infinity";
  if (n == std::floor(n) && std::fabs(n) < 1e15) return fmt::format("{}", static_cast<long long>(n));
  return fmt::format("{}", n);
}

std::string to_text(const Value& v) {
  switch (v.kind) {
    case Value::Kind::undefined:
    case Value::Kind::null: return "";
    case Value::Kind::boolean: return v.boolean ? "true" : "false";
    case Value::Kind::number: return number_text(v.number);
    case Value::Kind::text: return v.text;
    case Value::Kind::object: return "[object Object]";
  }
  return "";
}

// Kinds are not converted: the number 5 and the text "5" differ, so a result of `len` equals a
// number in the template but not a quoted one. Objects are the same when they are the same map.
bool same(const Value& a, const Value& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Value::Kind::undefined:
    case Value::Kind::null: return true;
    case Value::Kind::boolean: return a.boolean == b.boolean;
    case Value::Kind::number: return a.number == b.number;
    case Value::Kind::text: return a.text == b.text;
    case Value::Kind::object: return a.object == b.object;
  }
  return false;
}

// The whole text has to be a number: "12.5" gives 12.5, while "12 kg" and empty text give none. It
// serves the ordering helpers; `eq` and truthy() don't convert.
std::optional<double> as_number(const Value& v) {
  if (v.kind == Value::Kind::number) return v.number;
  if (v.kind != Value::Kind::text || v.text.empty()) return std::nullopt;
  char* end = nullptr;
  const double n = std::strtod(v.text.c_str(), &end);
  if (end != v.text.c_str() + v.text.size()) return std::nullopt;
  return n;
}

// --- the syntax tree --------------------------------------------------------------------------

struct Expr;
using Exprs = std::vector<Expr>;
// A `key=value` argument. A named type rather than a pair: a pair needs its parts complete where
// it is named, and the value is an Expr inside Expr.
struct HashArg;
using HashArgs = std::vector<HashArg>;

// One struct for all kinds, where `kind` tells which of the fields count. The head sits behind a
// pointer because an Expr can't hold another by value; copies share it, which works because it
// isn't changed after parsing.
struct Expr {
  enum class Kind { path, text, number, boolean, null, undefined, sub } kind = Kind::path;
  // path: `depth` steps up (`../`), data variables start with '@'; `parts` empty means `this`.
  int depth = 0;
  bool data = false;
  // Segments as written, without separators or brackets: `a.b/[c d]` gives a, b and "c d".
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
    // This decides whether a word can name a helper or a built-in block. `../eq`, `a.b`, `@first`,
    // `this` and quoted text give none and are therefore read as values.
    if (kind == Kind::path && depth == 0 && !data && parts.size() == 1) return parts[0];
    return std::nullopt;
  }
};

struct HashArg {
  std::string key;
  Expr value;
};

// The parsed inside of a tag. Whether the head is a helper or a variable is settled by Renderer,
// not here.
struct Call {
  Expr head;
  Exprs params;
  HashArgs hash;
};

struct Node;
using Program = std::vector<Node>;

// Text nodes use `text`, mustaches `escape` and `call`, blocks `inverted`, `call`, `body` and
// `inverse`, partials `text` and `partial_context`; the rest keep their defaults.
struct Node {
  enum class Kind { text, mustache, block, partial } kind = Kind::text;
  std::string text;  // text; a partial's name
  bool escape = true;
  bool inverted = false;  // `{{^name}}`
  Call call;
  Program body;
  // What follows the block's else; empty when there is none, so rendering it then adds nothing.
  Program inverse;
  // Without a value the partial runs in the context of the place that includes it.
  std::optional<Expr> partial_context;
};

Node node_of(Node::Kind kind, std::string text = {}) {
  Node n;
  n.kind = kind;
  n.text = std::move(text);
  return n;
}

// Thrown from any depth of the parse and caught in render(), which gives up the whole template;
// half-moved counters and positions don't matter after it.
struct CompileError {
  std::string reason;
};

// --- tokens -----------------------------------------------------------------------------------

struct Token {
  // `{{^}}` and `{{else}}` share else_tag, whose content holds what follows a chained else. Raw is
  // kept apart from text so that white space control leaves it as written.
  enum class Kind { text, mustache, open, inverse_open, inline_open, else_tag, close, comment, partial, raw }
      kind = Kind::text;
  std::string content;   // text, or the tag's inside without braces and markers
  bool escape = true;
  bool strip_left = false;   // `{{~`
  bool strip_right = false;  // `~}}`
  // Mustaches and raw blocks are missing because they put text on their line, which must then
  // stay.
  bool standalone_kind() const {
    return kind == Kind::open || kind == Kind::inverse_open || kind == Kind::inline_open ||
           kind == Kind::else_tag || kind == Kind::close || kind == Kind::comment ||
           kind == Kind::partial;
  }
};

Token token_of(Token::Kind kind, std::string content) {
  Token t;
  t.kind = kind;
  t.content = std::move(content);
  return t;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result points into the caller's text and must not outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Goes through the source once. Plain text gathers in `text` until a tag begins, so escaped braces
// join the text around them in one token.
std::vector<Token> tokenize(std::string_view src) {
  std::vector<Token> tokens;
  std::string text;
  // Empty text makes no token, so two tags that touch are neighbours in the list; the standalone
  // check depends on that.
  const auto flush = [&] {
    if (!text.empty()) tokens.push_back(token_of(Token::Kind::text, std::move(text)));
    text.clear();
  };
  std::size_t at = 0;
  while (at < src.size()) {
    const std::size_t open = src.find("{{", at);
    if (open == std::string_view::npos) {
      text.append(src.substr(at));
      break;
    }
    if (open > 0 && src[open - 1] == '\\') {
      // An escaped mustache: the braces are text.
      text.append(src.substr(at, open - 1 - at));
      text.append("{{");
      // The rest of the tag comes out as text on the next round, since closing braces alone mean
      // nothing: `a\{{b}}` gives `a{{b}}`.
      at = open + 2;
      continue;
    }
    text.append(src.substr(at, open - at));
    flush();

    // Has to come before the test for three braces, which four braces would pass as well.
    if (src.substr(open).starts_with("{{{{")) {
      const std::size_t name_end = src.find("}}}}", open + 4);
      if (name_end == std::string_view::npos) throw CompileError{"unclosed raw block"};
      const std::string name(trim(src.substr(open + 4, name_end - open - 4)));
      // The end tag must repeat the name exactly. Everything up to it is copied unread, so tags
      // inside a raw block print as they stand.
      const std::string closing = "{{{{/" + name + "}}}}";
      const std::size_t close = src.find(closing, name_end + 4);
      if (close == std::string_view::npos) throw CompileError{"unclosed raw block " + name};
      tokens.push_back(token_of(Token::Kind::raw, std::string(src.substr(name_end + 4, close - name_end - 4))));
      at = close + closing.size();
      continue;
    }

    std::size_t inner = open + 2;
    bool triple = false;
    if (inner < src.size() && src[inner] == '{') {
      triple = true;
      ++inner;
    }
    Token token;
    if (inner < src.size() && src[inner] == '~') {
      token.strip_left = true;
      ++inner;
    }
    // Comments run to their own end marker and may hold braces.
    if (!triple && src.substr(inner).starts_with("!--")) {
      // The comment ends at the first closing braces with dashes right before them, not at the
      // first closing braces: in `{{!-- a -- b }} c --}}` the braces after b are passed over and
      // the second pair ends it.
      const std::size_t end = src.find("--", inner + 3);
      std::size_t close = end == std::string_view::npos ? end : src.find("}}", end);
      while (end != std::string_view::npos && close != std::string_view::npos) {
        // "--}}" or "--~}}"
        const std::size_t dash = src.rfind("--", close);
        // The lower bound keeps the comment's own opening dashes from being taken for its end
        // marker.
        if (dash != std::string_view::npos && dash >= inner + 3 &&
            (dash + 2 == close || (dash + 3 == close && src[dash + 2] == '~')))
          break;
        close = src.find("}}", close + 2);
      }
      if (end == std::string_view::npos || close == std::string_view::npos)
        throw CompileError{"unclosed comment"};
      // The token stays in the list although it prints nothing, because a comment alone on its
      // line still takes the line with it.
      token.kind = Token::Kind::comment;
      token.strip_right = src[close - 1] == '~';
      tokens.push_back(token);
      at = close + 2;
      continue;
    }
    const std::string_view closer = triple ? "}}}" : "}}";
    const std::size_t close = src.find(closer, inner);
    if (close == std::string_view::npos) throw CompileError{"unclosed mustache"};
    std::string_view body = src.substr(inner, close - inner);
    if (!body.empty() && body.back() == '~') {
      token.strip_right = true;
      body.remove_suffix(1);
    }
    // Moved on before the branches below, as the one for three braces goes straight to the next
    // round.
    at = close + closer.size();
    if (triple) {
      token.kind = Token::Kind::mustache;
      token.escape = false;
      token.content = std::string(trim(body));
      tokens.push_back(token);
      continue;
    }
    // An empty tag falls through to the default case and becomes a mustache without content, which
    // ExprParser later refuses.
    const char marker = body.empty() ? '\0' : body.front();
    const std::string rest(trim(body.substr(body.empty() ? 0 : 1)));
    switch (marker) {
      case '!': token.kind = Token::Kind::comment; break;
      case '#':
        if (!rest.empty() && rest.front() == '*') {
          token.kind = Token::Kind::inline_open;
          token.content = std::string(trim(std::string_view(rest).substr(1)));
        } else {
          token.kind = Token::Kind::open;
          token.content = rest;
        }
        break;
      case '^':
        // With nothing after it, `^` is an else for the open block; with a name it opens a block
        // of its own that shows when the value is false.
        token.kind = rest.empty() ? Token::Kind::else_tag : Token::Kind::inverse_open;
        token.content = rest;
        break;
      case '/': token.kind = Token::Kind::close; token.content = rest; break;
      case '>': token.kind = Token::Kind::partial; token.content = rest; break;
      case '&':
        token.kind = Token::Kind::mustache;
        token.escape = false;
        token.content = rest;
        break;
      default: {
        const std::string all(trim(body));
        // The space matters: `{{elsewhere}}` is an ordinary variable. For `{{else if x}}` the
        // content becomes `if x`, ready to be parsed like the inside of an opening tag.
        if (all == "else" || all.starts_with("else ")) {
          token.kind = Token::Kind::else_tag;
          token.content = std::string(trim(std::string_view(all).substr(4)));
        } else {
          token.kind = Token::Kind::mustache;
          token.content = all;
        }
      }
    }
    tokens.push_back(token);
  }
  flush();
  return tokens;
}

// `~` strips the white space beside a tag; a block tag, comment or partial alone on its line
// takes the line with it.
void control_white_space(std::vector<Token>& tokens) {
  // Gives null past the end and for tokens that aren't text, so callers need no range check on the
  // right side.
  const auto text_at = [&](std::size_t i) -> Token* {
    return i < tokens.size() && tokens[i].kind == Token::Kind::text ? &tokens[i] : nullptr;
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    Token& t = tokens[i];
    if (t.kind == Token::Kind::text) continue;
    // Strips across line ends too. The text is changed in place and no token is removed, so
    // indexes hold through both passes; Builder drops text that ended up empty.
    if (t.strip_left && i > 0)
      if (Token* prev = text_at(i - 1)) {
        std::string& s = prev->content;
        while (!s.empty() && is_space(s.back())) s.pop_back();
      }
    if (t.strip_right)
      if (Token* next = text_at(i + 1)) {
        std::string& s = next->content;
        std::size_t n = 0;
        while (n < s.size() && is_space(s[n])) ++n;
        s.erase(0, n);
      }
  }
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!tokens[i].standalone_kind()) continue;
    Token* prev = i > 0 ? text_at(i - 1) : nullptr;
    Token* next = text_at(i + 1);
    // A neighbour that isn't text is another tag on the same line, so this one doesn't stand
    // alone.
    if (i > 0 && !prev) continue;
    if (i + 1 < tokens.size() && !next) continue;
    std::size_t line_start = 0;
    if (prev) {
      const std::string& s = prev->content;
      const std::size_t nl = s.rfind('\n');
      if (nl == std::string::npos && i - 1 != 0) continue;
      line_start = nl == std::string::npos ? 0 : nl + 1;
      bool blank = true;
      for (std::size_t k = line_start; k < s.size(); ++k) blank = blank && (s[k] == ' ' || s[k] == '\t');
      if (!blank) continue;
    }
    std::size_t line_end = 0;
    if (next) {
      const std::string& s = next->content;
      const std::size_t nl = s.find('\n');
      // Text without a line end passes only as the last token, where the end of the template
      // closes the line.
      if (nl == std::string::npos && i + 1 != tokens.size() - 1) continue;
      const std::size_t upto = nl == std::string::npos ? s.size() : nl;
      bool blank = true;
      // The carriage return is allowed so that templates with CRLF line ends behave like the
      // others.
      for (std::size_t k = 0; k < upto; ++k) blank = blank && (s[k] == ' ' || s[k] == '\t' || s[k] == '\r');
      if (!blank) continue;
      line_end = nl == std::string::npos ? s.size() : nl + 1;
    }
    // Nothing is cut until both sides have proved blank. With "a\n  " before the tag and "\nb"
    // after it, line_start is 2 and line_end is 1, which leaves "a\n" and "b": the indentation and
    // one line end go.
    if (prev) prev->content.erase(line_start);
    if (next) next->content.erase(0, line_end);
  }
}

// --- expressions ------------------------------------------------------------------------------

class ExprParser {
 public:
  // Keeps a view, so the tag's text must outlive the parser; Builder passes the content of tokens
  // it holds.
  explicit ExprParser(std::string_view s) : s_(s) {}

  // The first item is the head, the rest its arguments. All of the text has to be used up, so a
  // stray `)` is refused here after parse_rest stops at it.
  Call call() {
    Call c;
    skip();
    c.head = item();
    parse_rest(c.params, c.hash);
    skip();
    if (at_ != s_.size()) throw CompileError{"unexpected text in a tag"};
    return c;
  }

  bool done() {
    skip();
    return at_ == s_.size();
  }

 private:
  // Stops in front of `)` without taking it: item() consumes it for a sub-expression, and call()
  // treats it as an error.
  void parse_rest(Exprs& params, HashArgs& hash) {
    while (true) {
      skip();
      if (at_ == s_.size() || s_[at_] == ')') return;
      // key=value
      std::size_t k = at_;
      while (k < s_.size() && !is_space(s_[k]) && s_[k] != '=' && s_[k] != ')' && s_[k] != '(') ++k;
      // The look ahead doesn't move at_, so a word without `=` is read again from its start by
      // item(). `includeZero=true` gives the key includeZero and the boolean true.
      if (k < s_.size() && s_[k] == '=' && k > at_) {
        std::string key(s_.substr(at_, k - at_));
        at_ = k + 1;
        hash.push_back(HashArg{std::move(key), item()});
      } else {
        if (!hash.empty()) throw CompileError{"a parameter after a hash argument"};
        params.push_back(item());
      }
    }
  }

  void skip() {
    while (at_ < s_.size() && is_space(s_[at_])) ++at_;
  }

  // Reads one sub-expression, quoted text or bare word and leaves at_ just behind it. It fails on
  // empty input, so a caller always gets a real expression or an exception.
  Expr item() {
    skip();
    if (at_ == s_.size()) throw CompileError{"an expression is missing"};
    const char c = s_[at_];
    Expr e;
    if (c == '(') {
      if (++depth_ > kMaxNesting) throw CompileError{"sub-expressions nest too deeply"};
      ++at_;
      e.kind = Expr::Kind::sub;
      e.head = std::make_shared<Expr>(item());
      parse_rest(e.params, e.hash);
      if (at_ >= s_.size() || s_[at_] != ')') throw CompileError{"unclosed sub-expression"};
      ++at_;
      --depth_;
      return e;
    }
    if (c == '"' || c == '\'') {
      // There is no escape inside quotes: text ends at the next quote of the same sort, and the
      // other sort may stand in it, as in "it's".
      const std::size_t end = s_.find(c, at_ + 1);
      if (end == std::string_view::npos) throw CompileError{"unclosed string"};
      e.kind = Expr::Kind::text;
      e.literal = std::string(s_.substr(at_ + 1, end - at_ - 1));
      at_ = end + 1;
      return e;
    }
    std::size_t end = at_;
    // Brackets let a segment hold spaces, as in `[first name]`; the loop below then takes whatever
    // path follows the bracket.
    if (c == '[') {
      end = s_.find(']', at_);
      if (end == std::string_view::npos) throw CompileError{"unclosed segment"};
      ++end;
    }
    while (end < s_.size() && !is_space(s_[end]) && s_[end] != ')' && s_[end] != '(' && s_[end] != '=') ++end;
    // A stray "=" reads as no word at all; without this the arguments' loop would never move on.
    if (end == at_) throw CompileError{"unexpected text in a tag"};
    const std::string word(s_.substr(at_, end - at_));
    at_ = end;
    // The whole word is compared, so a variable such as `trueish` stays a path.
    if (word == "true" || word == "false") {
      e.kind = Expr::Kind::boolean;
      e.boolean = word == "true";
      return e;
    }
    if (word == "null") {
      e.kind = Expr::Kind::null;
      return e;
    }
    if (word == "undefined") {
      e.kind = Expr::Kind::undefined;
      return e;
    }
    if (!word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) ||
                          (word[0] == '-' && word.size() > 1))) {
      char* stop = nullptr;
      const double n = std::strtod(word.c_str(), &stop);
      // A word that starts like a number but has more behind it, such as `2nd`, is read as a path
      // instead.
      if (stop == word.c_str() + word.size()) {
        e.kind = Expr::Kind::number;
        e.number = n;
        return e;
      }
    }
    return path(word);
  }

  // `../../name` gives depth 2 and the part name, `@index` sets `data` with the part index, and
  // `this` or `.` gives no parts, which means the context itself.
  static Expr path(std::string_view word) {
    Expr e;
    e.kind = Expr::Kind::path;
    if (!word.empty() && word[0] == '@') {
      e.data = true;
      word.remove_prefix(1);
    }
    while (word.starts_with("../")) {
      ++e.depth;
      word.remove_prefix(3);
    }
    if (word.starts_with("./")) word.remove_prefix(2);
    if (word == "this" || word == "." || word.empty()) return e;
    if (word.starts_with("this.") || word.starts_with("this/")) word.remove_prefix(5);
    std::size_t start = 0;
    // The bound includes the end so that a trailing separator is noticed: for `a.` the second
    // round starts at 2, finds an empty segment and throws.
    while (start <= word.size()) {
      std::size_t end = start;
      // Dots and slashes inside brackets belong to the name, which makes `[a.b]` a single part.
      if (end < word.size() && word[end] == '[') {
        end = word.find(']', start);
        if (end == std::string_view::npos) throw CompileError{"unclosed segment"};
        e.parts.emplace_back(word.substr(start + 1, end - start - 1));
        ++end;
      } else {
        while (end < word.size() && word[end] != '.' && word[end] != '/') ++end;
        if (end == start) throw CompileError{"an empty path segment"};
        e.parts.emplace_back(word.substr(start, end - start));
      }
      if (end >= word.size()) break;
      start = end + 1;
    }
    return e;
  }

  std::string_view s_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

// --- building the tree ------------------------------------------------------------------------

class Builder {
 public:
  // The map belongs to the caller and is filled while parsing.
  Builder(std::vector<Token> tokens, std::map<std::string, Program>& inline_partials)
      : tokens_(std::move(tokens)), partials_(inline_partials) {}

  Program build() {
    Program program = sequence(std::nullopt);
    if (at_ != tokens_.size()) throw CompileError{"a closing tag without its block"};
    return program;
  }

 private:
  // Nodes until the block named `open` ends (at its else or close tag), or the end.
  Program sequence(const std::optional<std::string>& open) {
    // Each case moves at_ past what it has read. Else and close tags are the exception: they stay
    // current, so that the caller that opened the block can check them.
    Program out;
    while (at_ < tokens_.size()) {
      Token& t = tokens_[at_];
      switch (t.kind) {
        case Token::Kind::text:
          // White space control can leave text tokens empty; they would add steps without adding
          // text.
          if (!t.content.empty()) out.push_back(node_of(Node::Kind::text, t.content));
          ++at_;
          break;
        case Token::Kind::raw:
          out.push_back(node_of(Node::Kind::text, t.content));
          ++at_;
          break;
        case Token::Kind::comment: ++at_; break;
        case Token::Kind::mustache: {
          Node n = node_of(Node::Kind::mustache);
          n.escape = t.escape;
          n.call = ExprParser(t.content).call();
          out.push_back(std::move(n));
          ++at_;
          break;
        }
        case Token::Kind::partial: {
          ExprParser p(t.content);
          Call c = p.call();
          Node n = node_of(Node::Kind::partial);
          // Quoted text allows names that aren't one plain word, such as those with a slash.
          if (c.head.kind == Expr::Kind::text) n.text = c.head.literal;
          else if (const auto name = c.head.simple_name()) n.text = *name;
          else throw CompileError{"a partial needs a name"};
          if (!c.params.empty()) n.partial_context = c.params[0];
          out.push_back(std::move(n));
          ++at_;
          break;
        }
        case Token::Kind::inline_open: {
          Call c = ExprParser(t.content).call();
          if (c.head.simple_name() != "inline" || c.params.size() != 1 ||
              c.params[0].kind != Expr::Kind::text)
            throw CompileError{"only inline partials are supported as decorators"};
          ++at_;
          // Held in a named variable so that the level counts until the body has been read.
          const Nested level(depth_);
          Program body = sequence(std::string("inline"));
          expect_close("inline");
          // Stored during parsing, wherever the definition stands, so a partial can be used above
          // its definition and outside the block that holds it. A second definition of the same
          // name replaces the first.
          partials_[c.params[0].literal] = std::move(body);
          break;
        }
        case Token::Kind::open:
        case Token::Kind::inverse_open: {
          out.push_back(block(t.kind == Token::Kind::inverse_open));
          break;
        }
        case Token::Kind::else_tag:
        case Token::Kind::close:
          // At the top level there is no block to end, so such a tag is an error; inside a block
          // it just ends the sequence.
          if (!open) throw CompileError{"a closing or else tag outside any block"};
          return out;
      }
    }
    if (open) throw CompileError{"unclosed block " + *open};
    return out;
  }

  // Counts one level of nesting for as long as it lives.
  struct Nested {
    explicit Nested(int& depth) : depth_(depth) {
      if (++depth_ > kMaxNesting) throw CompileError{"blocks nest too deeply"};
    }
    // Runs on every way out of the scope, so the early return for a chained else needs no reset.
    ~Nested() { --depth_; }
    int& depth_;
  };

  // Expects at_ on the opening tag and leaves it behind the closing one. An else without content
  // switches from body to inverse under the same name.
  Node block(bool inverted) {
    const Nested level(depth_);
    Node n = node_of(Node::Kind::block);
    n.inverted = inverted;
    n.call = ExprParser(tokens_[at_].content).call();
    const auto name = block_name(n.call);
    ++at_;
    n.body = sequence(name);
    if (at_ < tokens_.size() && tokens_[at_].kind == Token::Kind::else_tag) {
      const std::string chained = tokens_[at_].content;
      if (chained.empty()) {
        ++at_;
        n.inverse = sequence(name);
      } else {
        // `{{else if x}}`: the rest of the block is a block of its own, closed by ours.
        tokens_[at_].kind = Token::Kind::open;
        // `{{#if a}}A{{else if b}}B{{else}}C{{/if}}` becomes a block for a with body A, whose
        // inverse holds a block for b with body B and inverse C. The close tag is left unread and
        // is matched against the outer name.
        n.inverse.push_back(block_chained());
        return finish(std::move(n), name, /*close_consumed=*/true);
      }
    }
    return finish(std::move(n), name, false);
  }

  // The chained block of an `{{else if …}}`, which ends at the outer block's close tag.
  Node block_chained() {
    // Each link of an else-if chain counts as a level of nesting, since each one recurses.
    const Nested level(depth_);
    Node n = node_of(Node::Kind::block);
    n.call = ExprParser(tokens_[at_].content).call();
    const auto name = block_name(n.call);
    ++at_;
    n.body = sequence(name);
    if (at_ < tokens_.size() && tokens_[at_].kind == Token::Kind::else_tag) {
      if (tokens_[at_].content.empty()) {
        ++at_;
        n.inverse = sequence(name);
      } else {
        tokens_[at_].kind = Token::Kind::open;
        // Doesn't look for a close tag: the one tag at the end of the chain belongs to the
        // outermost block.
        n.inverse.push_back(block_chained());
      }
    }
    return n;
  }

  Node finish(Node n, const std::string& name, bool) {
    expect_close(name);
    return n;
  }

  void expect_close(const std::string& name) {
    if (at_ >= tokens_.size() || tokens_[at_].kind != Token::Kind::close)
      throw CompileError{"unclosed block " + name};
    if (std::string(trim(tokens_[at_].content)) != name)
      throw CompileError{name + " doesn't match " + tokens_[at_].content};
    ++at_;
  }

  // Rebuilt from the head alone, so parameters take no part in matching: `{{#if x}}` is closed by
  // `{{/if}}`.
  static std::string block_name(const Call& c) {
    if (c.head.kind == Expr::Kind::path) {
      std::string name = c.head.data ? "@" : "";
      for (int i = 0; i < c.head.depth; ++i) name += "../";
      for (std::size_t i = 0; i < c.head.parts.size(); ++i) name += (i ? "." : "") + c.head.parts[i];
      return name.empty() ? "this" : name;
    }
    throw CompileError{"a block needs a name"};
  }

  std::vector<Token> tokens_;
  // The next token to read.
  std::size_t at_ = 0;
  int depth_ = 0;
  std::map<std::string, Program>& partials_;
};

// --- rendering --------------------------------------------------------------------------------

struct RenderError {
  std::string reason;
};

struct Frame {
  explicit Frame(Value c) : context(std::move(c)) {}
  // What `this` and plain names refer to while the frame is on top.
  Value context;
  // Data variables of an #each iteration.
  std::optional<Value> index, key, first, last;
};

// Meant for one run per object: the root frame, the step count and the nesting depth are not reset
// between runs.
class Renderer {
 public:
  Renderer(const Data& data, const std::map<std::string, Program>& partials, Escaping escaping)
      : root_(Value::of_object(&data)), partials_(partials), escape_(escaping == Escaping::html) {}

  std::string run(const Program& program) {
    std::string out;
    // The root frame lies at the bottom of the stack, so steps up with `../` end at the data
    // object.
    frames_.push_back(Frame(root_));
    render(program, out);
    return out;
  }

 private:
  void render(const Program& program, std::string& out) {
    // Nodes and partials recurse through here. The bound is twice that of the parser because
    // partials add levels the parser doesn't see.
    if (++depth_ > kMaxNesting * 2) throw RenderError{"the template nests too deeply"};
    for (const Node& node : program) {
      if (++steps_ > kMaxSteps || out.size() > kMaxOutputBytes)
        throw RenderError{"the template makes too much text"};
      switch (node.kind) {
        case Node::Kind::text: out += node.text; break;
        case Node::Kind::mustache: {
          const std::string text = to_text(evaluate_call(node.call, true));
          // Escaping needs both the tag and the output mode to ask for it; three braces or `&`
          // turn it off for one tag.
          out += node.escape && escape_ ? escape_html(text) : text;
          break;
        }
        case Node::Kind::block: block(node, out); break;
        case Node::Kind::partial: {
          // The names known here are the inline partials of the template itself.
          const auto found = partials_.find(node.text);
          if (found == partials_.end())
            throw RenderError{"The partial " + node.text + " could not be found"};
          // Stops a partial that includes itself without end long before the step count would.
          if (++partial_depth_ > 64) throw RenderError{"partials nest too deeply"};
          if (node.partial_context) {
            // The argument is evaluated against the current frame before the new one goes on the
            // stack. Without an argument no frame is added, so `../` means the same inside the
            // partial as outside.
            frames_.push_back(Frame(evaluate(*node.partial_context)));
            render(found->second, out);
            frames_.pop_back();
          } else {
            render(found->second, out);
          }
          --partial_depth_;
          break;
        }
      }
    }
    --depth_;
  }

  // The extra frame is what lets `../` inside the block reach the context around it.
  void with_context(const Value& context, const Program& program, std::string& out) {
    frames_.push_back(Frame(context));
    render(program, out);
    frames_.pop_back();
  }

  // Built-in blocks are tried first, then value helpers, then plain values, so a variable that
  // shares a name with one of the former can't open a block by that name.
  void block(const Node& node, std::string& out) {
    const auto name = node.call.head.simple_name();
    // A missing parameter counts as undefined, so `with` or `each` without one takes the false
    // branch instead of failing.
    const auto param = [&](std::size_t i) {
      return i < node.call.params.size() ? evaluate(node.call.params[i]) : Value{};
    };
    const auto run = [&](bool which) { render(which ? node.body : node.inverse, out); };
    if (name == "if" || name == "unless") {
      if (node.call.params.size() != 1) throw RenderError{"#" + *name + " needs one parameter"};
      bool value = truthy(param(0));
      const Value v = param(0);
      // With includeZero=true a number passes whatever its value, so a zero runs the body. Text
      // and undefined values are unaffected.
      for (const auto& [key, expr] : node.call.hash)
        if (key == "includeZero" && truthy(evaluate(expr)) && v.kind == Value::Kind::number) value = true;
      // `unless` and the inverted form each flip the answer, so `{{^unless x}}` acts like `{{#if
      // x}}`.
      if (name == "unless") value = !value;
      run(node.inverted ? !value : value);
      return;
    }
    if (name == "with") {
      const Value v = param(0);
      if (truthy(v) != node.inverted) with_context(v, node.body, out);
      else render(node.inverse, out);
      return;
    }
    if (name == "each") {
      const Value v = param(0);
      // Only the data object can be iterated; text, numbers and undefined values take the else
      // part, as does an object without entries.
      if (v.kind == Value::Kind::object && !v.object->empty() && !node.inverted) {
        std::size_t i = 0;
        const std::size_t n = v.object->size();
        // The map is ordered, so variables come in the order of their keys, not in the order they
        // were added.
        for (const auto& [key, text] : *v.object) {
          // The variable's text becomes the context. With two entries the first has index 0, first
          // true and last false, the second index 1, first false and last true.
          Frame f(Value::of_text(text));
          f.index = Value::of_number(double(i));
          f.key = Value::of_text(key);
          f.first = Value::of_bool(i == 0);
          f.last = Value::of_bool(i + 1 == n);
          frames_.push_back(std::move(f));
          render(node.body, out);
          frames_.pop_back();
          ++i;
        }
      } else {
        render(node.inverse, out);
      }
      return;
    }
    if (name && is_helper(*name)) {
      // A value helper used as a block: its answer decides like #if.
      const bool value = truthy(evaluate_call(node.call, false));
      run(node.inverted ? !value : value);
      return;
    }
    // A name with parameters must be a helper; taking it for a variable would hide a misspelt
    // helper.
    if (!node.call.params.empty()) throw RenderError{"Missing helper: " + block_name(node)};
    // A plain name: the block runs in the value's context when the value is true.
    const Value v = evaluate(node.call.head);
    const bool value = truthy(v);
    if (node.inverted) {
      if (!value) render(node.body, out);
      else render(node.inverse, out);
      return;
    }
    if (!value) {
      // A boolean has no fields to offer, so `{{#@last}}` keeps the surrounding context. Text
      // becomes the context, and other variables then need `../` in front.
      render(node.inverse, out);
    } else if (v.kind == Value::Kind::boolean) {
      render(node.body, out);
    } else {
      with_context(v, node.body, out);
    }
  }

  static std::string block_name(const Node& node) {
    std::string name;
    for (const auto& p : node.call.head.parts) name += (name.empty() ? "" : ".") + p;
    return name;
  }

  static bool is_helper(const std::string& name) {
    // Must match the branches in helper(), where `lookup` is what remains at the end: a name added
    // here alone would act as a lookup. These names hide variables of the same name; `lookup this
    // "len"` still reaches one in the data object.
    static const char* const helpers[] = {"eq", "ne", "gt", "gte", "lt", "lte", "and", "or",
                                          "not", "len", "lookup", "log"};
    for (const char* h : helpers)
      if (name == h) return true;
    return false;
  }

  // A mustache's or sub-expression's call: a helper with its parameters, or a plain value.
  Value evaluate_call(const Call& call, bool mustache) {
    const auto name = call.head.simple_name();
    if (name && is_helper(*name)) return helper(*name, call.params);
    // Arguments on something that isn't a helper are an error instead of being ignored.
    if (!call.params.empty() || !call.hash.empty()) {
      std::string shown;
      for (const auto& p : call.head.parts) shown += (shown.empty() ? "" : ".") + p;
      throw RenderError{"Missing helper: \"" + shown + "\""};
    }
    (void)mustache;
    return evaluate(call.head);
  }

  // All parameters are evaluated first, so `and` and `or` don't skip their second one and an error
  // in it is still raised, even for `log`, which prints nothing.
  Value helper(const std::string& name, const Exprs& params) {
    std::vector<Value> args;
    for (const auto& p : params) args.push_back(evaluate(p));
    // A lower bound: further parameters are accepted and left unused.
    const auto need = [&](std::size_t n) {
      if (args.size() < n)
        throw RenderError{fmt::format("Helper {} needs {} parameters", name, n)};
    };
    if (name == "log") return Value{};
    if (name == "eq" || name == "ne") {
      need(2);
      const bool equal = same(args[0], args[1]);
      return Value::of_bool(name == "eq" ? equal : !equal);
    }
    if (name == "gt" || name == "gte" || name == "lt" || name == "lte") {
      need(2);
      int order = 0;
      const auto a = as_number(args[0]);
      const auto b = as_number(args[1]);
      // Numbers written as text compare by value, so "9" is below "10". If either side isn't a
      // number both compare as text, byte by byte, which puts "9" above "10 kg".
      if (a && b) order = *a < *b ? -1 : (*a > *b ? 1 : 0);
      else {
        const std::string x = to_text(args[0]), y = to_text(args[1]);
        order = x < y ? -1 : (x > y ? 1 : 0);
      }
      if (name == "gt") return Value::of_bool(order > 0);
      if (name == "gte") return Value::of_bool(order >= 0);
      if (name == "lt") return Value::of_bool(order < 0);
      return Value::of_bool(order <= 0);
    }
    if (name == "and" || name == "or") {
      need(2);
      // Answers a boolean, not one of the operands, so `{{or a b}}` prints true or false.
      return Value::of_bool(name == "and" ? truthy(args[0]) && truthy(args[1])
                                          : truthy(args[0]) || truthy(args[1]));
    }
    if (name == "not") {
      need(1);
      return Value::of_bool(!truthy(args[0]));
    }
    if (name == "len") {
      need(1);
      if (args[0].kind == Value::Kind::text)
        return Value::of_number(double(unicode::code_point_count(args[0].text)));
      if (args[0].kind == Value::Kind::object) return Value::of_number(double(args[0].object->size()));
      return Value::of_number(0);
    }
    // lookup
    need(2);
    // The key is turned into text, so the number 5 finds the variable "5". A missing key gives
    // undefined, not an error.
    if (args[0].kind != Value::Kind::object) return Value{};
    const auto found = args[0].object->find(to_text(args[1]));
    return found == args[0].object->end() ? Value{} : Value::of_text(found->second);
  }

  Value evaluate(const Expr& e) {
    switch (e.kind) {
      case Expr::Kind::text: return Value::of_text(e.literal);
      case Expr::Kind::number: return Value::of_number(e.number);
      case Expr::Kind::boolean: return Value::of_bool(e.boolean);
      case Expr::Kind::null: {
        Value v;
        v.kind = Value::Kind::null;
        return v;
      }
      case Expr::Kind::undefined: return Value{};
      case Expr::Kind::sub: {
        // Puts the sub-expression in the form of a tag's call, so helpers work the same nested or
        // alone.
        Call c{*e.head, e.params, e.hash};
        return evaluate_call(c, false);
      }
      case Expr::Kind::path: break;
    }
    if (e.data) {
      if (e.parts.empty()) return Value{};
      const std::string& first = e.parts[0];
      Value v;
      // The data object is reachable this way from any depth, also where a partial or `with` has
      // set another context.
      if (first == "root") v = root_;
      else {
        // The innermost iteration that has the variable, `depth` iterations out.
        int skip = e.depth;
        // Only frames with the variable use up a step, so `with` frames between iterations don't
        // count. For `@../index` skip starts at 1: the inner iteration lowers it to 0 and the next
        // one out supplies the value.
        for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
          const std::optional<Value>* slot = first == "index" ? &it->index
                                             : first == "key" ? &it->key
                                             : first == "first" ? &it->first
                                             : first == "last" ? &it->last
                                                               : nullptr;
          if (!slot) return Value{};
          if (slot->has_value()) {
            if (skip-- == 0) {
              v = **slot;
              break;
            }
          }
        }
      }
      // Starts at 1 because the first part was the data variable's own name: `@root.name` goes on
      // with name.
      return descend(v, e.parts, 1);
    }
    const std::size_t depth = std::size_t(e.depth);
    // Climbing past the root gives undefined. With three frames, depth 1 picks frames_[1] and
    // depth 3 is out of range.
    if (depth >= frames_.size()) return Value{};
    return descend(frames_[frames_.size() - 1 - depth].context, e.parts, 0);
  }

  // The data is flat, so after one step into the object there is only text, whose single property
  // is `length`. `customer.name` therefore gives undefined; a variable whose name holds a dot is
  // reached as `[customer.name]`.
  static Value descend(Value v, const std::vector<std::string>& parts, std::size_t from) {
    for (std::size_t i = from; i < parts.size(); ++i) {
      if (v.kind == Value::Kind::object) {
        const auto found = v.object->find(parts[i]);
        v = found == v.object->end() ? Value{} : Value::of_text(found->second);
      } else if (v.kind == Value::Kind::text && parts[i] == "length") {
        v = Value::of_number(double(unicode::code_point_count(v.text)));
      } else {
        return Value{};
      }
    }
    return v;
  }

  Value root_;
  const std::map<std::string, Program>& partials_;
  bool escape_ = true;
  // The innermost frame is last.
  std::vector<Frame> frames_;
  int partial_depth_ = 0;
  int depth_ = 0;
  std::size_t steps_ = 0;
};

}  // namespace

// Replaces byte by byte in one pass, so the ampersands it adds are not escaped again. Bytes
// outside ASCII are copied unchanged, which keeps UTF-8 text whole.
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

Result<std::string> render(std::string_view source, const Data& data, Escaping escaping) {
  // Declared outside both steps because Builder writes to it and Renderer reads it by reference.
  std::map<std::string, Program> partials;
  Program program;
  try {
    auto tokens = tokenize(source);
    control_white_space(tokens);
    // The tree holds its own copies of the text, so the tokens may go once it is built.
    program = Builder(std::move(tokens), partials).build();
  } catch (const CompileError& e) {
    return fail(AppError::validation("The template could not be read: " + e.reason));
  }
  // Kept apart from the first try so that the message tells a template that can't be read from one
  // that fails on filling in. Text made before a failure is dropped.
  try {
    return Renderer(data, partials, escaping).run(program);
  } catch (const RenderError& e) {
    return fail(AppError::validation("The template could not be filled in: " + e.reason));
  }
}

}  // namespace velquorn::handlebars
