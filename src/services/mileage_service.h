#pragma once
// Mileage trips. For now this module holds the paging text that the list queries of many
// record kinds append.
#include <cstdint>
#include <optional>
#include <string>

namespace velquorn::mileage_service {

// Nothing when neither is given (every row comes back); otherwise " LIMIT {n} OFFSET {k}" with
// n = per_page raised to at least 1 (50 when absent) and k = (page - 1) * n for a page of 2 or
// more, else 0.
std::string paging_clause(std::optional<std::int32_t> page, std::optional<std::int32_t> per_page);

}  // namespace velquorn::mileage_service
