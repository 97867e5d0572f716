/*
 * Runs the field loops shared by declared records: page JSON into members, members into a JSON
 * tree or streamed text, and a statement's row into members. Each loop walks a span of field
 * descriptors, and a descriptor's index picks its member's address out of an untyped pointer
 * array, so the descriptors and that array must describe the same record. Reading stops at the
 * first refusal, which travels back as a Status or an optional error. The process-wide state here
 * is the locked list of registered records; key texts and column positions are cached in objects
 * the caller passes in.
 */
#include "models/record_io.h"

#include <memory>
#include <mutex>

#include "common/field_words.h"

namespace velquorn::models {

namespace record {

namespace {
// Filled while the program's static objects are made, read after; the lock keeps two libraries'
// start-up from racing all the same.
std::vector<RecordInfo>& registry() {
  // Built on the first call, so a static object in another source can register itself whatever
  // order the sources are initialised in.
  static std::vector<RecordInfo> records;
  return records;
}
std::mutex& registry_lock() {
  static std::mutex m;
  return m;
}
}  // namespace

bool register_record(const RecordInfo& info) {
  std::lock_guard lock(registry_lock());
  registry().push_back(info);
  return true;
}

// The lock covers only the making of the span. The span points into the vector's storage, which a
// later register_record may reallocate, so take it once registration is over.
std::span<const RecordInfo> declared_records() {
  std::lock_guard lock(registry_lock());
  return registry();
}

// An element of 0 or more marks a record read by element: element 2 gives "element 2: ...",
// counted from 0, while -1 names the key instead.
std::unexpected<AppError> refused_value(ValueName name, std::string_view why) {
  if (name.element >= 0) return input_error(fmt::format("element {}: {}", name.element, why));
  return input_error(fmt::format("invalid value for field `{}`: {}", name.key, why));
}

Status checked_date(ValueName name, const Date& value) {
  if (field_words::is_date(value)) return {};
  return input_error(field_words::not_a_date(name.key, value));
}

Status checked_date(ValueName name, const std::optional<Date>& value) {
  return value ? checked_date(name, *value) : Status{};
}

// A max of 0 means no bound is applied here.
Status checked_text(ValueName name, std::size_t max, const std::string& value) {
  if (max == 0 || text_limits::within(value, max)) return {};
  return input_error(field_words::too_long(name.key, max));
}

Status checked_text(ValueName name, std::size_t max, const std::optional<std::string>& value) {
  return value ? checked_text(name, max, *value) : Status{};
}

// Does nothing once `valued` holds a refusal, so the first failing check in declaration order is
// the one reported.
void check_member(Status& valued, const json& j, ValueName name,
                  Status (*value_check)(const json&)) {
  if (!valued || !value_check) return;
  const json* v = given_value(j, name.key);
  if (!v || v->is_null()) return;
  if (auto r = value_check(*v); !r) valued = refused_value(name, r.error().message);
}

// Decides only which case applies; the caller acts on the result. `value` is null when the key is
// absent, but may also point at a JSON null: a required field sent as null still comes back as
// Given::value, leaving the refusal to whatever reads it. For a defaulted field, null gives the
// fallback only with `null_default`.
Given given_field(const json& j, ValueName name, Input input, bool null_default,
                  bool optional_member, const json*& value, Status& refusal) {
  value = given_value(j, name.key);
  switch (input) {
    case Input::required:
      if (!value) {
        refusal = input_error(fmt::format("missing field `{}`", name.key));
        return Given::refused;
      }
      return Given::value;
    case Input::optional:
      if (!optional_member) return Given::nothing;
      return value && !value->is_null() ? Given::value : Given::none;
    case Input::defaulted:
      return value && !(null_default && value->is_null()) ? Given::value : Given::fallback;
    case Input::none: break;
  }
  return Given::nothing;
}

Status read_fields(const json& j, std::span<const FieldRead> fields, void* const* members,
                   bool by_element) {
  if (!j.is_object()) return input_error(json_words::expected_found("an object", j));
  Status given{};
  for (std::size_t i = 0; i < fields.size() && given; ++i) {
    const ValueName name{fields[i].key, by_element ? static_cast<int>(i) : -1};
    given = fields[i].read(j, name, fields[i], members[fields[i].member]);
  }
  if (!given) return given;
  // Checks wait for a second pass, so a missing or unreadable last field is reported ahead of a
  // failed check on the first.
  Status valued{};
  for (std::size_t i = 0; i < fields.size(); ++i)
    check_member(valued, j, {fields[i].key, by_element ? static_cast<int>(i) : -1},
                 fields[i].value_check);
  return valued;
}

void write_fields(json& j, bool as_list, std::span<const FieldWrite> fields,
                  const void* const* members) {
  // Points at the array or object held inside `j`, so `j` must not be reassigned until the loop
  // below has finished.
  void* container = nullptr;
  if (as_list) {
    j = json::array();
    auto& items = j.get_ref<json::array_t&>();
    items.reserve(fields.size());
    container = &items;
  } else {
    j = json::object();
    auto& object = j.get_ref<json::object_t&>();
    object.reserve(fields.size());
    container = &object;
  }
  for (const FieldWrite& f : fields) f.tree(container, f.key, members[f.member], f.none_left_out);
}

namespace {
const KeyTexts& key_texts(KeyTextsOnce& once, std::span<const std::string_view> keys) {
  const KeyTexts* made = once.made.load(std::memory_order_acquire);
  if (made) return *made;
  // Two first writes at once make them both; one is kept, the other's dropped.
  auto fresh = std::make_unique<KeyTexts>(keys);
  // On failure the exchange loads the winner's pointer into `made`, which is what the last line
  // returns; on success `once` takes over the pointer that `fresh` releases.
  if (once.made.compare_exchange_strong(made, fresh.get(), std::memory_order_acq_rel))
    return *fresh.release();
  return *made;
}
}  // namespace

// A null `once` selects the list form, which writes values without keys.
void stream_fields(JsonWriter& w, KeyTextsOnce* once, std::span<const std::string_view> keys,
                   std::span<const FieldWrite> fields, const void* const* members) {
  if (!once) {
    w.begin_array();
    for (const FieldWrite& f : fields) f.text(w, {}, members[f.member], f.none_left_out);
    w.end_array();
    return;
  }
  const KeyTexts& texts = key_texts(*once, keys);
  w.begin_object();
  for (std::size_t i = 0; i < fields.size(); ++i)
    fields[i].text(w, texts[i], members[fields[i].member], fields[i].none_left_out);
  w.end_object();
}

void read_columns(const db::Statement& st, bool by_position, ColumnPositions* known,
                  std::span<const std::string_view> names, std::span<const FieldColumn> columns,
                  void* const* members, std::optional<AppError>& error) {
  // `found` is indexed like `columns`, so `names` must list the same columns in the same order.
  const std::vector<int>* found = known && !by_position ? &known->of(st, names) : nullptr;
  for (std::size_t i = 0; i < columns.size() && !error; ++i) {
    const rows::Col c = column_at(by_position, columns[i].position, static_cast<int>(i), found,
                                  columns[i].column);
    columns[i].read(st, c, columns[i], members[columns[i].member], error);
  }
}

Status read_columns(const db::Statement& st, bool by_position, std::span<const FieldColumn> columns,
                    void* const* members) {
  std::optional<AppError> error;
  read_columns(st, by_position, nullptr, {}, columns, members, error);
  if (error) return fail(std::move(*error));
  return {};
}

std::unexpected<AppError> no_row_map(std::string_view record) {
  return fail(AppError::other(std::string(record) + " has no row map"));
}

Result<json> RoundTrip::operator()(const json& in) const {
  json out;
  if (auto r = use({.in = &in, .tree = &out}); !r) return fail(r.error());
  return out;
}

Result<json> MapToJson::operator()(const db::Statement& st) const {
  json out;
  if (auto r = use({.row = &st, .tree = &out}); !r) return fail(r.error());
  return out;
}

Result<std::pair<std::string, std::string>> Texts::operator()(const json& in) const {
  json tree;
  std::string text;
  if (auto r = use({.in = &in, .tree = &tree, .text = &text}); !r) return fail(r.error());
  // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
  // throw.
  return std::pair{std::move(text), tree.dump(-1, ' ', false, json::error_handler_t::replace)};
}

// With length_named, 3 given, 2 expected and no noun, this reads "invalid length 3, expected an
// array of 2 values".
std::unexpected<AppError> wrong_length(const ListForm& form, std::size_t given, std::size_t expected) {
  const std::string length = form.length_named ? fmt::format("invalid length {}, ", given) : "";
  const std::string noun = form.noun.empty() ? "" : fmt::format("{} ", form.noun);
  return input_error(fmt::format("{}expected an array of {} {}values", length, expected, noun));
}

// By position, a field's own position wins over its place in the declaration: the third field
// reads column 2 unless it names another. By name, a missing cache or a cached -1 falls back to a
// lookup by name.
rows::Col column_at(bool by_position, int field_position, int position,
                    const std::vector<int>* found, std::string_view name) {
  if (by_position) return rows::Col(field_position >= 0 ? field_position : position);
  const int at = found ? (*found)[static_cast<std::size_t>(position)] : -1;
  return at >= 0 ? rows::Col(at) : rows::Col(name);
}

#define VQ_RECORD_MADE_MEMBER_(M) VQ_RECORD_MEMBER_OF_TYPE_(, M)
#define VQ_RECORD_MADE_INPUT_DEFAULT_(M, D) VQ_RECORD_INPUT_DEFAULT_(, M, D)
#define VQ_RECORD_MADE_ROW_DEFAULT_(M, RD) VQ_RECORD_ROW_DEFAULT_(, M, RD)
VQ_RECORD_MEMBER_TYPES_(VQ_RECORD_MADE_MEMBER_)
VQ_RECORD_INPUT_DEFAULTS_(VQ_RECORD_MADE_INPUT_DEFAULT_)
VQ_RECORD_ROW_DEFAULTS_(VQ_RECORD_MADE_ROW_DEFAULT_)

const std::vector<int>& ColumnPositions::of(const db::Statement& st,
                                             std::span<const std::string_view> names) {
  const int n = st.column_count();
  // Only the number of names is compared, not the names themselves, so one ColumnPositions should
  // serve one record's list. The returned reference shows new positions after a call with another
  // statement.
  if (stmt_ == st.raw() && column_count_ == n && at_.size() == names.size()) return at_;
  stmt_ = st.raw();
  column_count_ = n;
  at_.assign(names.size(), -1);
  // The first column of a name, as a read by name finds it.
  for (std::size_t k = 0; k < names.size(); ++k)
    for (int i = 0; i < n; ++i)
      if (st.column_name(i) == names[k]) {
        at_[k] = i;
        break;
      }
  return at_;
}

}  // namespace record


}  // namespace velquorn::models
