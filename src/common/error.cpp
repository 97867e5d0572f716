#include "common/error.h"

#include <sqlite3.h>

#include <string>
#include <vector>

#include "common/error_log.h"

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

namespace {

bool is_identifier(std::string_view word) {
  if (word.empty()) return false;
  for (const char c : word)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

// The columns a UNIQUE or NOT NULL failure names ("... failed: customers.customer_number,
// customers.name") in words: "customer number and name". Empty when the text is not of that form.
std::string constrained_fields(std::string_view message) {
  const auto colon = message.rfind(": ");
  if (colon == std::string_view::npos) return {};
  std::string_view rest = message.substr(colon + 2);
  std::vector<std::string> fields;
  while (!rest.empty()) {
    const auto comma = rest.find(", ");
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    const auto dot = item.find('.');
    if (dot == std::string_view::npos || !is_identifier(item.substr(0, dot))) return {};
    std::string_view column = item.substr(dot + 1);
    if (!is_identifier(column)) return {};
    std::string words(column);
    for (char& c : words)
      if (c == '_') c = ' ';
    fields.push_back(std::move(words));
  }
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += i + 1 == fields.size() ? " and " : ", ";
    out += fields[i];
  }
  return out;
}

std::string constraint_sentence(const DbError& e) {
  switch (e.code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: {
      const auto fields = constrained_fields(e.message);
      if (fields.empty()) return "Another record already has this value.";
      return "Another record already has this " + fields + ".";
    }
    case SQLITE_CONSTRAINT_NOTNULL: {
      const auto fields = constrained_fields(e.message);
      if (fields.empty()) return "A required value is missing.";
      return "A value for the " + fields + " is required.";
    }
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      return "The record this refers to does not exist, or other records still refer to this one.";
    case SQLITE_CONSTRAINT_CHECK: return "A value is outside what this record allows.";
    default: return "The change does not fit the records already kept, so it was not saved.";
  }
}

// A record that another one already holds, one that refers to nothing, a missing or out-of-range
// value: what was asked does not fit the books, and the one asking can mend it. The rest are
// faults of the file, the disk or the program.
bool refuses_the_values(const DbError& e) {
  switch (e.code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_NOTNULL:
    case SQLITE_CONSTRAINT_FOREIGNKEY:
    case SQLITE_CONSTRAINT_CHECK: return true;
    default: return false;
  }
}

std::string sentence_for(const DbError& e) {
  switch (e.code & 0xff) {
    case SQLITE_CONSTRAINT: return constraint_sentence(e);
    case SQLITE_MISMATCH: return "A value is not of the kind that is kept there.";
    case SQLITE_TOOBIG: return "A value is too large to keep.";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "The company file is busy with another task. Try again in a moment.";
    case SQLITE_READONLY:
      return "The company file cannot be written to, so the change was not saved.";
    case SQLITE_FULL:
      return "The disk is full, so the change was not saved. Free some space and try again.";
    case SQLITE_IOERR:
      return "The company file could not be read or written because of a disk error.";
    case SQLITE_CANTOPEN: return "The company file could not be opened.";
    case SQLITE_PERM:
    case SQLITE_AUTH: return "Velquorn is not allowed to use the company file this way.";
    case SQLITE_NOMEM: return "There is not enough memory to finish this action.";
    case SQLITE_INTERRUPT: return "The action was interrupted before it finished.";
    default: return "The action could not be finished because of a fault inside Velquorn.";
  }
}

}  // namespace

AppError from_db_error(const DbError& e) {
  // Everything this turns into a sentence is logged, also a failure that its caller then handles
  // (a retried entry number): the log is where SQLite's own words are kept.
  error_log::write("velquorn: SQLite result " + std::to_string(e.code) + ": " + e.message);
  const int primary = e.code & 0xff;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
    return AppError::other(
        "Your data file is damaged. Nothing was changed by this action. Open Settings \u2192 "
        "Export & Backup and run the database health check, which can repair some damage in "
        "place and otherwise rebuild your books into a fresh file.");
  }
  if (refuses_the_values(e)) return AppError::validation(sentence_for(e));
  return AppError::database(sentence_for(e));
}

}  // namespace velquorn
