#include "services/sales/invoice_service.h"

#include <chrono>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/dates.h"
#include "db/database.h"
#include "services/sales/customer_service.h"

namespace velquorn::invoice_service {

namespace {
constexpr std::int32_t kDefaultTermsDays = 30;
}

Result<std::string> compute_due_date(db::Database& db, std::int64_t customer_id,
                                     std::string_view invoice_date) {
  auto customer = customer_service::load_customer(db, customer_id);
  if (!customer) return fail(customer.error());
  using namespace std::chrono;
  const year_month_day start = dates::parse(invoice_date).value_or(clock::today());
  const int terms = customer->payment_terms.value_or(kDefaultTermsDays);
  return dates::format(year_month_day{sys_days{start} + days{terms}});
}

}  // namespace velquorn::invoice_service
