/*
 * Stores the bank rules and runs them over the unreconciled bank lines. A save passes through
 * check_rule before anything is written, and its free text is stored trimmed. A run loads the
 * rules in priority order, keeps the active ones, lets pick_winners choose one rule per line in
 * memory, and then has write_winners mark and post inside one transaction. ActiveRule and Winners
 * point into the vectors that run_bank_rules loaded, so those must stay alive and unchanged until
 * the writing ends. Both steps fill the same ApplyRulesResult: picking counts suggestions, writing
 * counts postings and collects failures.
 */
#include "services/banking/bank_rule_service.h"

#include <string>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/banking/bank_categorize.h"
#include "models/row_read.h"
#include "services/banking/bank_categorize_service.h"

namespace velquorn::bank_rule_service {

namespace rows = models::rows;

namespace {

// Reads by position, so the indexes 0 to 20 must follow the column list in load_bank_rules; a
// column added in the middle of that SELECT shifts the reads after it. The last three are display
// names from LEFT JOINs and stay empty when there is nothing to show.
Result<BankRule> map_rule(const db::Statement& st) {
  BankRule r;
  VQ_READ(r.id, rows::opt_int64(st, 0));
  VQ_READ(r.name, rows::text(st, 1));
  VQ_READ(r.priority, rows::int64(st, 2));
  VQ_READ(r.bank_account_id, rows::opt_int64(st, 3));
  VQ_READ(r.direction, rows::text(st, 4));
  VQ_READ(r.match_type, rows::text(st, 5));
  VQ_READ(r.match_text, rows::text(st, 6));
  VQ_READ(r.amount_min, rows::opt_amount(st, 7));
  VQ_READ(r.amount_max, rows::opt_amount(st, 8));
  VQ_READ(r.category_account_id, rows::int64(st, 9));
  VQ_READ(r.vendor_id, rows::opt_int64(st, 10));
  VQ_READ(r.customer_id, rows::opt_int64(st, 11));
  VQ_READ(r.payee, rows::opt_text(st, 12));
  VQ_READ(r.class_id, rows::opt_int64(st, 13));
  VQ_READ(r.memo, rows::opt_text(st, 14));
  VQ_READ(r.auto_post, rows::flag64_exact(st, 15));
  VQ_READ(r.is_active, rows::flag64_exact(st, 16));
  VQ_READ(r.times_applied, rows::int64(st, 17));
  VQ_READ(r.category_account_name, rows::opt_text(st, 18));
  VQ_READ(r.bank_account_name, rows::opt_text(st, 19));
  VQ_READ(r.party_name, rows::opt_text(st, 20));
  return r;
}

// A value of nothing but white space becomes null, so a payee or memo of two spaces is stored the
// same way as none at all.
std::optional<std::string> trimmed_or_null(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  const auto t = unicode::trim_white_space(*s);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// Tests the rule's own fields first and leaves the two lookups for last. A lookup that fails
// returns its database error as it is, not a validation text.
Status check_rule(db::Database& db, const BankRule& r) {
  const auto refuse = [](const char* text) { return fail(AppError::validation(text)); };
  if (unicode::trim_white_space(r.name).empty()) return refuse("Give the rule a name");
  if (unicode::trim_white_space(r.match_text).empty())
    return refuse("Enter the text the bank's description has to contain");
  if (r.direction != "in" && r.direction != "out" && r.direction != "any")
    return refuse("Direction must be money in, money out, or either");
  if (r.match_type != "contains" && r.match_type != "starts_with" && r.match_type != "equals")
    return refuse("Match must be contains, starts with, or is exactly");
  // Either bound may be missing, and equal bounds are allowed: 20 and 20 matches a single size,
  // while 50 and 20 is refused. This runs before the sign test, so -5 and -10 get this message and
  // not the one about the minus.
  if (r.amount_min && r.amount_max && *r.amount_min > *r.amount_max)
    return refuse("The smallest amount is more than the largest");
  if ((r.amount_min && *r.amount_min < 0) || (r.amount_max && *r.amount_max < 0))
    return refuse("Amounts are sizes \u2014 enter them without a minus; the direction says which way");
  if (r.amount_min)
    if (auto ok = money::check_amount(*r.amount_min, "The smallest amount"); !ok) return ok;
  if (r.amount_max)
    if (auto ok = money::check_amount(*r.amount_max, "The largest amount"); !ok) return ok;
  if (r.vendor_id && r.customer_id) return refuse("Name either a vendor or a customer, not both");
  {
    // Bank accounts are recognised by their ledger account, so the category id is compared with
    // ledger_account_id and not with the bank account's own id.
    auto c = db.lock();
    auto bank = db::query_int64(c, "SELECT 1 FROM bank_accounts WHERE ledger_account_id = ?1",
                                r.category_account_id);
    if (!bank) return fail(bank.error());
    if (*bank)
      return refuse(
          "A rule categorizes to an income, expense or other account, not a bank account. Transfers are "
          "categorized from the line itself.");
  }
  auto c = db.lock();
  // An id that belongs to no account at all gets past the bank account test above, so its
  // existence is tested separately here.
  auto account = db::query_int64(c, "SELECT 1 FROM accounts WHERE id = ?1", r.category_account_id);
  if (!account) return fail(account.error());
  if (!*account) return refuse("Choose the account the rule categorizes to");
  return {};
}

std::string failure_text(const std::string& date, const std::string& description, const AppError& e) {
  return fmt::format("{} {}: {}", date, description, e.to_string());
}

}  // namespace

Result<std::vector<BankRule>> load_bank_rules(db::Database& db) {
  auto c = db.lock();
  // The ORDER BY gives priority its effect: pick_winners takes the first rule that fits, so the
  // smaller number wins, and between equal priorities the lower id. For the party name, NULLIF
  // turns blank customer names into null so that COALESCE moves on, from vendor to customer
  // company to personal name to the rule's own payee text.
  return db::query_all(
      c,
      "SELECT r.id, r.name, r.priority, r.bank_account_id, r.direction, r.match_type, "
      "r.match_text, "
      "r.amount_min, r.amount_max, r.category_account_id, r.vendor_id, r.customer_id, r.payee, "
      "r.class_id, r.memo, r.auto_post, r.is_active, r.times_applied,\n"
      "a.account_number || ' - ' || a.name,\n"
      "b.name,\n"
      "COALESCE(v.company_name, NULLIF(TRIM(c.company_name), ''),\n"
      "NULLIF(TRIM(COALESCE(c.first_name, '') || ' ' || COALESCE(c.last_name, '')), ''), r.payee)\n"
      "FROM bank_rules r\n"
      "LEFT JOIN accounts a ON a.id = r.category_account_id\n"
      "LEFT JOIN bank_accounts b ON b.id = r.bank_account_id\n"
      "LEFT JOIN vendors v ON v.id = r.vendor_id\n"
      "LEFT JOIN customers c ON c.id = r.customer_id\n"
      "ORDER BY r.priority, r.id",
      map_rule);
}

Result<std::int64_t> upsert_bank_rule(db::Database& db, const BankRule& r) {
  if (auto ok = check_rule(db, r); !ok) return fail(ok.error());
  // check_rule accepted the rule by its trimmed name and match text, so the trimmed forms are what
  // gets stored.
  const std::string name(unicode::trim_white_space(r.name));
  const std::string match_text(unicode::trim_white_space(r.match_text));
  const auto payee = trimmed_or_null(r.payee);
  const auto memo = trimmed_or_null(r.memo);

  auto c = db.lock();
  // A rule without an id is new. Neither statement names times_applied, so editing a rule leaves
  // its count as it was.
  if (!r.id) {
    return db::insert(c,
                      "INSERT INTO bank_rules (name, priority, bank_account_id, direction, "
                      "match_type, match_text, "
                      "amount_min, amount_max, category_account_id, vendor_id, customer_id, "
                      "payee, class_id, memo, "
                      "auto_post, is_active) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                      "?11, ?12, ?13, ?14, ?15, ?16)",
                      name, r.priority, r.bank_account_id, r.direction, r.match_type, match_text,
                      r.amount_min, r.amount_max, r.category_account_id, r.vendor_id, r.customer_id,
                      payee, r.class_id, memo, r.auto_post, r.is_active);
  }
  if (auto ran = db::execute(
          c,
          "UPDATE bank_rules SET name = ?1, priority = ?2, bank_account_id = ?3, direction = ?4, "
          "match_type = ?5, match_text = ?6, amount_min = ?7, amount_max = ?8, category_account_id "
          "= ?9, "
          "vendor_id = ?10, customer_id = ?11, payee = ?12, class_id = ?13, memo = ?14, auto_post "
          "= ?15, "
          "is_active = ?16, updated_at = datetime('now') WHERE id = ?17",
          name, r.priority, r.bank_account_id, r.direction, r.match_type, match_text, r.amount_min,
          r.amount_max, r.category_account_id, r.vendor_id, r.customer_id, payee, r.class_id, memo,
          r.auto_post, r.is_active, *r.id);
      !ran)
    return fail(ran.error());
  // changes() tells about the last statement run on the connection, so nothing may be executed
  // between the UPDATE and this test. SQLite counts matched rows even when the values stay the
  // same, so zero means that the id does not exist.
  if (c.changes() == 0) return fail(AppError::not_found(fmt::format("Bank rule {} not found", *r.id)));
  return *r.id;
}

Status remove_bank_rule(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  // The lines let go of the rule before it is deleted, so none is left pointing to a missing rule.
  // If this step fails, the rule stays.
  if (auto r = db::execute(
          c, "UPDATE bank_transactions SET bank_rule_id = NULL WHERE bank_rule_id = ?1", id);
      !r)
    return r;
  return db::execute(c, "DELETE FROM bank_rules WHERE id = ?1", id);
}

namespace {

// An active rule with its match text prepared once per run, so it is not worked out again for each
// line. The pointer refers to an element of the loaded rule list and does not own it.
struct ActiveRule {
  const BankRule* rule;
  std::string needle;
};

// An unreconciled bank line as a rule run sees it, with its date for the failure texts.
struct OpenLine {
  models::BankRuleLine line;
  std::string date;
};

// Positions follow the SELECT in read_open_lines, which replaces a null description with text
// before it is read here.
Result<OpenLine> map_open_line(const db::Statement& r) {
  OpenLine l;
  VQ_READ(l.line.id, rows::int64(r, 0));
  VQ_READ(l.line.bank_account_id, rows::int64(r, 1));
  VQ_READ(l.line.description, rows::text(r, 2));
  VQ_READ(l.line.amount, rows::amount(r, 3));
  VQ_READ(l.date, rows::text(r, 4));
  return l;
}

// The unreconciled lines of the account (of every account without one), oldest first.
Result<std::vector<OpenLine>> read_open_lines(db::Database& db,
                                              std::optional<std::int64_t> bank_account_id) {
  // The one bound value is used twice in the query: when it is null, the first half of the OR is
  // true for every row and the account filter drops out.
  auto c = db.lock();
  return db::query_all(
      c,
      "SELECT id, bank_account_id, COALESCE(description, ''), amount, transaction_date FROM "
      "bank_transactions\n"
      "WHERE reconciliation_status = 'unreconciled' AND (?1 IS NULL OR bank_account_id = ?1)\n"
      "ORDER BY transaction_date, id",
      map_open_line, bank_account_id);
}

// What an auto-post rule posts a line as: its category, party, memo and class; its payee only
// when it names no customer or vendor.
models::CategorizeTransactionRequest posting_of(const BankRule& winner, const OpenLine& open) {
  models::CategorizeTransactionRequest request;
  request.bank_transaction_id = open.line.id;
  request.category_account_id = winner.category_account_id;
  request.customer_id = winner.customer_id;
  request.vendor_id = winner.vendor_id;
  request.memo = winner.memo;
  request.class_id = winner.class_id;
  if (!winner.vendor_id && !winner.customer_id) request.payee = winner.payee;
  return request;
}

// Which rule wins each line (the first that fits, in the rules' order): the lines each rule
// marks, and the lines its auto-post rule posts.
struct Winners {
  // Indexed like the active rules, so marks[k] holds the line ids won by active[k]; the second
  // member of a to_post pair is the same k.
  std::vector<std::vector<std::int64_t>> marks;
  std::vector<std::pair<const OpenLine*, std::size_t>> to_post;
};

// Decides everything in memory and writes nothing to the database. With rule 0 auto-posting and
// rule 1 not, a line that fits both goes to rule 0 alone: its id enters marks[0], the pair (line,
// 0) enters to_post, and suggested stays the same. A line that fits only rule 1 enters marks[1]
// and raises suggested by one.
Winners pick_winners(const std::vector<ActiveRule>& active, const std::vector<OpenLine>& lines,
                     ApplyRulesResult& result) {
  Winners w;
  w.marks.resize(active.size());
  for (const auto& open : lines) {
    // Lowered once per line, outside the rule loop, because each rule tried on this line compares
    // against the same text.
    const std::string lowered = unicode::to_lower(open.line.description);
    for (std::size_t k = 0; k < active.size(); ++k) {
      if (!active[k].rule->matches_lowered(open.line, lowered, active[k].needle)) continue;
      w.marks[k].push_back(open.line.id);
      if (active[k].rule->auto_post)
        w.to_post.emplace_back(&open, k);
      else
        ++result.suggested;
      // Ends the search at the first rule that fits; without it a line could be marked by several
      // rules and posted more than once.
      break;
    }
  }
  return w;
}

// Marks the winners' lines, posts the auto-post rules' lines (a posting that fails takes back
// what it wrote, and the run goes on) and counts each rule's postings.
Status write_winners(db::Database& db, db::Connection& c, const std::vector<ActiveRule>& active,
                     const Winners& w, ApplyRulesResult& result) {
  // Auto-post lines are marked here too, before any posting, so a line whose posting fails later
  // still shows which rule picked it. The ids travel as one JSON array, such as [4,7,9], so the
  // statement takes a single value however many lines there are.
  for (std::size_t k = 0; k < active.size(); ++k)
    if (!w.marks[k].empty())
      if (auto r =
              db::execute(c,
                          "UPDATE bank_transactions SET bank_rule_id = ?1 WHERE id IN (SELECT "
                          "value FROM json_each(?2))",
                          *active[k].rule->id, fmt::format("[{}]", fmt::join(w.marks[k], ",")));
          !r)
        return r;
  std::vector<std::int64_t> applied(active.size(), 0);
  for (const auto& [open, k] : w.to_post) {
    // Each posting gets a transaction inside the run's own, so one failure can be undone without
    // losing the marks and the earlier postings.
    auto line_tx = db::Transaction::begin(c);
    if (!line_tx) return fail(line_tx.error());
    auto posted =
        bank_categorize_service::categorize_transaction(db, posting_of(*active[k].rule, *open));
    // A refused posting is reported, not returned: continue leaves line_tx uncommitted, which
    // drops that line's writes. A failing begin or commit does return, and ends the whole run.
    if (!posted) {
      result.failed.push_back(failure_text(open->date, open->line.description, posted.error()));
      continue;
    }
    if (auto r = line_tx->commit(); !r) return r;
    ++result.categorized;
    ++applied[k];
  }
  // Written once per rule after the loop, so a rule that posted 40 lines costs one update that
  // adds 40. Suggestions and failed postings are not counted.
  for (std::size_t k = 0; k < active.size(); ++k)
    if (applied[k] > 0)
      if (auto r = db::execute(
              c, "UPDATE bank_rules SET times_applied = times_applied + ?1 WHERE id = ?2",
              applied[k], *active[k].rule->id);
          !r)
        return r;
  return {};
}

}  // namespace

Result<ApplyRulesResult> run_bank_rules(db::Database& db,
                                        std::optional<std::int64_t> bank_account_id) {
  auto all = load_bank_rules(db);
  if (!all) return fail(all.error());
  std::vector<ActiveRule> active;
  for (const auto& rule : *all)
    if (rule.is_active) active.push_back({&rule, rule.needle()});
  ApplyRulesResult result;
  // Without an active rule the bank lines are not even read, and the result goes back with nothing
  // counted.
  if (active.empty()) return result;
  auto lines = read_open_lines(db, bank_account_id);
  if (!lines) return fail(lines.error());

  // The winners are decided first. Each rule's lines are marked with one statement, and the
  // whole run, marks and postings, is one transaction: a statement or posting of its own is a
  // commit of its own, and thousands of them would make a run over an imported statement wait
  // on the disk for every line.
  const Winners winners = pick_winners(active, *lines, result);
  auto done = db::in_transaction(db, [&](db::Connection& c) -> Status {
    return write_winners(db, c, active, winners, result);
  });
  // On failure the counts gathered so far are discarded with the transaction, so the caller gets
  // either a full result or an error.
  if (!done) return fail(done.error());
  return result;
}

}  // namespace velquorn::bank_rule_service
