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
