#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/text.h"
#include "services/mail/handlebars_syntax.h"

namespace velquorn::handlebars::detail {

namespace {

// --- values -----------------------------------------------------------------------------------

// What an expression evaluates to. Templates only ever see text variables, the data object
// itself and what the helpers answer (booleans and numbers).
struct Value {
  enum class Kind { undefined, null, boolean, number, text, object } kind = Kind::undefined;
  bool boolean = false;
  double number = 0;
  std::string text;
  const Data* object = nullptr;

  static Value of_text(std::string t) { return Value{Kind::text, false, 0, std::move(t), nullptr}; }
  static Value of_bool(bool b) { return Value{Kind::boolean, b, 0, {}, nullptr}; }
  static Value of_number(double n) { return Value{Kind::number, false, n, {}, nullptr}; }
  static Value of_object(const Data* d) { return Value{Kind::object, false, 0, {}, d}; }
};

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

std::optional<double> as_number(const Value& v) {
  if (v.kind == Value::Kind::number) return v.number;
  if (v.kind != Value::Kind::text || v.text.empty()) return std::nullopt;
  char* end = nullptr;
  const double n = std::strtod(v.text.c_str(), &end);
  if (end != v.text.c_str() + v.text.size()) return std::nullopt;
  return n;
}

// --- rendering --------------------------------------------------------------------------------

struct Frame {
  explicit Frame(Value c) : context(std::move(c)) {}
  Value context;
  // Data variables of an #each iteration.
  std::optional<Value> index, key, first, last;
};

class Renderer {
 public:
  Renderer(const Data& data, const std::map<std::string, Program>& partials, Escaping escaping)
      : root_(Value::of_object(&data)), partials_(partials), escape_(escaping == Escaping::html) {}

  std::string run(const Program& program) {
    std::string out;
    frames_.push_back(Frame(root_));
    render(program, out);
    return out;
  }

 private:
  void render(const Program& program, std::string& out) {
    if (++depth_ > kMaxNesting * 2) throw RenderError{"the template nests too deeply"};
    for (const Node& node : program) {
      if (++steps_ > kMaxSteps || out.size() > kMaxOutputBytes)
        throw RenderError{"the template makes too much text"};
      switch (node.kind) {
        case Node::Kind::text: out += node.text; break;
        case Node::Kind::mustache: {
          const std::string text = to_text(evaluate_call(node.call, true));
          out += node.escape && escape_ ? escape_html(text) : text;
          break;
        }
        case Node::Kind::block: block(node, out); break;
        case Node::Kind::partial: {
          const auto found = partials_.find(node.text);
          if (found == partials_.end())
            throw RenderError{"The partial " + node.text + " could not be found"};
          if (++partial_depth_ > 64) throw RenderError{"partials nest too deeply"};
          if (node.partial_context) {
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

  void with_context(const Value& context, const Program& program, std::string& out) {
    frames_.push_back(Frame(context));
    render(program, out);
    frames_.pop_back();
  }

  void block(const Node& node, std::string& out) {
    const auto name = node.call.head.simple_name();
    const auto param = [&](std::size_t i) {
      return i < node.call.params.size() ? evaluate(node.call.params[i]) : Value{};
    };
    const auto run = [&](bool which) { render(which ? node.body : node.inverse, out); };
    if (name == "if" || name == "unless") {
      if (node.call.params.size() != 1) throw RenderError{"#" + *name + " needs one parameter"};
      bool value = truthy(param(0));
      const Value v = param(0);
      for (const auto& [key, expr] : node.call.hash)
        if (key == "includeZero" && truthy(evaluate(expr)) && v.kind == Value::Kind::number) value = true;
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
      if (v.kind == Value::Kind::object && !v.object->empty() && !node.inverted) {
        std::size_t i = 0;
        const std::size_t n = v.object->size();
        for (const auto& [key, text] : *v.object) {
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
    if (!call.params.empty() || !call.hash.empty()) {
      std::string shown;
      for (const auto& p : call.head.parts) shown += (shown.empty() ? "" : ".") + p;
      throw RenderError{"Missing helper: \"" + shown + "\""};
    }
    (void)mustache;
    return evaluate(call.head);
  }

  Value helper(const std::string& name, const Exprs& params) {
    std::vector<Value> args;
    for (const auto& p : params) args.push_back(evaluate(p));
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
        Call c{*e.head, e.params, e.hash};
        return evaluate_call(c, false);
      }
      case Expr::Kind::path: break;
    }
    if (e.data) {
      if (e.parts.empty()) return Value{};
      const std::string& first = e.parts[0];
      Value v;
      if (first == "root") v = root_;
      else {
        // The innermost iteration that has the variable, `depth` iterations out.
        int skip = e.depth;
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
      return descend(v, e.parts, 1);
    }
    const std::size_t depth = std::size_t(e.depth);
    if (depth >= frames_.size()) return Value{};
    return descend(frames_[frames_.size() - 1 - depth].context, e.parts, 0);
  }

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
  std::vector<Frame> frames_;
  int partial_depth_ = 0;
  int depth_ = 0;
  std::size_t steps_ = 0;
};

}  // namespace

std::string fill_in(const Program& program, const Data& data, const std::map<std::string, Program>& partials,
                    Escaping escaping) {
  return Renderer(data, partials, escaping).run(program);
}

}  // namespace velquorn::handlebars::detail
