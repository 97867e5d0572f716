#pragma once
// Small pieces the money-in services (payments received, sales receipts, deposits, returned
// checks) all shape their entries and texts with.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/text.h"
#include "models/ledger/journal_entry.h"

namespace velquorn::money_in {

inline models::JournalEntryLine entry_line(std::int64_t account, double debit, double credit,
                                           std::string description, std::int32_t order) {
  models::JournalEntryLine l;
  l.account_id = account;
  l.debit_amount = debit;
  l.credit_amount = credit;
  l.description = std::move(description);
  l.line_order = order;
  return l;
}

// The text without the white space around it; none when nothing is left.
inline std::optional<std::string> trimmed_or_none(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  auto t = unicode::trim_white_space(*v);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace velquorn::money_in
