/*
 * Builds the program tree of a template from its tokens. Builder walks the token list once with a
 * single position, calling itself for nested blocks, and gives the text inside each tag to an
 * ExprParser, which reads a head, its parameters and its hash arguments. Inline partials go into
 * the caller's map and leave no node behind. Faults are thrown as CompileError and end the whole
 * build, so no half-built tree is returned.
 */
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/mail/handlebars_syntax.h"

namespace velquorn::handlebars::detail {

namespace {

// --- expressions ------------------------------------------------------------------------------

class ExprParser {
 public:
  // Only a view is kept, so the tag's text must outlive the parser; Builder passes the content of
  // tokens it owns.
  explicit ExprParser(std::string_view s) : s_(s) {}

  Call call() {
    Call c;
    skip();
    c.head = item();
    parse_rest(c.params, c.hash);
    skip();
    // parse_rest also stops at ")", so a tag such as {{name a)}} ends up here with text left over.
    if (at_ != s_.size()) throw CompileError{"unexpected text in a tag"};
    return c;
  }

  bool done() {
    skip();
    return at_ == s_.size();
  }

 private:
  // Stops at the end or on a ")" without consuming it: the sub-expression that opened the bracket
  // takes it, and call() refuses it.
  void parse_rest(Exprs& params, HashArgs& hash) {
    while (true) {
      skip();
      if (at_ == s_.size() || s_[at_] == ')') return;
      // key=value
      std::size_t k = at_;
      while (k < s_.size() && !is_space(s_[k]) && s_[k] != '=' && s_[k] != ')' && s_[k] != '(') ++k;
      // Requiring k > at_ means a key has at least one character. For "a=1" the key is "a" and
      // reading goes on at "1".
      if (k < s_.size() && s_[k] == '=' && k > at_) {
        std::string key(s_.substr(at_, k - at_));
        at_ = k + 1;
        hash.push_back(HashArg{std::move(key), item()});
      } else {
        // Positional parameters must come first: "f a=1 b" is refused at b.
        if (!hash.empty()) throw CompileError{"a parameter after a hash argument"};
        params.push_back(item());
      }
    }
  }

  void skip() {
    while (at_ < s_.size() && is_space(s_[at_])) ++at_;
  }

  Expr item() {
    skip();
    if (at_ == s_.size()) throw CompileError{"an expression is missing"};
    const char c = s_[at_];
    Expr e;
    if (c == '(') {
      // Limits how deep item() calls itself. The count is not restored on a throw, which does no
      // harm because the parser is then abandoned.
      if (++depth_ > kMaxNesting) throw CompileError{"sub-expressions nest too deeply"};
      ++at_;
      e.kind = Expr::Kind::sub;
      // The head is itself an item. For "(eq a b)" the head is eq and the parameters are a and b.
      e.head = std::make_shared<Expr>(item());
      parse_rest(e.params, e.hash);
      if (at_ >= s_.size() || s_[at_] != ')') throw CompileError{"unclosed sub-expression"};
      ++at_;
      --depth_;
      return e;
    }
    if (c == '"' || c == '\'') {
      // The next quote of the same kind ends the string, as a backslash has no special meaning. A
      // double quote can stand inside single quotes, and the other way round.
      const std::size_t end = s_.find(c, at_ + 1);
      if (end == std::string_view::npos) throw CompileError{"unclosed string"};
      e.kind = Expr::Kind::text;
      e.literal = std::string(s_.substr(at_ + 1, end - at_ - 1));
      at_ = end + 1;
      return e;
    }
    std::size_t end = at_;
    // The search for "]" lets a leading segment hold spaces, so "[first name].x" is read as one
    // word.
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
    // Literals must match the whole word: "true" is a boolean, while "trueish" goes on to be read
    // as a path.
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
      // Only a word that strtod uses up completely is a number: "12" is one, "12a" is read as a
      // path.
      if (stop == word.c_str() + word.size()) {
        e.kind = Expr::Kind::number;
        e.number = n;
        return e;
      }
    }
    return path(word);
  }

  // Splits a word into its leading marks and its segments: "../../a.b" gives depth 2 with parts a
  // and b, and "@index" sets data with the part index.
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
    // No parts at all stands for the current context itself.
    if (word == "this" || word == "." || word.empty()) return e;
    if (word.starts_with("this.") || word.starts_with("this/")) word.remove_prefix(5);
    std::size_t start = 0;
    // The loop also runs once with start at the very end, which makes a trailing dot an error:
    // "a." finds an empty second segment.
    while (start <= word.size()) {
      std::size_t end = start;
      if (end < word.size() && word[end] == '[') {
        // Dots inside brackets do not split: "a.[b.c].d" has the parts a, b.c and d.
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
  // The map is held by reference and must outlive the builder, which writes the inline partials
  // straight into it.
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
    // An else or close token is left where it stands, so the caller must consume it. Only the
    // caller knows whether an else is allowed and which name should close the block.
    Program out;
    while (at_ < tokens_.size()) {
      Token& t = tokens_[at_];
      switch (t.kind) {
        case Token::Kind::text:
          // Empty text is left out, as it would add a node that prints nothing.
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
          // The name may be quoted or a plain word. A first parameter, if given, becomes the
          // partial's context.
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
          const Nested level(depth_);
          Program body = sequence(std::string("inline"));
          // An else inside an inline partial also ends the sequence, and is refused here because
          // it is not a close tag.
          expect_close("inline");
          // There is one map for the whole template, whatever block the definition stands in, and
          // a later definition of the same name replaces the earlier one.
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
      // Bounds the recursion between sequence and block. When this throws, the destructor does not
      // run and the count stays raised, but the build has ended by then.
      if (++depth_ > kMaxNesting) throw CompileError{"blocks nest too deeply"};
    }
    ~Nested() { --depth_; }
    int& depth_;
  };

  // For {{#if a}}x{{else}}y{{/if}} the body is x and the inverse is y. A second plain else stops
  // the inverse and is then refused where the close tag is expected.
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
        // The chained block stops on the close tag without taking it, so finish consumes it once,
        // under the outer name: {{#if a}}1{{else with b}}2{{/if}} ends with if, not with.
        n.inverse.push_back(block_chained());
        return finish(std::move(n), name, /*close_consumed=*/true);
      }
    }
    return finish(std::move(n), name, false);
  }

  // The chained block of an `{{else if …}}`, which ends at the outer block's close tag.
  Node block_chained() {
    // Each link of an else-if chain counts as one more level, so a long chain can reach the
    // nesting limit as well.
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
        // The next link becomes the only node of this one's inverse, so the chain is a nest of
        // blocks all ended by a single close tag.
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
    // Only the name is compared, not the arguments. Closing {{#if a}} with {{/each}} reports "if
    // doesn't match each".
    if (std::string(trim(tokens_[at_].content)) != name)
      throw CompileError{name + " doesn't match " + tokens_[at_].content};
    ++at_;
  }

  // Rebuilds the name from the parsed head, so "../a.b" comes back from depth 1 and two parts. A
  // head that is a string, number or sub-expression has no name to close by and is refused.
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
  std::size_t at_ = 0;
  int depth_ = 0;
  std::map<std::string, Program>& partials_;
};

}  // namespace

// The tokens are taken by value because the builder changes some of them, turning a chained else
// into an opening tag.
Program build_program(std::vector<Token> tokens, std::map<std::string, Program>& inline_partials) {
  return Builder(std::move(tokens), inline_partials).build();
}

}  // namespace velquorn::handlebars::detail
