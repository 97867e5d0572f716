#pragma once
// The one error type of every service. Errors are values: a function that can fail returns
// Result<T>, and a command hands the error's text form to the page as its failure.
#include <expected>
#include <string>
#include <string_view>

namespace velquorn {

enum class ErrorKind { Database, Validation, NotFound, BusinessRule, Io, Other };

struct AppError {
  ErrorKind kind = ErrorKind::Other;
  std::string message;

  static AppError database(std::string m) { return {ErrorKind::Database, std::move(m)}; }
  static AppError validation(std::string m) { return {ErrorKind::Validation, std::move(m)}; }
  static AppError not_found(std::string m) { return {ErrorKind::NotFound, std::move(m)}; }
  static AppError business_rule(std::string m) { return {ErrorKind::BusinessRule, std::move(m)}; }
  static AppError io(std::string m) { return {ErrorKind::Io, std::move(m)}; }
  static AppError other(std::string m) { return {ErrorKind::Other, std::move(m)}; }

  // The text the page sees: the kind's prefix, then the message unchanged.
  std::string to_string() const;

  friend bool operator==(const AppError&, const AppError&) = default;
};

template <class T>
using Result = std::expected<T, AppError>;
using Status = Result<void>;

inline std::unexpected<AppError> fail(AppError e) { return std::unexpected(std::move(e)); }

// A failure reported by SQLite (or by our thin layer over it): the extended result code and the
// layer's own description. Only Database::open hands this out raw; everything else converts it.
struct DbError {
  int code = 1;  // SQLITE_ERROR unless SQLite said otherwise
  std::string message;
};

// The one conversion of a database failure into what the page is shown. SQLite's text names its
// own machinery, so the message is a sentence of the program's own chosen by the result code (a
// constraint names the column it guards where SQLite says which; a full disk or a busy file says
// so), and SQLite's text goes to common/error_log. Damaged or foreign files get one user-directed
// message instead of a "Database error" prefix.
AppError from_db_error(const DbError& e);

}  // namespace velquorn
