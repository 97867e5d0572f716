#pragma once
// The pieces every document's entry is built from: a line whose amount may come out negative
// (carried on the other side, so every stored figure is positive) and the header of a posted
// entry made by a document.
#include <cstdint>
#include <optional>
#include <string>

#include "common/money.h"
#include "models/ledger/journal_entry.h"

namespace velquorn::ledger_service::shapes {

inline models::JournalEntryLine line(std::int64_t account, double debit, double credit,
                                     std::string description,
                                     std::optional<std::int64_t> class_id = std::nullopt,
                                     std::optional<std::int64_t> location_id = std::nullopt) {
  models::JournalEntryLine l;
  l.account_id = account;
  const double net = debit - credit;
  l.debit_amount = net > 0 ? net : 0;
  l.credit_amount = net < 0 ? -net : 0;
  l.description = std::move(description);
  l.class_id = class_id;
  l.location_id = location_id;
  return l;
}

inline models::JournalEntry header(std::string date, std::string description, std::string source_type,
                                   std::optional<std::int64_t> source_id) {
  models::JournalEntry e;
  e.entry_date = std::move(date);
  e.description = std::move(description);
  e.source_type = std::move(source_type);
  e.source_id = source_id;
  e.is_posted = true;
  return e;
}

}  // namespace velquorn::ledger_service::shapes
