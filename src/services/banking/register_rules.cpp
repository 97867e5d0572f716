/*
 * Turns the raw sources of one bank line into its texts, and from those derives the payee key and
 * the searched words. Both derivations go through register_line_texts, so a change there alters
 * listing, order and search together. It resolves in a fixed order: description first, then
 * reference and payee from the source's own fields, then from text parsed out of descriptions, and
 * last the vendor or customer name. Nothing here touches the database; the two derived functions
 * are handed to the db layer as a table of pointers.
 */
#include "services/banking/register_rules.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "common/text.h"

namespace velquorn::bank_register_service {

namespace {

// Tried in this order: the two-word transfer kinds must win over the bare "Transfer".
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kDescriptionKindWords{{
    {"Deposit", "deposit"},
    {"Withdrawal", "withdrawal"},
    {"Check", "check"},
    {"Transfer out", "transfer"},
    {"Transfer in", "transfer_in"},
    {"Transfer", "transfer"},
}};

// What a composed description puts before its payee: space, em dash, space.
constexpr std::string_view kDescriptionPayeeDash = " \u2014 ";

// ASCII white space only: a description's parts are cut as the register composed them.
std::string_view trim_description_part(std::string_view s) {
  // Text of white space alone must return early: with both searches at npos, substr would throw.
  constexpr std::string_view ws = " \t\n\r\f\v";
  const auto first = s.find_first_not_of(ws);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(ws);
  return s.substr(first, last - first + 1);
}

// Empty becomes absent here, so "Check #" yields no check number rather than an empty one that
// would block later fallbacks.
std::optional<std::string> description_part(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

// ASCII letters and digits only, whatever the locale, so "Paycheck #A12-3" reads as "A12".
bool paycheck_number_char(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

std::optional<std::string> register_customer_name(const db::RegisterLineSources& s) {
  if (s.customer_company) {
    auto t = unicode::trim_white_space(*s.customer_company);
    if (!t.empty()) return std::string(t);
  }
  // The joining space is trimmed off when one name is missing; with both missing only the space is
  // left, and the result is absent.
  std::string joined = std::string(s.customer_first.value_or("")) + " " + std::string(s.customer_last.value_or(""));
  auto t = unicode::trim_white_space(joined);
  if (!t.empty()) return std::string(t);
  return std::nullopt;
}

// Copies the text so the result outlives the view. Unlike description_part, an empty text stays
// present.
std::optional<std::string> owned_register_text(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

const db::RegisterRules kRegisterRules{.payee_key = register_payee_key, .searched_words = register_searched_words};

}  // namespace

// The table has static storage, so the pointer handed over stays valid while the program runs.
void use_register_rules() { (void)db::set_register_rules(&kRegisterRules); }

RegisterDescriptionParts parse_register_description(std::string_view text) {
  RegisterDescriptionParts parts;

  std::string_view rest;
  // Stopping at the first hit matters: "Transfer out #5" also passes the test for "Transfer",
  // which would leave " out #5" as the rest and lose the number.
  for (const auto& [word, kind] : kDescriptionKindWords) {
    // "Checking account" is not a check: the word must end the text or be followed by a space.
    if (text.starts_with(word) && (text.size() == word.size() || text[word.size()] == ' ')) {
      parts.entry_type = std::string(kind);
      rest = text.substr(word.size());
      break;
    }
  }
  if (!parts.entry_type || rest.empty()) return parts;

  // The memo is the last parenthesised group, and only when it closes the text.
  if (text.ends_with(')')) {
    // Searching from the end keeps earlier parentheses in the payee: "Check #7 — Shop (North)
    // (rent)" gives memo "rent" and payee "Shop (North)".
    const auto open = rest.rfind(" (");
    if (open != std::string_view::npos) {
      const auto memo_start = open + 2;
      parts.memo = description_part(rest.substr(memo_start, rest.size() - 1 - memo_start));
      rest = rest.substr(0, open);
    }
  }
  if (rest.size() < 2) return parts;

  std::string_view tail = rest;
  if (rest.starts_with(" #")) {
    const std::string_view after_hash = rest.substr(2);
    const auto sep = after_hash.find(kDescriptionPayeeDash);
    parts.check_number = description_part(trim_description_part(after_hash.substr(0, sep)));
    // Keeps the dash at the front of the tail, so one test below finds the payee with or without a
    // number. Without a dash the whole remainder was the number.
    tail = sep == std::string_view::npos ? std::string_view{} : after_hash.substr(sep);
  }
  if (tail.starts_with(kDescriptionPayeeDash))
    parts.payee = description_part(trim_description_part(tail.substr(kDescriptionPayeeDash.size())));
  return parts;
}

RegisterLineTexts register_line_texts(const db::RegisterLineSources& s) {
  RegisterLineTexts t;
  const std::string_view source = s.source_type;
  const bool payroll_kind = source == "payroll" || source == "paycheck_void" || source == "payroll_void";
  const bool own_line_text =
      (payroll_kind && s.line_description && s.line_description->find("Paycheck #") != std::string_view::npos) ||
      s.bank_lines > 1;
  if (own_line_text && s.line_description && !s.line_description->empty())
    t.description = std::string(*s.line_description);
  else
    t.description = std::string(s.entry_description.value_or(""));
  t.customer_name = register_customer_name(s);

  if (source == "bank_register") {
    t.reference = owned_register_text(s.detail_number);
  } else if (source == "bill_payment" || source == "payment" || source == "vendor_payment") {
    t.reference = owned_register_text(s.doc_reference);
  }
  // A blank reference is dropped so that the parsed check number or the paycheck number can still
  // fill it.
  if (t.reference && unicode::trim_white_space(*t.reference).empty()) t.reference.reset();

  if (source == "bank_register") {
    if (s.detail_type) {
      t.payee = owned_register_text(s.detail_payee);
    } else {
      // Reads the entry's description, not t.description, which may hold the line's own text when
      // the entry has several bank lines.
      t.parsed = parse_register_description(s.entry_description.value_or(""));
      t.payee = t.parsed->payee;
      if (!t.reference) t.reference = t.parsed->check_number;
    }
  }

  if (!t.reference) {
    const auto at = t.description.find("Paycheck #");
    if (at != std::string::npos) {
      // Skips the 10 characters of "Paycheck #": "Paycheck #1207 — Pay run" gives reference "1207"
      // and, if no payee is set yet, "Pay run".
      const std::string_view rest = std::string_view(t.description).substr(at + 10);
      std::size_t n = 0;
      while (n < rest.size() && paycheck_number_char(rest[n])) ++n;
      if (n > 0) t.reference = std::string(rest.substr(0, n));
      if (!t.payee) {
        const auto dash = rest.find(kDescriptionPayeeDash);
        if (dash != std::string_view::npos)
          t.payee = std::string(unicode::trim_white_space(rest.substr(dash + kDescriptionPayeeDash.size())));
      }
    }
  }
  // Tests presence, not emptiness: a payee that is present but empty keeps the vendor and customer
  // names out.
  if (!t.payee) t.payee = s.vendor_name ? owned_register_text(s.vendor_name) : t.customer_name;
  return t;
}

std::string register_payee_key(const db::RegisterLineSources& s) {
  return unicode::to_lower(register_line_texts(s).payee.value_or(""));
}

// The gap follows empty words too, so each word keeps its position: "1042" and then an empty payee
// give the number and two gaps.
void append_searched_word(std::string& words, std::string_view word) {
  words += unicode::to_lower(word);
  words += kRegisterWordGap;
}

std::string register_searched_words(const db::RegisterSearchSources& s) {
  const RegisterLineTexts t = register_line_texts(s.line);
  const std::string_view source = s.line.source_type;
  // The Memo column: a register entry's own memo (its details', else its description's); any
  // other line's description.
  std::optional<std::string_view> kind;
  std::optional<std::string_view> memo;
  if (source == "bank_register") {
    if (s.line.detail_type) {
      kind = s.line.detail_type;
      memo = s.detail_memo;
    } else if (t.parsed) {
      // These views point into t.parsed, so t must stay alive and unchanged until the words are
      // joined.
      if (t.parsed->entry_type) kind = *t.parsed->entry_type;
      if (t.parsed->memo) memo = *t.parsed->memo;
    }
  }
  // A register entry with a known kind but no memo contributes an empty memo, not its description.
  const std::string_view shown_memo = kind ? memo.value_or("") : memo && !memo->empty() ? *memo : t.description;
  const bool split = (source == "bank_register" || source == "bank_transaction") && s.other_lines > 1;
  const std::string category = split ? fmt::format("Split ({} accounts)", s.other_lines) : std::string();
  // Takes a reference and returns a view into it, so pass only optionals that outlive in_order,
  // never a temporary.
  const auto text = [](const std::optional<std::string>& o) { return o ? std::string_view(*o) : std::string_view(); };
  const std::string_view in_order[] = {text(t.reference), text(t.payee),  shown_memo, category, t.description,
                                       s.line.vendor_name.value_or(""), text(t.customer_name)};
  std::string words;
  for (std::string_view word : in_order) append_searched_word(words, word);
  return words;
}

}  // namespace velquorn::bank_register_service
