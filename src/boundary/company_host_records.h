#pragma once
// The multi-user host's bookkeeping for one open company: record leases, the change-notice ring
// and the maintenance holder. Each has an ordinary lock of its own, separate from the database
// connection's, so the host can check a lease or publish a notice without waiting for a query.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "boundary/host_records.h"

namespace velquorn::boundary {

class CompanyHostRecords {
 public:
  template <class F>
  decltype(auto) with_leases(F&& f) {
    std::lock_guard g(lease_mutex_);
    return f(leases_);
  }
  template <class F>
  decltype(auto) with_news(F&& f) {
    std::lock_guard g(news_mutex_);
    return f(news_);
  }
  template <class F>
  decltype(auto) with_maintenance(F&& f) {
    std::lock_guard g(maintenance_mutex_);
    return f(maintenance_);
  }

 private:
  std::mutex lease_mutex_;
  LeaseTable leases_;
  std::mutex news_mutex_;
  NewsRing news_;
  std::mutex maintenance_mutex_;
  MaintenanceState maintenance_;
};

// The records of the company whose database file is `company_db`, made on first use and kept for
// the process; the same file always gets the same records.
std::shared_ptr<CompanyHostRecords> host_records_for(const std::filesystem::path& company_db);

}  // namespace velquorn::boundary
