#include <string>
#include <string_view>
#include <vector>

#include "services/mail/handlebars_syntax.h"

namespace velquorn::handlebars::detail {

namespace {

std::size_t read_raw_block(std::string_view src, std::size_t open, std::vector<Token>& tokens) {
  const std::size_t name_end = src.find("}}}}", open + 4);
  if (name_end == std::string_view::npos) throw CompileError{"unclosed raw block"};
  const std::string name(trim(src.substr(open + 4, name_end - open - 4)));
  const std::string closing = "{{{{/" + name + "}}}}";
  const std::size_t close = src.find(closing, name_end + 4);
  if (close == std::string_view::npos) throw CompileError{"unclosed raw block " + name};
  tokens.push_back(token_of(Token::Kind::raw, std::string(src.substr(name_end + 4, close - name_end - 4))));
  return close + closing.size();
}

// A `{{!-- … --}}` comment whose inside starts at `inner`: it runs to its own end marker and may
// hold braces. Answers where its closing braces stand.
std::size_t find_comment_close(std::string_view src, std::size_t inner) {
  const std::size_t end = src.find("--", inner + 3);
  std::size_t close = end == std::string_view::npos ? end : src.find("}}", end);
  while (end != std::string_view::npos && close != std::string_view::npos) {
    // "--}}" or "--~}}"
    const std::size_t dash = src.rfind("--", close);
    if (dash != std::string_view::npos && dash >= inner + 3 &&
        (dash + 2 == close || (dash + 3 == close && src[dash + 2] == '~')))
      break;
    close = src.find("}}", close + 2);
  }
  if (end == std::string_view::npos || close == std::string_view::npos) throw CompileError{"unclosed comment"};
  return close;
}

// The kind and content of a double-braced tag from its inside (markers and `~` already taken off
// the ends, except the leading marker that names the kind).
void classify_tag(Token& token, std::string_view body) {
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
      if (all == "else" || all.starts_with("else ")) {
        token.kind = Token::Kind::else_tag;
        token.content = std::string(trim(std::string_view(all).substr(4)));
      } else {
        token.kind = Token::Kind::mustache;
        token.content = all;
      }
    }
  }
}

// The tag that opens at `open` (double or triple braces, comments included). Answers where
// reading goes on.
std::size_t read_tag(std::string_view src, std::size_t open, std::vector<Token>& tokens) {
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
  if (!triple && src.substr(inner).starts_with("!--")) {
    const std::size_t close = find_comment_close(src, inner);
    token.kind = Token::Kind::comment;
    token.strip_right = src[close - 1] == '~';
    tokens.push_back(token);
    return close + 2;
  }
  const std::string_view closer = triple ? "}}}" : "}}";
  const std::size_t close = src.find(closer, inner);
  if (close == std::string_view::npos) throw CompileError{"unclosed mustache"};
  std::string_view body = src.substr(inner, close - inner);
  if (!body.empty() && body.back() == '~') {
    token.strip_right = true;
    body.remove_suffix(1);
  }
  if (triple) {
    token.kind = Token::Kind::mustache;
    token.escape = false;
    token.content = std::string(trim(body));
  } else {
    classify_tag(token, body);
  }
  tokens.push_back(token);
  return close + closer.size();
}

}  // namespace

std::vector<Token> tokenize(std::string_view src) {
  std::vector<Token> tokens;
  std::string text;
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
      at = open + 2;
      continue;
    }
    text.append(src.substr(at, open - at));
    flush();
    at = src.substr(open).starts_with("{{{{") ? read_raw_block(src, open, tokens) : read_tag(src, open, tokens);
  }
  flush();
  return tokens;
}

void control_white_space(std::vector<Token>& tokens) {
  const auto text_at = [&](std::size_t i) -> Token* {
    return i < tokens.size() && tokens[i].kind == Token::Kind::text ? &tokens[i] : nullptr;
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    Token& t = tokens[i];
    if (t.kind == Token::Kind::text) continue;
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
      if (nl == std::string::npos && i + 1 != tokens.size() - 1) continue;
      const std::size_t upto = nl == std::string::npos ? s.size() : nl;
      bool blank = true;
      for (std::size_t k = 0; k < upto; ++k) blank = blank && (s[k] == ' ' || s[k] == '\t' || s[k] == '\r');
      if (!blank) continue;
      line_end = nl == std::string::npos ? s.size() : nl + 1;
    }
    if (prev) prev->content.erase(line_start);
    if (next) next->content.erase(0, line_end);
  }
}

}  // namespace velquorn::handlebars::detail
