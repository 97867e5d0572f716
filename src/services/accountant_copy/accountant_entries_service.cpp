/*
 * Reads, removes and sends back the journal entries whose source_type is kAccountantSource.
 * Loading turns each entry and its lines into the structures that the export seals under a
 * passphrase, with account, class and location written as numbers and names instead of this
 * database's row ids. Removal checks the entry's source here and leaves the deletion to the ledger
 * service. The export depends on the accountant_copy row and its copy_id, and it refuses to write
 * a file when either is absent or there are no entries.
 */
#include "services/accountant_copy/accountant_entries_service.h"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/file_io.h"
#include "common/product.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/one_row.h"
#include "services/accountant_copy/accountant_copy_service.h"
#include "services/accountant_copy/accountant_seal.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::accountant_entries_service {

namespace af = accountant_file;

namespace {

constexpr std::string_view kOnlyYourOwn =
    "Only your own journal entries can be removed from an accountant's copy.";

// Columns are read by position, so this must change together with the SELECT in
// load_accountant_entries: 0 to 3 are account number, name, role and description, 4 and 5 the
// amounts, 6 and 7 class and location. Values are moved out only after every read has been
// checked.
Result<af::SentLine> line_of(const db::Statement& st) {
  af::SentLine l;
  auto number = st.get_text(0);
  auto name = st.get_text(1);
  auto role = st.get_opt_text(2);
  auto description = st.get_opt_text(3);
  auto debit = st.get_real(4);
  auto credit = st.get_real(5);
  auto class_name = st.get_opt_text(6);
  auto location = st.get_opt_text(7);
  if (!number) return fail(number.error());
  if (!name) return fail(name.error());
  if (!role) return fail(role.error());
  if (!description) return fail(description.error());
  if (!debit) return fail(debit.error());
  if (!credit) return fail(credit.error());
  if (!class_name) return fail(class_name.error());
  if (!location) return fail(location.error());
  return af::SentLine{std::move(*number), std::move(*name),        std::move(*role),
                      std::move(*description), *debit, *credit, std::move(*class_name),
                      std::move(*location)};
}

// Positions follow the first SELECT in load_accountant_entries. The lines start empty and are
// filled by the second query there; any nonzero is_adjusting counts as true.
Result<af::SentEntry> entry_of(const db::Statement& st) {
  auto id = st.get_int64(0);
  auto number = st.get_text(1);
  auto date = st.get_text(2);
  auto description = st.get_opt_text(3);
  auto adjusting = st.get_int64(4);
  if (!id) return fail(id.error());
  if (!number) return fail(number.error());
  if (!date) return fail(date.error());
  if (!description) return fail(description.error());
  if (!adjusting) return fail(adjusting.error());
  return af::SentEntry{*id, std::move(*number), std::move(*date), std::move(*description),
                       *adjusting != 0, {}};
}

}  // namespace

// One lock covers the list of entries and the query for each one's lines. Entries of the same date
// come in id order, so the result's order is fixed. No entries gives an empty list, not an error,
// and one unreadable row fails the whole load.
Result<std::vector<af::SentEntry>> load_accountant_entries(db::Database& db) {
  auto c = db.lock();
  auto entries = db::query_all(c,
                               "SELECT id, entry_number, entry_date, description, is_adjusting "
                               "FROM journal_entries WHERE source_type = ?1 ORDER BY entry_date, id",
                               entry_of, kAccountantSource);
  if (!entries) return fail(std::move(entries.error()));
  for (auto& e : *entries) {
    // The LEFT JOINs keep a line that has no class or location; its name then comes back null,
    // which is why line_of reads those columns as optional.
    auto lines = db::query_all(c,
                               "SELECT a.account_number, a.name, a.system_role, l.description, "
                               "l.debit_amount, l.credit_amount, c.name, loc.name "
                               "FROM journal_entry_lines l "
                               "JOIN accounts a ON a.id = l.account_id "
                               "LEFT JOIN classes c ON c.id = l.class_id "
                               "LEFT JOIN locations loc ON loc.id = l.location_id "
                               "WHERE l.journal_entry_id = ?1 ORDER BY l.line_order, l.id",
                               line_of, *e.id);
    if (!lines) return fail(std::move(lines.error()));
    e.lines = std::move(*lines);
  }
  return entries;
}

