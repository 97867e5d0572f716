#include "services/accountant_copy/accountant_changes_service.h"

#include <fmt/format.h>

#include "db/one_row.h"

namespace velquorn::accountant_changes_service {

std::optional<std::string> read_accountant_copy_marker(db::Connection& conn) {
  // Every new entry asks, so the row is read straight away rather than first looking the table up
  // in sqlite_master (some fifty pages of schema text): a file without the table fails to prepare
  // the read and so is no copy, and one whose table another connection has just made is seen, as
  // SQLite checks its schema again when a name is not found.
  auto marker = db::query_one(
      conn, "SELECT company_name, exported_at FROM accountant_copy WHERE id = 1",
      [](const db::Statement& st) -> Result<std::string> {
        auto name = st.get_text(0);
        if (!name) return fail(name.error());
        auto exported = st.get_text(1);
        if (!exported) return fail(exported.error());
        return *name + ", exported " + *exported;
      });
  if (!marker || !*marker) return std::nullopt;
  return std::move(**marker);
}

std::optional<std::string> detect_accountant_copy(db::Database& db) {
  auto c = db.lock();
  return read_accountant_copy_marker(c);
}

Status ensure_books_writable(db::Database& db) {
  if (auto marker = detect_accountant_copy(db))
    return fail(AppError::business_rule(
        fmt::format("This is an accountant's copy of {}. It can be reviewed but not changed "
                    "\u2014 changes belong in the business's own books.",
                    *marker)));
  return {};
}

}  // namespace velquorn::accountant_changes_service
