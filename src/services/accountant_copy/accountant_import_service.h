#pragma once
// The business's end of the return trip: a changes file from the accountant looked at (peek,
// preview) and posted into the books, each entry once. Preview and import are one analysis; the
// import opens and decrypts the file once, and posts exactly the entries it analysed under the
// copy id of that same payload.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "services/accountant_copy/accountant_file.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::accountant_import_service {

struct PreviewLine {
  std::string account;  // the file's "{number} {name}"
  std::optional<std::string> matched_account;
  std::optional<std::string> description;
  double debit = 0;
  double credit = 0;
  std::optional<std::string> class_name;
  std::optional<std::string> location_name;
  std::optional<std::string> note;
  // Kept for the posting; not shown.
  std::optional<std::int64_t> account_id;
  std::optional<std::int64_t> class_id;
  std::optional<std::int64_t> location_id;
};
// The page sees the line without the ids kept for the posting.
void to_json(json& j, const PreviewLine& l);

struct PreviewEntry {
  std::string entry_number;
  std::string entry_date;
  std::optional<std::string> description;
  bool is_adjusting = false;
  double total = 0;
  bool already_imported = false;
  std::vector<PreviewLine> lines;
  std::vector<std::string> problems;
};
VQ_JSON_RECORD(PreviewEntry, entry_number, entry_date, description, is_adjusting, total,
               already_imported, lines, problems)

struct ChangesPreview {
  accountant_file::ChangesManifest manifest;
  std::vector<PreviewEntry> entries;
  std::vector<std::string> problems;
  std::uint64_t new_count = 0;
  bool can_import = false;
};
VQ_JSON_RECORD(ChangesPreview, manifest, entries, problems, new_count, can_import)

// A changes file opened with its passphrase: its plain manifest and the decrypted entries.
struct OpenedChanges {
  accountant_file::ChangesManifest manifest;
  accountant_file::ChangesPayload payload;
};
// Reads the file and decrypts it (one key derivation): the I/O error, the container's refusals,
// the passphrase refusal, or the unreadable-payload error.
Result<OpenedChanges> open_changes_file(std::string_view path, std::string_view passphrase);

// The plain manifest of a changes file; no passphrase.
Result<accountant_file::ChangesManifest> peek_accountant_changes(std::string_view path);

// What an import of the file would do; writes nothing.
Result<ChangesPreview> preview_accountant_changes(db::Database& db, std::string_view path,
                                                  std::string_view passphrase);

// Posts the file's new entries in one transaction and records each under its copy: the new
// journal entry ids, in file order.
Result<std::vector<std::int64_t>> import_accountant_changes(db::Database& db, std::string_view path,
                                                            std::string_view passphrase);
// The same for a file already opened: the analysis and the posting, in one transaction.
Result<std::vector<std::int64_t>> import_opened_changes(db::Database& db, const OpenedChanges& file);

}  // namespace velquorn::accountant_import_service
