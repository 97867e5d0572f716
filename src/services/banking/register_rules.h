#pragma once
// The bank register's rules for a line's texts: what its description, reference, payee and
// customer are, the parts of a description the register composed, the payee key its payee order
// compares and the words its search reads. The listing shapes every line it shows by them, and
// the payee rows kept in the file (db/register_payees.h) are made by the very same ones through
// the SQL functions of db/register_functions.h, which this module hands them at the program's
// start: use_register_rules() is called by every program's main before it opens a company.
#include <optional>
#include <string>
#include <string_view>

#include "db/register_functions.h"

namespace velquorn::bank_register_service {

// Sets the rules the kept payee rows are made with (db::set_register_rules). Called once, at the
// start of every program that opens a company: the program itself, the test and fuzz programs,
// the benchmarks. Calling it again changes nothing.
void use_register_rules();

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

// Reads a description back into its parts. Never fails: what cannot be read stays absent. (The
// schema step that filled the register's details of older files reads with a copy of its own,
// db/migrations/backfills.cpp, which stays as it was when this reading changes.)
RegisterDescriptionParts parse_register_description(std::string_view description);

struct RegisterLineTexts {
  std::string description;
  std::optional<std::string> reference;
  std::optional<std::string> payee;
  std::optional<std::string> customer_name;
  // The parts of a register entry without details, read from its description.
  std::optional<RegisterDescriptionParts> parsed;
};

RegisterLineTexts register_line_texts(const db::RegisterLineSources& s);

// The key the register's payee order compares: the payee lower-cased, empty when there is none.
std::string register_payee_key(const db::RegisterLineSources& s);

// Joins a line's searched words; no typed search holds it, so a match never spans two words.
inline constexpr char kRegisterWordGap = '\x1f';

// Appends `word` lower-cased and a gap to the words a register's search reads of a line.
void append_searched_word(std::string& words, std::string_view word);

// What a register's search reads of a line: its words lower-cased and joined in the order the
// register keeps them (reference, payee, memo, category, description, vendor, customer), the
// category left empty where it is an account's name (the kept rows hold the account's id
// instead, as a name changes without a write to the line). Its memo and category are read as the
// listing reads them: the register details' memo, and the entry's lines on other accounts (a
// split counted).
std::string register_searched_words(const db::RegisterSearchSources& s);

}  // namespace velquorn::bank_register_service
