#pragma once
// Whether the rows of the books still make sound books, whoever wrote them: the program's one
// statement of what sound books are, asked of a backup before it is staged and again before it
// is swapped in, of an accountant's copy before it is opened, by the full health check, and by
// the tests after every scenario. The file checks (services/backup/books_file_check.h) say the
// file is one of ours; these say its figures hold together:
// - every amount of a journal line is a number (no text, binary data or NULL), not negative and
//   within the largest amount the books take;
// - every posted entry balances to the cent;
// - every account's stored balance is a finite number equal, to the cent, to its lines;
// - every invoice and bill with priced lines agrees with them (subtotal, total), and one that is
//   not void with its payments and credits (amount paid, balance due, within a cent, as a payment
//   may be taken a cent over the balance); a void one shows nothing
//   paid or owing and leaves no entry of its own standing;
// - the audit log still holds its newest rows and has no gap: a log emptied or cut from the
//   end, or with rows taken from its middle, is reported. The file's own AUTOINCREMENT counter
//   records the last audit row ever written, and ids are handed out one by one, so only the
//   oldest rows may be missing (pruning takes those).
// Each fault is one sentence for the user, in the order above. Set-based SQL throughout, so a
// large book costs a few scans of its lines. The connection needs vq_cents
// (db/month_balances.h). A rule whose table or column an older file lacks is passed over.
#include <cstddef>
#include <string>
#include <vector>

#include "common/error.h"

struct sqlite3;

namespace velquorn::db {

class Database;

// At most `most` faults, the first one first; none when the books are sound. Fails only when
// the file cannot be read (SQLite's text).
Result<std::vector<std::string>> books_faults(sqlite3* conn, std::size_t most);

// The first fault of the open books, read on the company's own connection; none when sound.
Result<std::vector<std::string>> books_faults(Database& db, std::size_t most);

}  // namespace velquorn::db
