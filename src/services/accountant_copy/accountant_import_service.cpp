/*
 * Brings the entries of an accountant's changes file into the books. The file is read, decrypted
 * and parsed first; an analysis then matches accounts, classes and locations and gathers problems;
 * posting follows if the analysis allows it. Preview and import share that analysis: one runs it
 * in a transaction that is rolled back, the other in the transaction that also posts. The table
 * accountant_entries_imported links separate runs, being read to mark entries already brought in
 * and written beside each posting. Posting relies on facts the analysis has established, so it
 * must not run without it.
 */
#include "services/accountant_copy/accountant_import_service.h"
#include "common/text_cut.h"

#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "common/dates.h"
#include "common/file_io.h"
#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "models/ledger/journal_entry.h"
#include "services/accountant_copy/accountant_changes_service.h"
#include "services/accountant_copy/accountant_entries_service.h"
#include "services/accountant_copy/accountant_seal.h"
#include "services/company/company_registry_service.h"
#include "services/ledger/ledger_service.h"
#include "services/security/audit_service.h"

namespace velquorn::accountant_import_service {

namespace af = accountant_file;
using accountant_entries_service::kAccountantSource;

namespace {

// 2^30 bytes, or 1 GiB, the limit handed to the file reader.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;

// Keeps an absent text distinct from an empty one in the audit record: null against "".
json or_null(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

Result<std::string> read_file(std::string_view path) {
  auto bytes = file_io::read_whole_file(std::filesystem::path(path), file_io::given_path(kMaxFileBytes));
  if (!bytes) return fail(AppError::io(file_io::read_failure_text(bytes.error())));
  return std::move(*bytes);
}

}  // namespace

// Needs no database, so callers can finish the decryption before they take the database lock.
// `bytes` has to stay in scope until open_container returns, because the container's parts are
// views into it.
Result<OpenedChanges> open_changes_file(std::string_view path, std::string_view passphrase) {
  auto bytes = read_file(path);
  if (!bytes) return fail(std::move(bytes.error()));
  auto changes = af::read_changes_container(*bytes);
  if (!changes) return fail(std::move(changes.error()));
  auto plain = accountant_seal::open_container(changes->parts, passphrase);
  if (!plain) return fail(std::move(plain.error()));
  // Two outcomes are kept apart: a failed call has already passed on its own error above, while a
  // call that worked but gave no text means the passphrase and the file don't fit together.
  if (!*plain)
    return fail(AppError::business_rule(
        "That passphrase doesn't open this file. Check it with your accountant \u2014 and that the "
        "file arrived whole."));
  auto payload = af::read_changes_payload(**plain);
  if (!payload) return fail(AppError::other("The file opened, but what's inside isn't readable."));
  return OpenedChanges{std::move(changes->manifest), std::move(*payload)};
}

namespace {

// An account of these books that a sent line was matched to; the label is its number and name,
// shown beside what the accountant's file called it.
struct Found {
  std::int64_t id;
  std::string label;
};

// Tries the system role, then the account number, then the name, and stops at the first match. The
// role goes first so that an account filling it is found even where these books number or name it
// differently. A role with no match here isn't an error; the search goes on with the number.
Result<std::optional<Found>> find_account(db::Connection& c, const af::SentLine& line) {
  const auto map = [](const db::Statement& st) -> Result<Found> {
    auto id = st.get_int64(0);
    auto number = st.get_text(1);
    auto name = st.get_text(2);
    if (!id) return fail(id.error());
    if (!number) return fail(number.error());
    if (!name) return fail(name.error());
    return Found{*id, *number + " " + *name};
  };
  if (line.system_role) {
    auto r = db::query_one(c, "SELECT id, account_number, name FROM accounts WHERE system_role = ?1",
                           map, *line.system_role);
    // Returns on a failure or on a match; only a clean "no row" falls through to the next way of
    // matching.
    if (!r || *r) return r;
  }
  // The name is the last resort. NOCASE folds ASCII letters only, so "Rent" matches "rent" but "É"
  // doesn't match "é". Among accounts of the same name an active one is preferred.
  auto by_number = db::query_one(
      c, "SELECT id, account_number, name FROM accounts WHERE account_number = ?1", map,
      line.account_number);
  if (!by_number || *by_number) return by_number;
  return db::query_one(c,
                       "SELECT id, account_number, name FROM accounts WHERE name = ?1 COLLATE "
                       "NOCASE ORDER BY is_active DESC LIMIT 1",
                       map, line.account_name);
}

// SQL can't bind a table name as a parameter, so it is formatted into the statement, while the
// name searched for is bound.
Result<std::optional<std::int64_t>> find_id_by_name(db::Connection& c, std::string_view table,
                                                    const std::string& name) {
  // `table` is one of two fixed words, never a value from the file.
  const std::string sql =
      fmt::format("SELECT id FROM {} WHERE name = ?1 COLLATE NOCASE LIMIT 1", table);
  return db::query_one(c, sql, [](const db::Statement& st) { return st.get_int64(0); }, name);
}

// An accountant's file names the same few accounts, classes and locations on line after line:
// each is looked up once per analysis.
class Lookups {
 public:
  // Keeps a reference to the connection, which must outlive this object. The cached answers are
  // tied to the caller's transaction, so an instance shouldn't be kept for a later one.
  explicit Lookups(db::Connection& c) : c_(c) {}

