#include "models/record_io.h"

#include <mutex>

namespace velquorn::models {

namespace record {

namespace {
// Filled while the program's static objects are made, read after; the lock keeps two libraries'
// start-up from racing all the same.
std::vector<RecordInfo>& registry() {
  static std::vector<RecordInfo> records;
  return records;
}
std::mutex& registry_lock() {
  static std::mutex m;
  return m;
}
}  // namespace

bool register_record(RecordInfo info) {
  std::lock_guard lock(registry_lock());
  registry().push_back(std::move(info));
  return true;
}

std::span<const RecordInfo> declared_records() {
  std::lock_guard lock(registry_lock());
  return registry();
}

std::unexpected<AppError> refused_value(ValueName name, std::string_view why) {
  if (name.element >= 0) return input_error(fmt::format("element {}: {}", name.element, why));
  return input_error(fmt::format("invalid value for field `{}`: {}", name.key, why));
}

void check_member(Status& valued, const json& j, ValueName name,
                  Status (*value_check)(const json&)) {
  if (!valued || !value_check) return;
  const json* v = given_value(j, name.key);
  if (!v || v->is_null()) return;
  if (auto r = value_check(*v); !r) valued = refused_value(name, r.error().message);
}

Status read_fields(const json& j, std::span<const FieldRead> fields, void* const* members,
                   bool by_element) {
  Status given{};
  for (std::size_t i = 0; i < fields.size() && given; ++i) {
    const ValueName name{fields[i].key, by_element ? static_cast<int>(i) : -1};
    given = fields[i].read(j, name, fields[i], members[i]);
  }
  if (!given) return given;
  Status valued{};
  for (std::size_t i = 0; i < fields.size(); ++i)
    check_member(valued, j, {fields[i].key, by_element ? static_cast<int>(i) : -1},
                 fields[i].value_check);
  return valued;
}

void write_fields(json& j, bool as_list, std::span<const FieldWrite> fields,
                  const void* const* members) {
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
  for (std::size_t i = 0; i < fields.size(); ++i)
    fields[i].tree(container, fields[i].key, members[i], fields[i].none_left_out);
}

void stream_fields(JsonWriter& w, const KeyTexts* keys, std::span<const FieldWrite> fields,
                   const void* const* members) {
  if (keys) w.begin_object();
  else w.begin_array();
  for (std::size_t i = 0; i < fields.size(); ++i)
    fields[i].text(w, keys ? (*keys)[i] : std::string_view{}, members[i], fields[i].none_left_out);
  if (keys) w.end_object();
  else w.end_array();
}

void read_columns(const db::Statement& st, bool by_position, const std::vector<int>* found,
                  std::span<const FieldColumn> columns, void* const* members,
                  std::optional<AppError>& error) {
  for (std::size_t i = 0; i < columns.size() && !error; ++i) {
    const rows::Col c = column_at(by_position, columns[i].position, static_cast<int>(i), found,
                                  columns[i].column);
    columns[i].read(st, c, columns[i], members[i], error);
  }
}

std::unexpected<AppError> wrong_length(const ListForm& form, std::size_t given, std::size_t expected) {
  const std::string length = form.length_named ? fmt::format("invalid length {}, ", given) : "";
  const std::string noun = form.noun.empty() ? "" : fmt::format("{} ", form.noun);
  return input_error(fmt::format("{}expected an array of {} {}values", length, expected, noun));
}

rows::Col column_at(bool by_position, int field_position, int position,
                    const std::vector<int>* found, std::string_view name) {
  if (by_position) return rows::Col(field_position >= 0 ? field_position : position);
  const int at = found ? (*found)[static_cast<std::size_t>(position)] : -1;
  return at >= 0 ? rows::Col(at) : rows::Col(name);
}

RecordShape build_shape(std::string_view name, RowSource rows, std::string_view table, bool reads,
                        bool as_list, std::span<const FieldShape> fields,
                        std::span<const std::string_view> skipped) {
  // Members set one by one: a designated initialiser that leaves the lists out warns.
  RecordShape s;
  s.name = name;
  s.rows = rows;
  s.table = table;
  s.reads = reads;
  s.as_list = as_list;
  s.fields.assign(fields.begin(), fields.end());
  s.skipped_columns.assign(skipped.begin(), skipped.end());
  return s;
}

const std::vector<int>& ColumnPositions::of(const db::Statement& st,
                                             std::span<const std::string_view> names) {
  const int n = st.column_count();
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
