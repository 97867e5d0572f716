#include "db/party_totals.h"

#include <vector>

#include <fmt/format.h>

#include "common/money.h"
#include "db/kept/party_totals.h"
#include "db/kept_engine.h"
#include "db/month_balances.h"
#include "db/replaced_rows.h"
#include "db/stored_triggers.h"

namespace velquorn::db {

namespace {

// What an entry names, as the reports group by it; `row` is the entry.
std::string names_of(std::string_view row) {
  return fmt::format("COALESCE(NULLIF({0}.source_type, ''), 'manual'), COALESCE({0}.customer_id, 0), "
                     "COALESCE({0}.vendor_id, 0)",
                     row);
}

constexpr std::string_view kInto =
    "INSERT INTO perf_party_totals (source, customer_id, vendor_id, lines, debit_cents, credit_cents) ";
constexpr std::string_view kAdd =
    " ON CONFLICT (source, customer_id, vendor_id) DO UPDATE SET lines = lines + excluded.lines, "
    "debit_cents = debit_cents + excluded.debit_cents, credit_cents = credit_cents + excluded.credit_cents; ";

// One line (`row`, NEW or OLD) added (`sign` empty) or taken (`sign` "-") under what its entry
// names; a line whose entry is not there names nothing and counts nowhere, as in the months.
std::string line_moves(std::string_view sign, std::string_view row) {
  return fmt::format("{}SELECT {}, {}1, {}COALESCE({}, 0), {}COALESCE({}, 0) FROM journal_entries je "
                     "WHERE je.id = {}.journal_entry_id{}",
                     kInto, names_of("je"), sign, sign, plain_cents(fmt::format("{}.debit_amount", row)), sign,
                     plain_cents(fmt::format("{}.credit_amount", row)), row, kAdd);
}

// Every line of an entry (`row`) added or taken under what the entry names.
std::string entry_moves(std::string_view sign, std::string_view row) {
  return fmt::format("{}SELECT {}, {}COUNT(*), {}COALESCE(SUM({}), 0), {}COALESCE(SUM({}), 0) "
                     "FROM journal_entry_lines l WHERE l.journal_entry_id = {}.id GROUP BY l.journal_entry_id{}",
                     kInto, names_of(row), sign, sign, plain_cents("l.debit_amount"), sign,
                     plain_cents("l.credit_amount"), row, kAdd);
}

constexpr std::string_view kPartyReplaced = "perf_party_totals_replaced";

// What lines and entries a REPLACE removed counted for (db/replaced_rows.h), noted as the totals
// hold them: a line under what its entry names, an entry as the sum of its lines. An entry
// replaced takes its lines with it by their foreign key, each gone after the entry and so taking
// nothing itself; those left (foreign keys off) are counted again under the entry now of their id.
std::string replaced_taken(std::string_view kind) {
  return fmt::format("{}SELECT source, customer_id, vendor_id, -SUM(lines), -SUM(debit_cents), -SUM(credit_cents) "
                     "FROM {} GROUP BY source, customer_id, vendor_id{}",
                     kInto, replaced_notes(kPartyReplaced, kind), kAdd);
}

const GatedTrigger& replaced_triggers() {
  static const GatedTrigger all = [] {
    constexpr std::string_view kColumns = "source, customer_id, vendor_id, lines, debit_cents, credit_cents";
    const ReplacedRows lines{
        .table = "journal_entry_lines",
        .unique = "",
        .kind = "line",
        .columns = std::string(kColumns),
        .noted = fmt::format("SELECT 'line', r.id, {}, 1, COALESCE({}, 0), COALESCE({}, 0) FROM journal_entry_lines r "
                             "JOIN journal_entries je ON je.id = r.journal_entry_id WHERE {{rows}}",
                             names_of("je"), plain_cents("r.debit_amount"), plain_cents("r.credit_amount")),
        .made_good = replaced_taken("line")};
    const ReplacedRows entries{
        .table = "journal_entries",
        .unique = "entry_number, external_ref",
        .kind = "entry",
        .columns = std::string(kColumns),
        .noted = fmt::format("SELECT 'entry', r.id, {}, COUNT(*), COALESCE(SUM({}), 0), COALESCE(SUM({}), 0) "
                             "FROM journal_entries r JOIN journal_entry_lines l ON l.journal_entry_id = r.id "
                             "WHERE {{rows}} GROUP BY r.id",
                             names_of("r"), plain_cents("l.debit_amount"), plain_cents("l.credit_amount")),
        .made_good = replaced_taken("entry") +
                     fmt::format("{}SELECT {}, COUNT(*), COALESCE(SUM({}), 0), COALESCE(SUM({}), 0) FROM {} n "
                                 "JOIN journal_entry_lines l ON l.journal_entry_id = n.id "
                                 "JOIN journal_entries je ON je.id = l.journal_entry_id WHERE n.kind = 'entry' "
                                 "GROUP BY 1, 2, 3{}",
                                 kInto, names_of("je"), plain_cents("l.debit_amount"), plain_cents("l.credit_amount"),
                                 kPartyReplaced, kAdd)};
    auto all = replaced_rows_triggers("perf_party_totals_", kPartyReplaced, lines);
    all.append(replaced_rows_triggers("perf_party_totals_", kPartyReplaced, entries));
    return all;
  }();
  return all;
}

// An entry removed takes its lines out before it goes: SQLite removes a row's dependants only
// once the row itself is gone, so their own removal then finds no entry and takes nothing.
const std::vector<StoredTrigger>& triggers() {
  static const std::vector<StoredTrigger> all = [] {
    const auto made = [](std::string_view name, std::string_view when, const std::string& body) {
      return StoredTrigger{std::string(name), fmt::format("CREATE TRIGGER {} {} BEGIN {}END", name, when, body)};
    };
    std::vector<StoredTrigger> out{
        made("perf_party_totals_line_insert", "AFTER INSERT ON journal_entry_lines", line_moves("", "NEW")),
        made("perf_party_totals_line_delete", "AFTER DELETE ON journal_entry_lines",
             line_moves("-", "OLD") + replaced_row_removed(kPartyReplaced, "line")),
        made("perf_party_totals_line_update",
             "AFTER UPDATE OF journal_entry_id, debit_amount, credit_amount ON journal_entry_lines",
             line_moves("-", "OLD") + line_moves("", "NEW")),
        made("perf_party_totals_entry_delete", "BEFORE DELETE ON journal_entries",
             entry_moves("-", "OLD") + replaced_row_removed(kPartyReplaced, "entry")),
        made("perf_party_totals_entry_update",
             "AFTER UPDATE OF source_type, customer_id, vendor_id ON journal_entries WHEN "
             "COALESCE(NULLIF(OLD.source_type, ''), 'manual') IS NOT COALESCE(NULLIF(NEW.source_type, ''), 'manual') "
             "OR COALESCE(OLD.customer_id, 0) != COALESCE(NEW.customer_id, 0) "
             "OR COALESCE(OLD.vendor_id, 0) != COALESCE(NEW.vendor_id, 0)",
             entry_moves("-", "OLD") + entry_moves("", "NEW")),
    };
    for (const auto& t : replaced_triggers().triggers) out.push_back(t);
    return out;
  }();
  return all;
}

constexpr std::string_view kCreate =
    "CREATE TABLE IF NOT EXISTS perf_party_totals (source TEXT NOT NULL, customer_id INTEGER NOT NULL, "
    "vendor_id INTEGER NOT NULL, lines INTEGER NOT NULL DEFAULT 0, debit_cents INTEGER NOT NULL DEFAULT 0, "
    "credit_cents INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (source, customer_id, vendor_id)) WITHOUT ROWID; "
    "CREATE TABLE IF NOT EXISTS perf_party_totals_replaced (kind TEXT NOT NULL, id INTEGER NOT NULL, "
    "source TEXT NOT NULL, customer_id INTEGER NOT NULL, vendor_id INTEGER NOT NULL, lines INTEGER NOT NULL, "
    "debit_cents INTEGER NOT NULL, credit_cents INTEGER NOT NULL, PRIMARY KEY (kind, id)) WITHOUT ROWID";

// The months hold the same lines under the same names; read while they stand for the lines.
constexpr std::string_view kFill =
    "INSERT INTO perf_party_totals (source, customer_id, vendor_id, lines, debit_cents, credit_cents) "
    "SELECT source, customer_id, vendor_id, SUM(lines), SUM(debit_cents), SUM(credit_cents) FROM perf_party_months "
    "GROUP BY source, customer_id, vendor_id";

const KeptTable& party_totals() {
  static const KeptTable table = [] {
    KeptTable t;
    t.name = "perf_party_totals";
    t.create = fmt::format("{}; {}", kCreate, replaced_triggers().tables);
    t.also = {std::string(kPartyReplaced)};
    for (const auto& due : replaced_triggers().table_names) t.also.push_back(due);
    t.watches = {{"journal_entry_lines", "journal_entry_id, debit_amount, credit_amount"},
                 {"journal_entries", "id, source_type, customer_id, vendor_id"}};
    t.triggers = triggers();
    t.build = std::string(kFill);
    t.can_build = month_totals_ready;
    t.kept_rows = "SELECT source, customer_id, vendor_id, lines, debit_cents, credit_cents FROM perf_party_totals "
                  "WHERE lines != 0 OR debit_cents != 0 OR credit_cents != 0";
    t.fresh_rows = "SELECT COALESCE(NULLIF(je.source_type, ''), 'manual'), COALESCE(je.customer_id, 0), "
                   "COALESCE(je.vendor_id, 0), COUNT(*), COALESCE(SUM(vq_cents(jel.debit_amount)), 0), "
                   "COALESCE(SUM(vq_cents(jel.credit_amount)), 0) FROM journal_entry_lines jel "
                   "JOIN journal_entries je ON je.id = jel.journal_entry_id GROUP BY 1, 2, 3";
    // Filled again after another program's commit all the same: a write of the totals or of their
    // notes themselves passes every trigger by.
    t.doubted_by_outside_writes = true;
    return t;
  }();
  return table;
}

}  // namespace

std::string plain_cents(std::string_view value) {
  // s the amount scaled, n the same nudged away from zero by four of its ulps (the shared money
  // rounding's nudge: |s|·4·2⁻⁵² is |s|/2⁵⁰, exact, and s/2⁵⁰ carries s's sign, so s + s/2⁵⁰ is the
  // nudged value with no test of the sign), each rounded half away from zero: the truncation and
  // what it left, exact below 2⁵³. SQLite's round() adds a half first, which rounds
  // 0.49999999999999994 up. Within the books' bound the nudged cents; beyond it the plain ones
  // while a 64-bit count holds them; no cents for what is not finite.
  constexpr std::string_view kRounded =
      "(CAST({0} AS INTEGER) + CASE WHEN {0} - CAST({0} AS INTEGER) >= 0.5 THEN 1 "
      "WHEN {0} - CAST({0} AS INTEGER) <= -0.5 THEN -1 ELSE 0 END)";
  //
  // Written out as one expression, each name standing for its whole text, rather than as selects
  // nested one in another so that each value is worked out once: a nested select costs a trigger
  // more than the operations it saves (a third more instructions for each amount, counted). A
  // line carries its amount on one side only, so the other side's zero is answered first, for
  // nothing. Every line written runs this twice in its trigger, our writes and another program's
  // alike.
  const std::string s = fmt::format("(({}) * 100.0)", value);
  const std::string n = fmt::format("({0} + {0} / 1125899906842624.0)", s);
  const std::string rn = fmt::format(fmt::runtime(kRounded), n);
  const std::string rs = fmt::format(fmt::runtime(kRounded), s);
  return fmt::format(
      "(CASE WHEN ({0}) = 0 THEN 0 WHEN abs({1}) < 1e15 THEN CASE WHEN {2} BETWEEN -{4} AND {4} THEN {2} ELSE {3} END "
      "WHEN abs({1}) < 9.2e18 THEN {3} END)",
      value, s, rn, rs, money::kMaxCents);
}

void register_party_totals_kept_tables(KeptTables& tables) { tables.add(party_totals()); }

bool party_totals_ready(Connection& conn) { return kept_table_ready(conn, party_totals()); }


}  // namespace velquorn::db