  Result<std::optional<Found>> account(const af::SentLine& line) {
    // All three fields are in the key because find_account may use any of them; two lines that
    // differ in just one could match different accounts.
    auto key = std::tuple{line.system_role, line.account_number, line.account_name};
    if (auto at = accounts_.find(key); at != accounts_.end()) return at->second;
    auto found = find_account(c_, line);
    if (!found) return found;
    // A miss is stored too, so an unknown account repeated over many lines is searched for once.
    // Failures are returned without being stored.
    accounts_.emplace(std::move(key), *found);
    return found;
  }

  Result<std::optional<std::int64_t>> named(std::string_view table, const std::string& name) {
    // Anything other than "classes" goes to the locations cache, so a third table would need a map
    // of its own to avoid mixing ids.
    auto& seen = table == "classes" ? classes_ : locations_;
    if (auto at = seen.find(name); at != seen.end()) return at->second;
    auto found = find_id_by_name(c_, table, name);
    if (!found) return found;
    seen.emplace(name, *found);
    return found;
  }

 private:
  db::Connection& c_;
  std::map<std::tuple<std::optional<std::string>, std::string, std::string>, std::optional<Found>>
      accounts_;
  std::map<std::string, std::optional<std::int64_t>> classes_;
  std::map<std::string, std::optional<std::int64_t>> locations_;
};

// The entry numbers of this copy already brought in, read once.
Result<std::set<std::string>> imported_entry_numbers(db::Connection& c, const std::string& copy_id) {
  // Limited to one copy, since entry numbers identify an entry only together with the copy's id.
  // The same number from another copy doesn't count as imported.
  auto numbers =
      db::query_all(c, "SELECT entry_number FROM accountant_entries_imported WHERE copy_id = ?1",
                    [](const db::Statement& st) { return st.get_text(0); }, copy_id);
  if (!numbers) return fail(std::move(numbers.error()));
  return std::set<std::string>(std::make_move_iterator(numbers->begin()),
                               std::make_move_iterator(numbers->end()));
}

Result<bool> exists(db::Database& db, std::string_view sql, const std::string& a,
                    const std::optional<std::string>& b = std::nullopt) {
  auto c = db.lock();
  auto row = b ? db::query_int64(c, sql, a, *b) : db::query_int64(c, sql, a);
  if (!row) return fail(row.error());
  return row->value_or(0) != 0;
}

// Trouble with the file or its entries is collected as text and the analysis goes on, so the
// preview can show everything at once; a failed query ends it with an error. Callers already hold
// db.lock() when this takes it again, so the lock has to allow the same thread to do that.
Result<ChangesPreview> build_changes_preview(db::Database& db, const OpenedChanges& file) {
  ChangesPreview out;
  out.manifest = file.manifest;
  // The copy's id comes from the decrypted payload; the plain manifest doesn't carry one.
  const std::string& copy_id = file.payload.copy_id;
  if (accountant_changes_service::detect_accountant_copy(db))
    out.problems.emplace_back(
        "This is an accountant's copy. Import the changes into the business's own books.");
  auto sent = exists(db, "SELECT EXISTS(SELECT 1 FROM accountant_copies_sent WHERE copy_id = ?1)",
                     copy_id);
  if (!sent) return fail(std::move(sent.error()));
  if (!*sent)
    out.problems.push_back(fmt::format(
        "These entries come from a copy of {} that wasn't exported from these books, so they "
        "won't be imported here.",
        unicode::echoed(file.manifest.company_name)));
  const auto closed = ledger_service::fetch_period_closed_through(db);
  auto c = db.lock();
  auto imported = imported_entry_numbers(c, copy_id);
  if (!imported) return fail(std::move(imported.error()));
  Lookups lookups(c);

  out.entries.reserve(file.payload.entries.size());
  for (const auto& sent_entry : file.payload.entries) {
    PreviewEntry e;
    e.entry_number = sent_entry.entry_number;
    e.entry_date = sent_entry.entry_date;
    e.description = sent_entry.description;
    e.is_adjusting = sent_entry.is_adjusting;
    e.already_imported = imported->contains(sent_entry.entry_number);
    // A date that names no day could neither be compared with the closed period nor posted: the
    // entry's own problem, so that the preview says what the import will do.
    const bool real_day = dates::is_valid(e.entry_date);
    if (!e.already_imported && !real_day)
      e.problems.push_back(fmt::format("Its date {} isn't a real day.",
                                       unicode::clip_for_message(e.entry_date, 40)));
    // Compared as text, which orders dates properly when both are written year first with leading
    // zeros. The closing day itself counts as closed: with books closed through 2024-03-31, an
    // entry of that day is refused and one of 2024-04-01 passes.
    if (closed && e.entry_date <= *closed && !e.already_imported)
      e.problems.push_back(fmt::format(
          "Dated {}, in a period closed through {}. Reopen the period, or ask the accountant to "
          "date it after.",
          unicode::echoed(e.entry_date), unicode::echoed(*closed)));
    // Posted as an entry made here by hand would be, so held to the same line rules first.
    if (auto r = af::check_changes_entry_lines(sent_entry); !r)
      e.problems.push_back(r.error().message);
    double debits = 0;
    for (const auto& l : sent_entry.lines) debits += l.debit;
    // Finite debits can still add up to infinity, as two of 1e308 do, and that can't be rounded to
    // cents, so the total becomes 0. Posting uses the lines and not this total.
    e.total = std::isfinite(debits) ? money::round_cents(debits) : 0;

    e.lines.reserve(sent_entry.lines.size());
    for (const auto& l : sent_entry.lines) {
      PreviewLine p;
      p.account = l.account_number + " " + l.account_name;
      p.description = l.description;
      p.debit = l.debit;
      p.credit = l.credit;
      p.class_name = l.class_name;
      p.location_name = l.location_name;
      auto account = lookups.account(l);
      if (!account) return fail(std::move(account.error()));
      // Every line of a new entry ends up with an account id or adds a problem that blocks the
      // import. post_accountant_entries depends on this when it dereferences the id.
      if (*account) {
        p.account_id = (*account)->id;
        p.matched_account = (*account)->label;
      } else if (!e.already_imported) {
        e.problems.push_back(fmt::format(
            "There's no account here like {}. Add it to the chart of accounts, then import again.",
            p.account));
      }
      // A missing class or location doesn't block the import, unlike a missing account: the id
      // stays empty, the line is posted without it, and the note tells the user. With both
      // missing, the two remarks are joined by "; ".
      std::vector<std::string> notes;
      if (l.class_name) {
        auto id = lookups.named("classes", *l.class_name);
        if (!id) return fail(std::move(id.error()));
        if (*id) p.class_id = **id;
        else notes.push_back(fmt::format("class {} isn't here, so it's left off", *l.class_name));
      }
      if (l.location_name) {
        auto id = lookups.named("locations", *l.location_name);
        if (!id) return fail(std::move(id.error()));
        if (*id) p.location_id = **id;
        else notes.push_back(fmt::format("location {} isn't here, so it's left off", *l.location_name));
      }
      if (!notes.empty()) p.note = fmt::format("{}", fmt::join(notes, "; "));
      e.lines.push_back(std::move(p));
    }
    // Counts entries with problems as well; whether they can be posted is settled below.
    if (!e.already_imported) ++out.new_count;
    out.entries.push_back(std::move(e));
  }
  if (out.new_count == 0) {
    if (out.problems.empty()) out.problems.emplace_back("Every entry in this file is already in the books.");
    out.can_import = false;
  } else {
    // All or nothing: one new entry with a problem holds back the whole file. Problems of entries
    // already imported don't count, since those are skipped when posting.
    out.can_import = out.problems.empty();
    for (const auto& e : out.entries)
      if (!e.already_imported && !e.problems.empty()) out.can_import = false;
  }
  return out;
}

// An error carries a single message, so the first problem is chosen, with those of the whole file
// ahead of those of an entry.
std::string refusal_of(const ChangesPreview& p) {
  if (!p.problems.empty()) return p.problems.front();
  for (const auto& e : p.entries)
    if (!e.problems.empty()) return e.problems.front();
  return "These entries can't be imported.";
}

// Expects a preview with can_import set and a write transaction opened by the caller. On a failure
// it just returns, and the caller's uncommitted transaction takes back the entries posted before
// it. The ids come back in the file's order, without the skipped entries.
Result<std::vector<std::int64_t>> post_accountant_entries(db::Database& db,
                                                          const ChangesPreview& preview,
                                                          const std::string& copy_id) {
  std::vector<std::int64_t> ids;
  for (const auto& e : preview.entries) {
    if (e.already_imported) continue;
    models::JournalEntry entry;
    // A missing or blank description becomes "From your accountant: Journal entry", so the posted
    // text doesn't end at the colon.
    const bool has_text = e.description && !company_registry_service::is_blank(*e.description);
    entry.description = "From your accountant: " + (has_text ? *e.description : std::string("Journal entry"));
    entry.entry_date = e.entry_date;
    entry.source_type = std::string(kAccountantSource);
    entry.is_posted = true;
    entry.is_adjusting = e.is_adjusting;
    std::int64_t order = 0;
    entry.lines.reserve(e.lines.size());
    for (const auto& l : e.lines) {
      models::JournalEntryLine line;
      // Dereferenced without a test because an unmatched account on a new entry has already made
      // can_import false.
      line.account_id = *l.account_id;
      line.description = l.description;
      line.debit_amount = l.debit;
      line.credit_amount = l.credit;
      line.line_order = static_cast<std::int32_t>(order++);
      line.class_id = l.class_id;
      line.location_id = l.location_id;
      entry.lines.push_back(std::move(line));
    }
    // The accountant's own entry number isn't given to the ledger, which is asked for a number of
    // its own with the prefix "ACC-". The sent number is kept in the import record and the audit
    // text below.
    auto id = ledger_service::post(db, std::move(entry),
                                   {.fresh = true,
                                    .balance = ledger_service::BalanceRule::ExactCents,
                                    .system_number = true,
                                    .number_prefix = "ACC-",
                                    .source_is_entry = true});
    if (!id) return fail(std::move(id.error()));
    {
      // Written in the same transaction as the entry, so the two are kept or lost together. This
      // row is what makes a second import of the file skip the entry.
      auto c = db.lock();
      if (auto ran = db::execute(c,
                                 "INSERT INTO accountant_entries_imported (copy_id, entry_number, "
                                 "journal_entry_id, imported_at) VALUES (?1, ?2, ?3, datetime('now'))",
                                 copy_id, e.entry_number, *id);
          !ran)
        return fail(std::move(ran.error()));
    }
    // Ties the accountant's number to the id of the new entry. The replace handler below keeps a
    // byte that isn't UTF-8 from making dump throw in the middle of the import.
    json audit = json::object();
    audit["description"] = or_null(e.description);
    audit["from_accountant"] = e.entry_number;
    (void)audit_service::log_change(db, "journal_entries", *id, "INSERT", std::nullopt,
                                    audit.dump(-1, ' ', false, json::error_handler_t::replace));
    ids.push_back(*id);
  }
  return ids;
}

}  // namespace

// Needs no passphrase and decrypts nothing, so the manifest is only what the file states about
// itself; its agreement with the sealed part is tested when the file is opened.
Result<af::ChangesManifest> peek_accountant_changes(std::string_view path) {
  auto bytes = read_file(path);
  if (!bytes) return fail(std::move(bytes.error()));
  auto changes = af::read_changes_container(*bytes);
  if (!changes) return fail(std::move(changes.error()));
  return std::move(changes->manifest);
}

Result<ChangesPreview> preview_accountant_changes(db::Database& db, std::string_view path,
                                                  std::string_view passphrase) {
  // Opened before the lock is taken, so reading and decrypting don't hold up other users of the
  // database.
  auto file = open_changes_file(path, passphrase);
  if (!file) return fail(std::move(file.error()));
  // One read transaction for the whole analysis: every lookup sees the same books, and they are
  // not each a transaction of their own. Nothing is written, so it is rolled back.
  auto c = db.lock();
  auto tx = db::Transaction::begin(c);
  if (!tx) return fail(std::move(tx.error()));
  return build_changes_preview(db, *file);
}

Result<std::vector<std::int64_t>> import_accountant_changes(db::Database& db, std::string_view path,
                                                            std::string_view passphrase) {
  // Opened and decrypted once: the entries posted and the copy they are recorded under come from
  // the same payload.
  auto file = open_changes_file(path, passphrase);
  if (!file) return fail(std::move(file.error()));
  return import_opened_changes(db, *file);
}

Result<std::vector<std::int64_t>> import_opened_changes(db::Database& db, const OpenedChanges& file) {
  // The analysis runs in the posting's transaction, so that what it found (entries not yet
  // imported, the accounts matched, the period open) still holds when the entries are posted.
  auto c = db.lock();
  // IMMEDIATE takes the write lock at the start, so no other connection can change the books
  // between the analysis and the posting.
  auto tx = db::Transaction::begin(c, "BEGIN IMMEDIATE");
  if (!tx) return fail(std::move(tx.error()));
  auto preview = build_changes_preview(db, file);
  if (!preview) return fail(std::move(preview.error()));
  // Each early return from here on leaves the transaction uncommitted, and its destructor rolls it
  // back.
  if (!preview->can_import) return fail(AppError::business_rule(refusal_of(*preview)));
  auto ids = post_accountant_entries(db, *preview, file.payload.copy_id);
  if (!ids) return fail(std::move(ids.error()));
  // The ids are handed out only after the commit has succeeded, so the caller doesn't receive ids
  // of entries that were rolled back.
  if (auto done = tx->commit(); !done) return fail(std::move(done.error()));
  return ids;
}

}  // namespace velquorn::accountant_import_service
