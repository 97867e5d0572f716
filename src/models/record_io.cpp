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

}  // namespace record


}  // namespace velquorn::models
