#include "boundary/company_host_records.h"

#include <map>
#include <random>

namespace velquorn::boundary {

namespace {

// Keys come from remote clients; a per-process seed keeps them from choosing colliding buckets.
std::size_t process_seed() {
  static const std::size_t seed = std::random_device{}();
  return seed;
}

}  // namespace

std::size_t CompanyHostRecords::LeaseKeyHash::operator()(const LeaseKey& k) const noexcept {
  std::size_t h = std::hash<std::string>{}(k.first) ^ process_seed();
  return h ^ (std::hash<std::int64_t>{}(k.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

std::shared_ptr<CompanyHostRecords> host_records_for(const std::filesystem::path& company_db) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::shared_ptr<CompanyHostRecords>> by_company;
  const auto key = company_db.lexically_normal();
  std::lock_guard g(mutex);
  auto& records = by_company[key];
  if (!records) records = std::make_shared<CompanyHostRecords>();
  return records;
}

}  // namespace velquorn::boundary
