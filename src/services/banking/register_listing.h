#pragma once
// The register listing: every line on a bank account's ledger account with its running balance
// over the whole history, read whole, in stretches on several connections at once, or by line id.
// It only reads; the register's entries are written by bank_register_service.h.
#include <cstdint>
#include <functional>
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

// Every line on the bank's ledger account, newest first, each with the running balance of the
// whole history, and beside each line that balance in whole cents (exact where the double is not).
// The lines are kept in the parts they were read in (one, or a long register's stretches);
// `lines` points into them. Moved, the pointers still hold; a copy's would not, so none is made.
struct RegisterListing {
  RegisterListing() = default;
  RegisterListing(RegisterListing&&) = default;
  RegisterListing& operator=(RegisterListing&&) = default;
  RegisterListing(const RegisterListing&) = delete;
  RegisterListing& operator=(const RegisterListing&) = delete;

  std::vector<std::vector<RegisterLine>> parts;
  std::vector<RegisterLine*> lines;
  std::vector<std::int64_t> balance_cents;
};
Result<RegisterListing> read_register_listing(db::Database& db, std::int64_t bank_account_id);

// How many lines the bank's ledger account has, counted by its index without reading them.
Result<std::int64_t> count_register_lines(db::Database& db, std::int64_t bank_account_id);

// A long listing read in stretches at once, each on a connection of its own: `n` stretches (entry
// ids, first and last both included, from every id to every id) of about equal shares of the
// account's lines, every entry's lines in one; the lines of one stretch, newest first, without
// their balances; and the stretches joined into the listing, balances and all. Stretches cut on
// one connection are read on others at the same state of the books, so that they fit together.
struct EntryStretch {
  std::int64_t first_entry = 0;
  std::int64_t last_entry = 0;
};
Result<std::vector<EntryStretch>> register_stretches(db::Database& db, std::int64_t bank_account_id, int n);
Result<std::vector<RegisterLine>> read_register_stretch(db::Database& db, std::int64_t bank_account_id,
                                                        const EntryStretch& stretch);
RegisterListing join_register_stretches(std::vector<std::vector<RegisterLine>> stretches);

// The same lines (every one, or a stretch's when `stretch` is given), newest first, each handed
// to `take` with its journal line id as soon as it is read and shaped, without its balance: a
// caller that keeps only part of each line never holds the whole register.
using RegisterLineSink = std::function<void(RegisterLine&& line, std::int64_t line_id)>;
Status each_register_line(db::Database& db, std::int64_t bank_account_id, const EntryStretch* stretch,
                          const RegisterLineSink& take);

// Every line on the bank's ledger account, newest first, each with the running balance of the
// whole history; a limit above zero keeps that many of the newest.
Result<std::vector<RegisterLine>> list_register_lines(db::Database& db, std::int64_t bank_account_id,
                                                      std::int64_t limit);
// The same lines handed to `take` one at a time as they are read, none kept: the account's whole
// balance is summed first and each line's running balance counted down from it. An error from
// `take` stops the walk and is returned.
Status each_listed_register_line(db::Database& db, std::int64_t bank_account_id,
                                 const std::function<Status(const RegisterLine&)>& take);

// The query the listing reads every line of a ledger account (?1) with, oldest first: what a
// measurement holds the listing against.
std::string_view register_listing_sql();

// The lines of the bank's ledger account that `line_ids` names (journal line ids; others are
// left out), newest first, each with the running balance of the whole history as the listing of
// every line gives it, read without the rest of the register.
Result<std::vector<RegisterLine>> register_lines_by_id(db::Database& db, std::int64_t bank_account_id,
                                                       const std::vector<std::int64_t>& line_ids);
// The same lines without their balances (left at 0), each beside its line id, for a caller that
// knows the balances already.
Result<std::vector<std::pair<std::int64_t, RegisterLine>>> register_lines_by_id_unbalanced(
    db::Database& db, std::int64_t bank_account_id, const std::vector<std::int64_t>& line_ids);

}  // namespace velquorn::bank_register_service
