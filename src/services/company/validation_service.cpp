/*
 * Turns a bad field value into a Validation error whose text opens with the caller's label; an
 * empty Status means the value passed. The checks share no state and stand alone, so a validator
 * may call them in whatever order its messages should appear.
 */
#include "services/company/validation_service.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace velquorn::validation_service {

Status require_non_empty(std::string_view value, std::string_view label) {
  if (trim_white_space(value).empty())
    return fail(AppError::validation(fmt::format("{} cannot be empty", label)));
  return {};
}

Status require_not_blank(const std::optional<std::string>& value, std::string_view label) {
  if (value && trim_white_space(*value).empty())
    return fail(AppError::validation(fmt::format("{} cannot be blank", label)));
  return {};
}

Status validate_email(std::string_view value, std::string_view label) {
  const std::string_view trimmed = trim_white_space(value);
  if (trimmed.empty()) return fail(AppError::validation(fmt::format("{} cannot be empty", label)));
  const auto at = trimmed.find('@');
  const bool one_at = at != std::string_view::npos && trimmed.find('@', at + 1) == std::string_view::npos;
  if (one_at) {
    const auto local = trimmed.substr(0, at);
    const auto domain = trimmed.substr(at + 1);
    if (!local.empty() && !domain.empty() && domain.find('.') != std::string_view::npos) return {};
  }
  return fail(AppError::validation(fmt::format("{} is not a valid email address", label)));
}

Status validate_one_of(std::string_view value, std::span<const std::string_view> allowed,
                       std::string_view label) {
  // No trimming or case folding happens here, and an empty list refuses every value.
  for (auto word : allowed)
    if (word == value) return {};
  return fail(AppError::validation(
      fmt::format("{} must be one of: {}", label, fmt::join(allowed, ", "))));
}

}  // namespace velquorn::validation_service
