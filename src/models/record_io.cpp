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