Status remove_accountant_entry(db::Database& db, std::int64_t entry_id) {
  struct Source {
    std::optional<std::string> type;
    std::optional<std::int64_t> id;
  };
  // Empty means no entry has this id; a present Source with an empty type means the entry exists
  // but records no source.
  std::optional<Source> source;
  {
    auto c = db.lock();
    auto found = db::query_one(
        c, "SELECT source_type, source_id FROM journal_entries WHERE id = ?1",
        [](const db::Statement& st) -> Result<Source> {
          auto type = st.get_opt_text(0);
          auto id = st.get_opt_int64(1);
          if (!type || !id) return fail(AppError::database("Unreadable journal entry"));
          return Source{std::move(*type), *id};
        },
        entry_id);
    if (!found) return fail(std::move(found.error()));
    source = std::move(*found);
  }
  // A null type also compares unequal to kAccountantSource, so an unknown id, an entry without a
  // source and one from another source all get the same refusal.
  if (!source || source->type != kAccountantSource)
    return fail(AppError::business_rule(std::string(kOnlyYourOwn)));
  // An entry is posted as its own source: the pair by which the ledger removes a source's
  // entries, with the closed-period and reconciliation guards that go with it. Entries brought in
  // by earlier versions carry no source id and are given theirs first.
  if (source->id != entry_id)
    if (auto moved = ledger_service::relink(db, entry_id, entry_id, {}); !moved)
      return fail(std::move(moved.error()));
  // By now the entry's source id equals its own id. Entry 42 with a null source_id, for example,
  // is first relinked to 42 and then removed as the pair (kAccountantSource, 42).
  return ledger_service::remove(db, kAccountantSource, entry_id);
}

Result<af::ChangesManifest> export_accountant_changes(db::Database& db, std::string_view path,
                                                      std::string_view passphrase) {
  if (auto ok = af::ensure_passphrase_length(passphrase); !ok) return fail(std::move(ok.error()));
  struct Marker {
    std::string company_name;
    std::string exported_at;
    std::optional<std::string> copy_id;
  };
  std::optional<Marker> marker;
  {
    // The lock ends with this block, since load_accountant_entries takes its own.
    auto c = db.lock();
    auto row = db::query_one(
        c, "SELECT company_name, exported_at, copy_id FROM accountant_copy WHERE id = 1",
        [](const db::Statement& st) -> Result<Marker> {
          auto name = st.get_text(0);
          auto at = st.get_text(1);
          auto id = st.get_opt_text(2);
          if (!name) return fail(name.error());
          if (!at) return fail(at.error());
          if (!id) return fail(id.error());
          return Marker{std::move(*name), std::move(*at), std::move(*id)};
        });
    // A failed read is returned as an error, distinct from a missing row, which means these books
    // are not a copy.
    if (!row) return fail(std::move(row.error()));
    marker = std::move(*row);
  }
  if (!marker)
    return fail(AppError::business_rule("Only an accountant's copy has journal entries to send back."));
  if (!marker->copy_id)
    return fail(AppError::business_rule(
        "This copy was made before entries could be sent back. Ask for a new copy, and enter the "
        "journal entries there."));
  auto entries = load_accountant_entries(db);
  if (!entries) return fail(std::move(entries.error()));
  if (entries->empty())
    return fail(AppError::validation("There are no journal entries of yours in this copy to send back."));

  // Built before the payload because the entries are moved into that, and the count must be taken
  // while they are still here.
  af::ChangesManifest manifest{af::kChangesFormatVersion, marker->company_name,
                               marker->exported_at,     accountant_copy_service::local_minute_now(),
                               entries->size(),          std::string(kVersion)};
  // Texts from the books: a byte that is not UTF-8 is replaced rather than refused.
  const auto compact = [](const json& j) {
    // An indent of -1 writes the JSON without line breaks or padding. The library's default
    // handler would throw on invalid UTF-8.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
  };
  const std::string payload =
      compact(af::ChangesPayload{std::move(*marker->copy_id), std::move(*entries)});
  auto file = accountant_seal::seal_file(af::kChangesMagic, compact(manifest), payload, passphrase);
  if (!file) return fail(std::move(file.error()));
  // Mode 0600 lets only the file's owner read and write it.
  if (auto written = file_io::replace_file_contents(
          path, *file, {.failure_prefix = "", .kind = ErrorKind::Io, .mode = 0600});
      !written)
    return fail(std::move(written.error()));
  return manifest;
}

}  // namespace velquorn::accountant_entries_service
