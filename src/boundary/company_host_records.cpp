/*
 * Keeps the counts in LeaseTable in step with its map and hands out one shared CompanyHostRecords
 * per company path. Changes to the map must go through put, erase or erase_if, since these also
 * adjust the per-holder count that held_by answers from.
 */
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

std::size_t LeaseTable::KeyHash::operator()(const Key& k) const noexcept {
  std::size_t h = std::hash<std::string>{}(k.first) ^ process_seed();
  return h ^ (std::hash<std::int64_t>{}(k.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

const Lease* LeaseTable::find(const Key& key) const {
  const auto it = map_.find(key);
  return it == map_.end() ? nullptr : &it->second;
}

Lease* LeaseTable::find(const Key& key) {
  const auto it = map_.find(key);
  return it == map_.end() ? nullptr : &it->second;
}

void LeaseTable::put(const Key& key, Lease lease) {
  const std::int64_t holder = lease.holder_id;
  auto [it, inserted] = map_.try_emplace(key, std::move(lease));
  if (!inserted) {
    // try_emplace leaves `lease` unmoved when the key exists, so it can still be assigned below.
    // The old holder is uncounted before being overwritten: user 7 renewing one of 3 leases goes
    // 3, 2, 3.
    uncount(it->second.holder_id);
    it->second = std::move(lease);
  }
  ++per_holder_[holder];
}

bool LeaseTable::erase(const Key& key) {
  const auto it = map_.find(key);
  if (it == map_.end()) return false;
  uncount(it->second.holder_id);
  map_.erase(it);
  return true;
}

std::size_t LeaseTable::held_by(std::int64_t holder_id) const {
  const auto it = per_holder_.find(holder_id);
  return it == per_holder_.end() ? 0 : it->second;
}

std::size_t LeaseTable::prune_expired(clock::Instant now) {
  next_prune_ = now + std::chrono::seconds(1);
  // A lease whose `expires` equals `now` is already dead and is dropped.
  return erase_if([now](const Key&, const Lease& lease) { return !lease.live_at(now); });
}

void LeaseTable::uncount(std::int64_t holder_id) {
  const auto it = per_holder_.find(holder_id);
  if (it == per_holder_.end()) return;
  // Holders with no entries are removed, so this map does not grow with past users.
  if (--it->second == 0) per_holder_.erase(it);
}

std::shared_ptr<CompanyHostRecords> host_records_for(const std::filesystem::path& company_db) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::shared_ptr<CompanyHostRecords>> by_company;
  const auto key = company_db.lexically_normal();
  std::lock_guard g(mutex);
  // Lookup and creation share one lock, so two first callers get the same records.
  auto& records = by_company[key];
  if (!records) records = std::make_shared<CompanyHostRecords>();
  return records;
}

}  // namespace velquorn::boundary
