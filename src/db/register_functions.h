#pragma once
// The SQL functions the kept register payee rows are made with (db/register_payees.h), and what
// they hand the register's own rules. What a line's payee is, and which words a search reads of
// it, are the bank register's rules, not the database's: the banking service sets them once at
// the program's start (services/banking/register_rules.h), before any company is opened. This
// module only gathers what the books hold of a line into the sources below, in the order its
// SQL passes them, and answers what the rules make of them.
//
// A program that opens a company before the rules are set is refused at the opening (the
// payees cannot be kept without them, and a register kept by another rule would disagree with
// its own listing), with a message that names the call it lacks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace velquorn::db {

class Connection;

// What a register line's texts are made from, as the books give them.
struct RegisterLineSources {
  std::string_view source_type;
  std::optional<std::string_view> entry_description;
  std::optional<std::string_view> line_description;
  std::int64_t bank_lines = 0;  // the entry's lines on the same account
  // The register details' kind of entry; absent for an entry written before the register kept
  // its details, which is read from its description.
  std::optional<std::string_view> detail_type;
  std::optional<std::string_view> detail_payee;
  std::optional<std::string_view> detail_number;
  std::optional<std::string_view> doc_reference;  // the payment document's number
  std::optional<std::string_view> vendor_name;
  std::optional<std::string_view> customer_company, customer_first, customer_last;
};

// What a register's search reads of a line besides its texts' sources.
struct RegisterSearchSources {
  RegisterLineSources line;
  std::optional<std::string_view> detail_memo;
  std::int64_t other_lines = 0;  // the entry's lines on other accounts
};

struct RegisterRules {
  // The key the register's payee order compares: the payee lower-cased, empty when none.
  std::string (*payee_key)(const RegisterLineSources&) = nullptr;
  // The words a search reads of a line, each lower-cased and closed by the register's gap.
  std::string (*searched_words)(const RegisterSearchSources&) = nullptr;
};

// Sets the rules every connection registered from here on makes its rows with; answers those set
// before (none at the start), so that a test can put them back. `rules` must outlive the program
// (a static); none takes them away, and an opening is refused until they are set again.
const RegisterRules* set_register_rules(const RegisterRules* rules);

// Whether a whole set of rules is set.
bool register_rules_set();

// The message of the refusal when they are not.
inline constexpr std::string_view kRegisterRulesMissing =
    "the register's rules are not set in this program: bank_register_service::use_register_rules() is called at "
    "its start, before any company is opened";

// Registers on `conn`, with the rules set now:
// - vq_register_payee(source_type, entry description, line description, the entry's lines on the
//   account, detail type, detail payee, detail number, document number, vendor name, customer
//   company, first and last name): the line's payee key;
// - vq_register_words(the same twelve, detail memo, the entry's lines on other accounts): the
//   words a search reads, as bytes, which a search's bytes are found in as they are (a text would
//   be compared by characters, and a word may hold bytes that are not well formed);
// - vq_register_words_hold(words, sought): whether the words hold the sought bytes, as instr()
//   finds them, faster: what a search tests each row by.
// Registered once on a connection and again only where the rules set now are others than those
// it has: a function registered again has SQLite expire every statement prepared on the
// connection. Fails when no rules are set.
Status make_register_functions(Connection& conn);

}  // namespace velquorn::db
