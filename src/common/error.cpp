#include "common/error.h"

#include <sqlite3.h>

namespace velquorn {

std::string AppError::to_string() const {
  switch (kind) {
    case ErrorKind::Database: return "Database error: " + message;
    case ErrorKind::Validation: return "Validation error: " + message;
    case ErrorKind::NotFound: return "Not found: " + message;
    case ErrorKind::BusinessRule: return "Business rule violation: " + message;
    case ErrorKind::Io: return "IO error: " + message;
    case ErrorKind::Other: return message;
  }
  return message;
}

AppError from_db_error(const DbError& e) {
  const int primary = e.code & 0xff;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
    return AppError::other(
        "Your data file is damaged. Nothing was changed by this action. Open Settings \u2192 "
        "Export & Backup and run the database health check, which can repair some damage in "
        "place and otherwise rebuild your books into a fresh file. (SQLite reported: " +
        e.message + ")");
  }
  return AppError::database(e.message);
}

}  // namespace velquorn
