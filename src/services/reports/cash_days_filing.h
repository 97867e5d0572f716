#pragma once
// The cash-basis days the company file keeps, brought up to date as a company opens
// (report_service::file_cash_basis_days) without making the first screens wait for it: on large
// books the days are gathered on a thread of their own, through a reader of the file, and the
// company's connection is held only while the days gathered are written. A report asked
// meanwhile gathers what it needs itself, as it does for a file that keeps no days.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/error.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::report_service {

class CashDaysFiling {
 public:
  // Files the days of `db` at once when its books are small (`filed()` then answers at once);
  // else starts doing so on a thread of its own. `told` hears of a failure, which leaves the
  // file's marks for the next opening (nothing is lost; the reports gather what they need).
  CashDaysFiling(std::shared_ptr<db::Database> db, std::function<void(std::string)> told);
  // Stops a gathering under way (its read ends at once) and waits for the thread.
  ~CashDaysFiling();
  CashDaysFiling(const CashDaysFiling&) = delete;
  CashDaysFiling& operator=(const CashDaysFiling&) = delete;

  // Waits until the days are filed (or the filing failed); its outcome.
  Status filed();

 private:
  std::shared_ptr<db::Database> db_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // over the wait for the thread
  Status outcome_;
  std::thread thread_;
};

// From how many lines the days are filed beside the company's use rather than before it opens.
// Tests set it to file small books that way.
void set_cash_days_filed_beside_from(std::int64_t lines);
// From how many lines a long stretch of cash-basis days is gathered by several readers at once
// (detail::collect_cash_at_once). Tests set it to gather small books that way.
void set_cash_gathered_at_once_from(std::int64_t lines);
// How many such gatherings this process has made: what a test looks at to know its figures were
// read that way.
std::int64_t cash_gatherings_at_once();
// A test's hold on a filing beside the company's use: called once the days are gathered on the
// reader, before the company's connection is taken to write them. Empty: none.
void set_cash_days_filing_hold(std::function<void()> hold);

}  // namespace velquorn::report_service
