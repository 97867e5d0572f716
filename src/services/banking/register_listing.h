#pragma once
// The register listing: every line on a bank account's ledger account, shaped as the register shows
// it, walked whole or in stretches on several connections at once, or read by line id with its
// running balance over the whole history. The whole listing is only ever handed on a line at a time.
// It only reads; the register's entries are written by bank_register_service.h.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "models/banking/bank_register.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::bank_register_service {

using models::RegisterLine;

// How many lines the bank's ledger account has, counted by its index without reading them.
Result<std::int64_t> count_register_lines(db::Database& db, std::int64_t bank_account_id);

// A long register read in stretches at once, each on a connection of its own: `n` stretches (entry
// ids, first and last both included, from every id to every id) of about equal shares of the
// account's lines, every entry's lines in one. Stretches cut on one connection are read (by
// each_stretch_line) on others at the same state of the books, so that they fit together.
struct EntryStretch {
  std::int64_t first_entry = 0;
  std::int64_t last_entry = 0;
  std::int64_t lines = 0;  // the account's lines in it when it was cut: at most what it lists
};
Result<std::vector<EntryStretch>> register_stretches(db::Database& db, std::int64_t bank_account_id, int n);

// Every line of the account, newest first, each handed to `take` with its journal line id as soon
// as it is read and shaped, without its balance: a caller that keeps only part of each line never
// holds the whole register. `expect`, when given, hears before the first line at most how many
// there will be.
using RegisterLineSink = std::function<void(RegisterLine&& line, std::int64_t line_id)>;
Status each_register_line(db::Database& db, std::int64_t bank_account_id, const RegisterLineSink& take,
                          const std::function<void(std::size_t)>& expect = {});

// A stretch's lines the same way but in no set order, each with what puts it in the listing's
// order beside its date and entry: newest first is by date, then entry id, then line order (none
// counting below any number), then line id, each going down. Unsorted, a stretch is read without
// SQL holding its rows to sort them.
struct StretchPlace {
  std::int64_t line_id = 0;
  std::optional<std::int64_t> line_order;
};
using StretchLineSink = std::function<void(RegisterLine&& line, const StretchPlace& place)>;
Status each_stretch_line(db::Database& db, std::int64_t bank_account_id, const EntryStretch& stretch,
                         const StretchLineSink& take);

// Every line on the bank's ledger account, newest first, each with the running balance of the
// whole history; a limit above zero keeps that many of the newest.
Result<std::vector<RegisterLine>> list_register_lines(db::Database& db, std::int64_t bank_account_id,
                                                      std::int64_t limit);
// The same lines handed to `take` one at a time as they are read, none kept: the account's whole
// balance is summed first and each line's running balance counted down from it. An error from
// `take` stops the walk and is returned.
Status each_listed_register_line(db::Database& db, std::int64_t bank_account_id,
                                 const std::function<Status(const RegisterLine&)>& take);

// The query the listing reads every line of a ledger account (?1) with, newest first: what a
// measurement holds the listing against.
std::string_view register_listing_sql();

// The lines of the bank's ledger account that `line_ids` names (journal line ids; others are
// left out), newest first, each with the running balance of the whole history as the listing of
// every line gives it, read without the rest of the register.
Result<std::vector<RegisterLine>> register_lines_by_id(db::Database& db, std::int64_t bank_account_id,
                                                       const std::vector<std::int64_t>& line_ids);
// The same lines, each beside its line id.
Result<std::vector<std::pair<std::int64_t, RegisterLine>>> balanced_register_lines_by_id(
    db::Database& db, std::int64_t bank_account_id, const std::vector<std::int64_t>& line_ids);
// The same lines without their balances (left at 0), each beside its line id, for a caller that
// knows the balances already.
Result<std::vector<std::pair<std::int64_t, RegisterLine>>> register_lines_by_id_unbalanced(
    db::Database& db, std::int64_t bank_account_id, const std::vector<std::int64_t>& line_ids);

}  // namespace velquorn::bank_register_service
