#include "services/mileage_service.h"

#include <fmt/format.h>

#include <algorithm>

namespace velquorn::mileage_service {

std::string paging_clause(std::optional<std::int32_t> page, std::optional<std::int32_t> per_page) {
  if (!page && !per_page) return {};
  const std::int64_t limit = per_page ? std::max<std::int64_t>(*per_page, 1) : 50;
  // Computed wide: a far-off page number must give an empty page, not an overflowed offset.
  const std::int64_t offset = (page && *page >= 2) ? (static_cast<std::int64_t>(*page) - 1) * limit : 0;
  return fmt::format(" LIMIT {} OFFSET {}", limit, offset);
}

}  // namespace velquorn::mileage_service
