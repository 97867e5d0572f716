/*
 * Emits the conversions of the journal entry and its list filter.
 */
#include "models/ledger/journal_entry.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_RECORD_DEFINE(JournalEntry)
VQ_RECORD_DEFINE(JournalEntryFilter)

}  // namespace velquorn::models
