#pragma once
// The kept register (see register_window.h): what it holds of each line, how it is made (on the
// company's connection, or in stretches on connections beside it behind a screen's first rows)
// and the one register kept with the state of the books it was made at.
#include <array>
#include <iterator>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "db/books_stamp.h"
#include "db/register_payees.h"
#include "models/banking/bank_register.h"
#include "services/banking/register_rules.h"
#include "services/banking/register_window.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::bank_register_service::kept_register {

// Joins a line's searched words, as the kept payee rows join them.
constexpr char kWordGap = kRegisterWordGap;

// The columns a register sorts by other than its date, in the order of their orders below.
constexpr std::string_view kKeyedSorts[] = {"num", "payee", "memo", "category", "payment", "deposit"};
constexpr std::size_t kKeyedCount = std::size(kKeyedSorts);

// Every line of the register in one column's order, made once for the kept register: a sort
// then walks it instead of making and sorting a key for every line on each request.
struct ColumnOrder {
  std::vector<std::uint32_t> ascending;  // positions by key, equal keys newest first
  std::vector<std::uint32_t> rank;       // per position: its key's place among the distinct keys
};

// The searched words the kept register holds of a line, in this order; the first four are also
// the keys of the columns sorted by text.
enum Word : std::size_t { kReference, kPayee, kMemo, kCategory, kKeyedWords };

// What the kept register holds of a line: what its filters, searches, sorts and totals read, and
// the running balance it shows. The lines a window shows are read again by their ids, so a long
// register kept costs a small part of what its lines would. Held for every line of a long
// register, so kept narrow: its words are in blocks of text written once (a text grown whole
// would be copied at every doubling, and held twice meanwhile), and the Num column's number is
// read from its reference word when that order is made.
struct LineFacts {
  std::int64_t line_id = 0;
  double payment = 0;
  double deposit = 0;
  // The running balance in whole cents, exact where a double of it is not.
  std::int64_t balance_cents = 0;
  // Its searched words, lower-cased and joined, in its block of text: where they start, how long
  // they are, and where each of the keyed words ends (from the start).
  std::uint32_t text_at = 0;
  std::uint32_t text_size = 0;
  std::array<std::uint32_t, kKeyedWords> word_end{};
  std::uint32_t date = 0;  // its date's place among the register's dates, which are in order
  std::uint32_t block : 24 = 0;  // the block of text its words are in
  std::uint32_t voided : 1 = 0;
  std::uint32_t cleared : 1 = 0;
  std::uint32_t to_print : 1 = 0;
  std::uint32_t check_entry : 1 = 0;
  std::uint32_t written_entry : 1 = 0;  // a check or withdrawal written in the register itself
  std::uint32_t has_reference : 1 = 0;
  std::uint32_t waits_to_print : 1 = 0;
};
// The most blocks of text a register's words fill.
constexpr std::size_t kMostTextBlocks = std::size_t{1} << 24;

struct Derived {
  std::vector<LineFacts> lines;          // newest first, balances of the whole register
  std::vector<std::string> text_blocks;  // the lines' searched words
  std::vector<std::string> dates;        // the lines' dates, in order
  // Each column's order, made when a sort first asks for it: a register is mostly opened,
  // scrolled and searched, and a column's order costs about what one sort of it did.
  mutable std::array<std::once_flag, kKeyedCount> ordered;
  mutable std::array<ColumnOrder, kKeyedCount> orders;

  std::string_view words(std::size_t i) const {
    const LineFacts& f = lines[i];
    return std::string_view(text_blocks[f.block]).substr(f.text_at, f.text_size);
  }
  std::string_view word(std::size_t i, Word w) const {
    const LineFacts& f = lines[i];
    const std::uint32_t start = w == kReference ? 0 : f.word_end[w - 1] + 1;
    return std::string_view(text_blocks[f.block]).substr(f.text_at + start, f.word_end[w] - start);
  }
  const std::string& date(std::size_t i) const { return dates[lines[i].date]; }
};

// How long registers are made now (see set_register_making).
RegisterMaking making();

// The register kept for the account at `stamp`, if that is the one kept.
std::shared_ptr<const Derived> kept_at(std::int64_t bank_account_id, const db::BooksStamp& stamp);

// The register read on the company's connection, whose lock the caller holds since it read `stamp`.
Result<std::shared_ptr<const Derived>> read_here(db::Database& db, std::int64_t bank_account_id,
                                                 const db::BooksStamp& stamp);

// The account's register at the books' state now: the one kept, else made beside the company's
// connection when it is long, else read here.
Result<std::shared_ptr<const Derived>> derived_register(db::Database& db, std::int64_t bank_account_id);

// Makes the register of `lines` lines ready behind its first screen.
void warm(db::Database& db, std::int64_t bank_account_id, std::int64_t lines);

// Whether the register kept is that of the account at the books' state now.
bool kept_now(db::Database& db, std::int64_t bank_account_id);

// A check written in the register and waiting to be printed.
bool waits_to_print(const models::RegisterLine& l);

}  // namespace velquorn::bank_register_service::kept_register
