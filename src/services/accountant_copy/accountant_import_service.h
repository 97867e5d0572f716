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
#include "models/accountant_copy/changes_preview.h"
#include "services/accountant_copy/accountant_file.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::accountant_import_service {

using models::PreviewLine;
using models::PreviewEntry;
using models::ChangesPreview;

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
