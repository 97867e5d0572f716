#include "db/register_description.h"

#include <array>
#include <utility>

namespace velquorn::db {

namespace {

// Tried in this order: the two-word transfer kinds must win over the bare "Transfer".
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kKindWords{{
    {"Deposit", "deposit"},
    {"Withdrawal", "withdrawal"},
    {"Check", "check"},
    {"Transfer out", "transfer"},
    {"Transfer in", "transfer_in"},
    {"Transfer", "transfer"},
}};

constexpr std::string_view kPayeeSeparator = " \u2014 ";  // space, em dash, space

std::string_view trim(std::string_view s) {
  constexpr std::string_view ws = " \t\n\r\f\v";
  const auto first = s.find_first_not_of(ws);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(ws);
  return s.substr(first, last - first + 1);
}

std::optional<std::string> non_empty(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

}  // namespace

RegisterDescriptionParts parse_register_description(std::string_view text) {
  RegisterDescriptionParts parts;

  std::string_view rest;
  for (const auto& [word, kind] : kKindWords) {
    // "Checking account" is not a check: the word must end the text or be followed by a space.
    if (text.starts_with(word) && (text.size() == word.size() || text[word.size()] == ' ')) {
      parts.entry_type = std::string(kind);
      rest = text.substr(word.size());
      break;
    }
  }
  if (!parts.entry_type || rest.empty()) return parts;

  // The memo is the last parenthesised group, and only when it closes the text.
  if (text.ends_with(')')) {
    const auto open = rest.rfind(" (");
    if (open != std::string_view::npos) {
      const auto memo_start = open + 2;
      parts.memo = non_empty(rest.substr(memo_start, rest.size() - 1 - memo_start));
      rest = rest.substr(0, open);
    }
  }
  if (rest.size() < 2) return parts;

  std::string_view tail = rest;
  if (rest.starts_with(" #")) {
    const std::string_view after_hash = rest.substr(2);
    const auto sep = after_hash.find(kPayeeSeparator);
    parts.check_number = non_empty(trim(after_hash.substr(0, sep)));
    tail = sep == std::string_view::npos ? std::string_view{} : after_hash.substr(sep);
  }
  if (tail.starts_with(kPayeeSeparator))
    parts.payee = non_empty(trim(tail.substr(kPayeeSeparator.size())));
  return parts;
}

}  // namespace velquorn::db
