/*
 * Walks RecordShape and TypeInfo tables at run time, first to seed and compare JSON values, then
 * to write TypeScript types. In both halves a function for records and one for types call each
 * other, so nested records, lists and maps are followed down to their plain values. A full seed
 * from seed_record feeds row_columns, while same_record checks what was written against what was
 * read. The TypeScript half passes one Catalogue along: named interfaces are defined in it as a
 * side effect, and the returned text refers to them by name.
 */
#include "models/record_shape.h"

#include <fmt/format.h>

#include "models/ts_types.h"

namespace velquorn::models {

namespace record {

json seed_record(const RecordShape& shape, int salt, bool every_field) {
  json j = json::object();
  int i = 0;
  for (const FieldShape& f : shape.fields) {
    // Skipped fields are counted too, so a field gets the same salt with or without every_field:
    // under salt 2 the third field gets 2 * 37 + 3 = 77.
    ++i;
    if (!every_field && !f.read()) continue;
    const int field_salt = salt * 37 + i;
    // One of the page's words, which the reader takes as the text it is.
    j[std::string(f.key)] = f.words ? json(f.words[static_cast<std::size_t>(field_salt) % f.word_count])
                                    : seed_value(*f.type, field_salt);
  }
  return j;
}

json seed_value(const TypeInfo& type, int salt) {
  switch (type.kind) {
    case ValueKind::boolean: return salt % 2 == 1;
    case ValueKind::whole_number: return static_cast<std::int64_t>(1000 + salt % 100000);
    // A quarter is exact in binary, so the amount can be compared for equality after a round trip:
    // salt 77 gives 77.25.
    case ValueKind::amount: return static_cast<double>(salt % 100000) + 0.25;
    case ValueKind::text: return fmt::format("text {}", salt);
    // Days stop at 28 so the date exists in every month: salt 77 gives 2024-06-22.
    case ValueKind::date: return fmt::format("2024-{:02}-{:02}", 1 + salt % 12, 1 + salt % 28);
    // Seeded as held, not null, so a field marked none_left_out still has its key when same_record
    // looks for it.
    case ValueKind::optional: return seed_value(*type.item, salt);
    case ValueKind::list: {
      json a = json::array();
      a.push_back(seed_value(*type.item, salt + 1));
      return a;
    }
    case ValueKind::map: {
      json m = json::object();
      m[fmt::format("name {}", salt)] = seed_value(*type.item, salt + 1);
      return m;
    }
    case ValueKind::kind:
      return std::string(type.words[static_cast<std::size_t>(salt) % type.word_count]);
    // every_field is not passed down: a nested record gets only the fields whose read() holds,
    // even inside a full seed.
    case ValueKind::record: return seed_record(type.record(), salt, false);
    case ValueKind::other: break;
  }
  // A type declared elsewhere: its own default value, as its own writer writes it.
  return type.default_value ? type.default_value() : json();
}

// `where` must come in empty, because a plain mismatch leaves it untouched and the caller then
// adds its own key in front. If field b of the record under a differs, the inner call sets "b" and
// the outer one makes it "a.b".
bool same_record(const RecordShape& shape, const json& in, const json& out, std::string& where) {
  for (const FieldShape& f : shape.fields) {
    if (!f.read() || !f.written) continue;
    const std::string key(f.key);
    if (!in.contains(key) || !out.contains(key)) {
      where = key + " (missing)";
      return false;
    }
    if (!same_value(*f.type, in[key], out[key], where)) {
      where = key + (where.empty() ? "" : "." + where);
      return false;
    }
  }
  return true;
}

bool same_value(const TypeInfo& type, const json& in, const json& out, std::string& where) {
  switch (type.kind) {
    case ValueKind::record: return same_record(type.record(), in, out, where);
    case ValueKind::optional:
      if (in.is_null() || out.is_null()) return in.is_null() && out.is_null();
      return same_value(*type.item, in, out, where);
    case ValueKind::list:
      if (!in.is_array() || !out.is_array() || in.size() != out.size()) return false;
      // The index is not put in `where`: a differing id in the list under items is reported as
      // "items.id".
      for (std::size_t i = 0; i < in.size(); ++i)
        if (!same_value(*type.item, in[i], out[i], where)) return false;
      return true;
    case ValueKind::map:
      // With equal sizes, finding each key of `in` in `out` proves the key sets equal, so no
      // second pass over `out` is needed.
      if (!in.is_object() || !out.is_object() || in.size() != out.size()) return false;
      for (auto it = in.begin(); it != in.end(); ++it)
        if (!out.contains(it.key()) || !same_value(*type.item, it.value(), out[it.key()], where)) {
          where = it.key();
          return false;
        }
      return true;
    default: return in == out;
  }
}

// full_seed has to be made with every_field set: a field with a column may be one the page doesn't
// send, and at() throws on a missing key.
std::vector<RowColumn> row_columns(const RecordShape& shape, const json& full_seed) {
  std::vector<RowColumn> out;
  for (const FieldShape& f : shape.fields) {
    if (!f.has_column) continue;
    // The value starts as null and stays so when no branch below takes it, as with a boolean or an
    // object for a field's own reader.
    RowColumn c{std::string(f.column), f.joined, nullptr, {}};
    const json& v = full_seed.at(std::string(f.key));
    if (f.read_by_type) {
      c.value = v.is_boolean() ? json(v.get<bool>() ? 1 : 0) : v;
      if (f.written) c.key = std::string(f.key);
    } else if (v.is_string() || v.is_number()) {
      // A field's own reader gets a value of its type, as a stored row would give it (a reader
      // may refuse NULL); what it makes of it is its own, so it is not compared.
      c.value = v;
    } else if (v.is_array()) {
      // A list a field's own reader reads is stored as its JSON text.
      c.value = v.dump();
    }
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace record

namespace ts {

std::string words_union(const std::string_view* words, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += fmt::format("{}'{}'", i ? " | " : "", words[i]);
  return out.empty() ? "never" : out;
}

namespace {

// A field's type; a text the page reads as one of its words is their union.
std::string field_type(const record::FieldShape& f, Catalogue& c, bool input) {
  if (!f.words) return type_text(*f.type, c, input);
  const std::string words = words_union(f.words, f.word_count);
  return f.type->kind == record::ValueKind::optional ? words + " | null" : words;
}

// A record written as a list is the tuple of its written fields' types, not a named interface.
std::string tuple_type(const record::RecordShape& shape, Catalogue& c) {
  std::string items;
  for (const record::FieldShape& f : shape.fields)
    if (f.written) items += (items.empty() ? "" : ", ") + field_type(f, c, false);
  return "readonly [" + items + "]";
}

std::string record_type(const record::RecordShape& shape, Catalogue& c, bool input) {
  if (shape.as_list) return tuple_type(shape, c);
  // A shape that isn't read has one interface for both directions, under its plain name.
  const bool as_input = input && shape.reads;
  const std::string name = std::string(shape.name) + (as_input ? "Input" : "");
  if (c.has(name)) return name;
  // Reserved before the fields are walked, since a field may lead back to this record and must
  // meet the name rather than start the walk again.
  c.reserve(name);
  std::string body;
  for (const record::FieldShape& f : shape.fields) {
    if (as_input) {
      if (!f.read()) continue;
      const bool may_leave_out = f.input != record::Input::required;
      body += fmt::format("  {}{}: {}\n", f.key, may_leave_out ? "?" : "", field_type(f, c, true));
    } else {
      if (!f.written) continue;
      if (f.none_left_out) {
        // Missing rather than null: the optional's value type alone.
        record::FieldShape present = f;
        // Changing the type on a copy drops " | null" for a field with words as well, since
        // field_type looks at the type's kind there.
        present.type = f.type->item;
        body += fmt::format("  readonly {}?: {}\n", f.key, field_type(present, c, false));
        continue;
      }
      body += fmt::format("  readonly {}: {}\n", f.key, field_type(f, c, false));
    }
  }
  c.define(name, std::move(body));
  return name;
}

}  // namespace

std::string type_text(const record::TypeInfo& type, Catalogue& c, bool input) {
  using record::ValueKind;
  switch (type.kind) {
    case ValueKind::boolean: return "boolean";
    case ValueKind::whole_number:
    case ValueKind::amount: return "number";
    case ValueKind::text:
    case ValueKind::date: return "string";
    case ValueKind::optional: return type_text(*type.item, c, input) + " | null";
    case ValueKind::list: {
      const std::string item = type_text(*type.item, c, input);
      // A space marks a compound type, which needs brackets: "string | null" becomes "readonly
      // (string | null)[]", as without them [] would bind to null alone.
      return "readonly " + (item.find(' ') == std::string::npos ? item : "(" + item + ")") + "[]";
    }
    case ValueKind::map: {
      return fmt::format("{{ {}[name: string]: {} }}", input ? "" : "readonly ",
                         type_text(*type.item, c, input));
    }
    case ValueKind::record: return record_type(type.record(), c, input);
    case ValueKind::kind: return words_union(type.words, type.word_count);
    case ValueKind::other: break;
  }
  return "JsonValue";
}

}  // namespace ts

}  // namespace velquorn::models
