#pragma once
// The composed description of an entry written in a bank account's register, read back into its
// parts. Kept here, below every layer that reads it: the schema upgrade fills the register's
// columns with it, and the register listing reads older entries with it.
#include <optional>
#include <string>
#include <string_view>

namespace velquorn::db {

// The parts of a description of the form  Kind[ #number][ — payee][ (memo)].
struct RegisterDescriptionParts {
  std::optional<std::string> check_number;
  std::optional<std::string> payee;
  std::optional<std::string> memo;
  // "check", "withdrawal", "deposit", "transfer" or "transfer_in"; absent when the text does not
  // start with a kind word, and then every other part is absent too.
  std::optional<std::string> entry_type;

  friend bool operator==(const RegisterDescriptionParts&, const RegisterDescriptionParts&) = default;
};

// Reads a description back into its parts. Never fails: what cannot be read stays absent.
RegisterDescriptionParts parse_register_description(std::string_view description);

}  // namespace velquorn::db
