#pragma once
// The general ledger as the report hands it over, and its outline (each account's balances and
// number of lines, without the lines).
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct GeneralLedgerEntry {
  Date entry_date;
  std::string entry_number;
  std::string description;
  double debit = 0;
  double credit = 0;
  double running_balance = 0;
  std::optional<std::string> source_type;
  std::optional<std::int64_t> source_id;
  std::optional<std::string> class_name;
};

struct GeneralLedgerAccount {
  std::string account_number;
  std::string account_name;
  double opening_balance = 0;
  std::vector<GeneralLedgerEntry> entries;
  double closing_balance = 0;
};

struct GeneralLedgerReport {
  Date start_date;
  Date end_date;
  std::vector<GeneralLedgerAccount> accounts;
};
VQ_REPLY(GeneralLedgerEntry, no_rows, VQ_OUT(entry_date), VQ_OUT(entry_number), VQ_OUT(description),
         VQ_OUT(debit), VQ_OUT(credit), VQ_OUT(running_balance), VQ_OUT(source_type),
         VQ_OUT(source_id), VQ_OUT(class_name));
VQ_REPLY(GeneralLedgerAccount, no_rows, VQ_OUT(account_number), VQ_OUT(account_name),
         VQ_OUT(opening_balance), VQ_OUT(entries), VQ_OUT(closing_balance));
VQ_REPLY(GeneralLedgerReport, no_rows, VQ_OUT(start_date), VQ_OUT(end_date), VQ_OUT(accounts));

// The general ledger's shape without its lines: each account the report shows, in its order,
// with its opening and closing balances and the number of lines it shows, read from the kept
// totals (or counts of index entries) and the balances, never from the period's lines themselves.
// A stretch of the report's rows then reads the lines of the accounts it covers alone
// (general_ledger_account), one account at a time.
struct GeneralLedgerOutlineAccount {
  std::int64_t id = 0;
  std::string account_number;
  std::string account_name;
  bool debit_normal = true;
  // Signed so that the account's normal side is positive, as its running balance.
  std::int64_t opening_cents = 0;
  std::int64_t closing_cents = 0;
  // Every line of the period, and with reversals collapsed the lines left once they are hidden.
  std::int64_t lines = 0;
  std::int64_t shown_lines = 0;
};

// The period's entries as runs of ids (first, last) in id order, within which an account's lines
// are read whole: entries of other dates posted among the period's are stepped over. Read once,
// by the first read that wants them, and kept from then on for every read of the same outline.
struct GeneralLedgerEntryRuns {
  std::mutex mutex;
  std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> runs;
};

struct GeneralLedgerOutline {
  Date start_date;
  Date end_date;
  // The period's first entry id and its last; none when the period has no entry.
  std::optional<std::pair<std::int64_t, std::int64_t>> entry_span;
  // Making the runs reads the id of every entry on a day broken by others' (a bank register
  // brought in after the books breaks every day: in a year of large books some 400,000 ids), while
  // the span comes from the kept days alone and a screen's first window reads its days without
  // the runs. So the outline leaves them to the first read of an account's whole lines
  // (report_service::general_ledger_entry_runs); its copies share what was read.
  std::shared_ptr<GeneralLedgerEntryRuns> entry_runs = std::make_shared<GeneralLedgerEntryRuns>();
  std::vector<GeneralLedgerOutlineAccount> accounts;
};

// Which stretch of rows a screen asks for.
struct RowWindow {
  std::int64_t offset = 0;
  std::int64_t limit = 100;
};
// Both keys optional (0 and 100).
VQ_RECORD(RowWindow, no_rows, VQ_DEF(offset, std::int64_t{0}), VQ_DEF(limit, std::int64_t{100}));

// One row of the screen: "account" (the heading), "opening", "entry" or "closing".
inline constexpr std::array<std::string_view, 4> kGeneralLedgerRowKinds = {"account", "opening", "entry", "closing"};

struct GeneralLedgerRow {
  std::string kind;
  std::string account_number;
  std::string account_name;
  std::optional<GeneralLedgerEntry> entry;  // an "entry" row's line
  std::optional<double> balance;            // an "opening" or "closing" row's balance
};
VQ_REPLY(GeneralLedgerRow, no_rows, VQ_OUT(kind).one_of(kGeneralLedgerRowKinds), VQ_OUT(account_number),
         VQ_OUT(account_name), VQ_OUT(entry), VQ_OUT(balance));

struct GeneralLedgerWindow {
  Date start_date;
  Date end_date;
  std::int64_t total_rows = 0;
  std::int64_t offset = 0;
  std::vector<GeneralLedgerRow> rows;
};
VQ_REPLY(GeneralLedgerWindow, no_rows, VQ_OUT(start_date), VQ_OUT(end_date), VQ_OUT(total_rows),
         VQ_OUT(offset), VQ_OUT(rows));

}  // namespace velquorn::models
