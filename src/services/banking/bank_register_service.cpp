#include "services/banking/bank_register_service.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include <sys/mman.h>

#include <fmt/format.h>

#include "common/ascii.h"
#include "common/money.h"
#include "common/text.h"
#include "common/text_cut.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/in_transaction.h"
#include "db/month_balances.h"
#include "db/one_row.h"
#include "models/row_read.h"
#include "services/banking/bank_account_service.h"
#include "services/banking/bank_categorize_service.h"
#include "services/ledger/journal_entry_service.h"
#include "services/ledger/ledger_service.h"
#include "services/security/audit_service.h"

namespace velquorn::bank_register_service {

namespace {

constexpr std::string_view kDash = " \u2014 ";  // space, em dash, space

bool present(const std::optional<std::string>& s) { return s && !s->empty(); }

// Trimmed, or none when absent or blank: how the details row keeps its texts.
std::optional<std::string> trimmed_or_null(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  auto t = unicode::trim_white_space(*s);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

bool money_in(std::string_view entry_type) {
  return entry_type == "deposit" || entry_type == "transfer_in";
}

}  // namespace

std::optional<std::string_view> kind_word(std::string_view entry_type) {
  if (entry_type == "check") return "Check";
  if (entry_type == "withdrawal") return "Withdrawal";
  if (entry_type == "deposit") return "Deposit";
  if (entry_type == "transfer") return "Transfer out";
  if (entry_type == "transfer_in") return "Transfer in";
  return std::nullopt;
}

std::string compose_register_description(std::string_view word, const BankRegisterEntry& e) {
  std::string d(word);
  if (present(e.reference)) d += " #" + *e.reference;
  if (present(e.payee)) d += std::string(kDash) + *e.payee;
  if (present(e.memo)) d += " (" + *e.memo + ")";
  return d;
}

Result<JournalEntry> build_register_journal_entry(db::Database& db, const BankRegisterEntry& e) {
  if (e.date.size() < 10) return fail(AppError::validation("A valid date is required"));
  if (!(e.amount > 0)) return fail(AppError::validation("Amount must be greater than zero"));
  if (auto r = money::check_amount(e.amount, "Amount"); !r) return fail(r.error());
  auto bank_ledger = bank_account_service::resolve_bank_ledger_account(db, e.bank_account_id);
  if (!bank_ledger) return fail(bank_ledger.error());
  const double amount = money::round_cents(e.amount);

  std::optional<bank_categorize_service::CategoryTarget> target;
  const bool transfer = e.entry_type == "transfer" || e.entry_type == "transfer_in";
  if (transfer) {
    const bool out = e.entry_type == "transfer";
    if (!e.transfer_to_bank_account_id)
      return fail(AppError::validation(out ? "Choose the account to transfer to"
                                           : "Choose the account the money came from"));
    if (*e.transfer_to_bank_account_id == e.bank_account_id)
      return fail(AppError::validation(out ? "The transfer destination must be a different account"
                                           : "The transfer source must be a different account"));
    if (!e.splits.empty()) return fail(AppError::validation("A transfer can't be split."));
    auto other = bank_account_service::resolve_bank_ledger_account(db, *e.transfer_to_bank_account_id);
    if (!other) return fail(other.error());
    target = bank_categorize_service::CategoryTarget{*other, std::nullopt, std::nullopt};
  } else if (e.entry_type == "check" || e.entry_type == "withdrawal" || e.entry_type == "deposit") {
    if (!e.category_account_id && e.splits.empty()) {
      if (e.entry_type == "check")
        return fail(AppError::validation("Choose an expense/category account for this check"));
      if (e.entry_type == "withdrawal")
        return fail(AppError::validation("Choose an expense/category account for this withdrawal"));
      return fail(AppError::validation("Choose an account to deposit into (the source of the funds)"));
    }
    if (e.category_account_id)
      target = bank_categorize_service::CategoryTarget{*e.category_account_id, e.class_id, e.location_id};
  } else {
    return fail(AppError::validation(
        fmt::format("Unknown register entry type '{}'", unicode::echoed(e.entry_type))));
  }

  const std::string description = compose_register_description(*kind_word(e.entry_type), e);
  const bool in = money_in(e.entry_type);
  JournalEntry je;
  models::JournalEntryLine bank;
  bank.account_id = *bank_ledger;
  bank.line_order = 1;
  bank.description = description;
  (in ? bank.debit_amount : bank.credit_amount) = amount;
  auto others = bank_categorize_service::validate_category_splits(
      amount, in, *bank_ledger, target, transfer ? std::vector<models::CategorySplit>{} : e.splits,
      description);
  if (!others) return fail(others.error());
  je.entry_date = e.date;
  je.description = description;
  je.source_type = "bank_register";
  je.source_id = e.bank_account_id;
  je.customer_id = e.customer_id;
  je.vendor_id = e.vendor_id;
  je.is_posted = true;
  je.lines.push_back(std::move(bank));
  for (auto& l : *others) je.lines.push_back(std::move(l));
  return je;
}

Status save_register_details(db::Database& db, std::int64_t id, const BankRegisterEntry& e) {
  auto c = db.lock();
  const bool to_print = e.to_print && e.entry_type == "check";
  return db::execute(
      c,
      "INSERT INTO bank_register_details (journal_entry_id, bank_account_id, entry_type, payee, "
      "payee_address, check_number, memo, to_print) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
      "ON CONFLICT(journal_entry_id) DO UPDATE SET bank_account_id = excluded.bank_account_id, "
      "entry_type = excluded.entry_type, payee = excluded.payee, payee_address = "
      "excluded.payee_address, check_number = excluded.check_number, memo = excluded.memo, "
      "to_print = excluded.to_print",
      id, e.bank_account_id, e.entry_type, trimmed_or_null(e.payee), trimmed_or_null(e.payee_address),
      trimmed_or_null(e.reference), trimmed_or_null(e.memo), to_print);
}

Result<std::int64_t> record_register_entry(db::Database& db, const BankRegisterEntry& e) {
  auto built = build_register_journal_entry(db, e);
  if (!built) return fail(built.error());
  std::int64_t id = 0;
  auto written = db::in_transaction(db, [&](db::Connection&) -> Status {
    // Numbered by the posting core, which numbers again when a random number repeats an earlier
    // entry's: on long books that happens, and the user's entry must not fail for it.
    auto posted = ledger_service::post(db, *built, {.fresh = true, .system_number = true, .number_prefix = "BR-"});
    if (!posted) return fail(posted.error());
    id = *posted;
    return save_register_details(db, id, e);
  });
  if (!written) return fail(written.error());
  return id;
}

Result<std::int64_t> create_register_entry(db::Database& db, const BankRegisterEntry& e) {
  return audit_service::write_audited(
      db, [&] { return record_register_entry(db, e); },
      [&](std::int64_t id) {
        json j = json::object();
        j["source"] = "bank_register";
        j["type"] = e.entry_type;
        j["amount"] = e.amount;
        return audit_service::AuditRow{"journal_entries", id, "INSERT", std::nullopt, j.dump()};
      });
}

Result<bool> is_journal_entry_voided(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::one_row(db::query_one(
      c, "SELECT EXISTS (SELECT 1 FROM journal_entries WHERE reverses_entry_id = ?1)",
      [](const db::Statement& st) { return st.get_flag_nonzero(0); }, id));
}

Status update_register_entry(db::Database& db, std::int64_t id, const BankRegisterEntry& e) {
  auto stored = ledger_service::load_journal_entry(db, id);
  if (!stored) return fail(stored.error());
  if (stored->source_type.value_or("") != "bank_register")
    return fail(AppError::validation("Only an entry written in the register can be changed here."));
  auto voided = is_journal_entry_voided(db, id);
  if (!voided) return fail(voided.error());
  if (*voided)
    return fail(AppError::validation(
        "This entry has been voided, so it can't be changed. Record it again if it's needed."));
  auto built = build_register_journal_entry(db, e);
  if (!built) return fail(built.error());
  JournalEntry request = std::move(*built);
  request.id = id;
  request.entry_number = stored->entry_number;
  request.is_adjusting = stored->is_adjusting;

  // A line that keeps its account and amounts keeps its id, so its reconciliation item stays.
  std::vector<bool> taken(stored->lines.size(), false);
  for (auto& l : request.lines) {
    const auto key = ledger_service::journal_line_signatures({l}).front();
    for (std::size_t i = 0; i < stored->lines.size(); ++i) {
      if (taken[i]) continue;
      const auto s = ledger_service::journal_line_signatures({stored->lines[i]}).front();
      if (s.account_id == key.account_id && s.debit_cents == key.debit_cents &&
          s.credit_cents == key.credit_cents) {
        l.id = stored->lines[i].id;
        taken[i] = true;
        break;
      }
    }
  }

  // The class and location of kept lines change inside edit_journal_entry, behind its period
  // check; a full rewrite writes them with the new lines. The links and the details are written
  // inside the same change, so that a change to them alone (to be printed, the check's number)
  // is history too and a save of what is on file is not.
  static constexpr audit_service::LineRows kDetails[] = {{"bank_register_details", "journal_entry_id"}};
  return journal_entry_service::edit_journal_entry(db, request, kDetails, [&]() -> Status {
    if (auto r = ledger_service::relink(db, id, e.bank_account_id,
                                        {.customer_id = e.customer_id, .vendor_id = e.vendor_id});
        !r)
      return r;
    return save_register_details(db, id, e);
  });
}

Result<std::optional<BankAccountRef>> find_bank_account_for_ledger_account(db::Database& db,
                                                                           std::int64_t ledger) {
  auto c = db.lock();
  return db::query_one(
      c, "SELECT id, name FROM bank_accounts WHERE ledger_account_id = ?1 ORDER BY id LIMIT 1",
      [](const db::Statement& st) -> Result<BankAccountRef> {
        BankAccountRef r;
        VQ_READ(r.id, models::rows::int64(st, 0));
        VQ_READ(r.name, models::rows::text(st, 1));
        return r;
      },
      ledger);
}

namespace {

// The register's own row of an entry: what the journal entry does not keep.
struct DetailRow {
  std::int64_t bank_account_id = 0;
  std::string entry_type;
  std::optional<std::string> payee, payee_address, check_number, memo;
  bool to_print = false;
  std::optional<std::string> printed_at;
};

Result<DetailRow> map_detail_row(const db::Statement& st) {
  DetailRow d;
  VQ_READ(d.bank_account_id, models::rows::int64(st, 0));
  VQ_READ(d.entry_type, models::rows::text(st, 1));
  VQ_READ(d.payee, models::rows::opt_text(st, 2));
  VQ_READ(d.payee_address, models::rows::opt_text(st, 3));
  VQ_READ(d.check_number, models::rows::opt_text(st, 4));
  VQ_READ(d.memo, models::rows::opt_text(st, 5));
  VQ_READ(d.to_print, models::rows::flag_nonzero(st, 6));
  VQ_READ(d.printed_at, models::rows::opt_text(st, 7));
  return d;
}

using Party = std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>;

Result<Party> map_party_row(const db::Statement& st) {
  Party p;
  VQ_READ(p.first, models::rows::opt_int64(st, 0));
  VQ_READ(p.second, models::rows::opt_int64(st, 1));
  return p;
}

// What an entry's register row, party, bank ledger account and void say, read under one lock so
// they are one view of the books. Sets the entry's bank account, party and void flag.
Result<std::optional<DetailRow>> read_entry_facts(db::Database& db, const JournalEntry& je,
                                                  RegisterEntryDetail& out,
                                                  std::int64_t& bank_ledger) {
  const std::int64_t id = out.journal_entry_id;
  auto& entry = out.entry;
  auto c = db.lock();
  auto detail = db::query_one(
      c,
      "SELECT bank_account_id, entry_type, payee, payee_address, check_number, memo, to_print, "
      "printed_at FROM bank_register_details WHERE journal_entry_id = ?1",
      map_detail_row, id);
  if (!detail) return fail(detail.error());
  if (*detail) {
    entry.bank_account_id = (*detail)->bank_account_id;
  } else if (je.source_id) {
    entry.bank_account_id = *je.source_id;
  } else {
    return fail(AppError::validation("This register entry has no bank account."));
  }
  auto party = db::query_one(c, "SELECT vendor_id, customer_id FROM journal_entries WHERE id = ?1",
                             map_party_row, id);
  if (!party) return fail(party.error());
  if (*party) std::tie(entry.vendor_id, entry.customer_id) = **party;
  auto ledger = bank_account_service::resolve_bank_ledger_account(db, entry.bank_account_id);
  if (!ledger) return fail(ledger.error());
  bank_ledger = *ledger;
  auto voided = is_journal_entry_voided(db, id);
  if (!voided) return fail(voided.error());
  out.voided = *voided;
  return std::move(*detail);
}

// The kind, payee, number and memo: from the register's row, or read back out of the entry's
// description for an entry written before the register kept rows.
void fill_entry_words(const std::optional<DetailRow>& detail, const JournalEntry& je,
                      RegisterEntryDetail& out) {
  auto& entry = out.entry;
  if (detail) {
    entry.entry_type = detail->entry_type;
    entry.payee = detail->payee;
    entry.payee_address = detail->payee_address;
    entry.reference = detail->check_number;
    entry.memo = detail->memo;
    entry.to_print = detail->to_print;
    out.printed_at = detail->printed_at;
  } else {
    const auto parts = parse_register_description(je.description.value_or(""));
    entry.entry_type = parts.entry_type.value_or("withdrawal");
    entry.payee = parts.payee;
    entry.reference = parts.check_number;
    entry.memo = parts.memo;
  }
  entry.date = je.entry_date;
}

// The amount (the bank line's net, to cents) and where the money went: the other bank account
// of a transfer, the one category, or the splits with their memos.
Status fill_entry_lines(db::Database& db, const JournalEntry& je, std::int64_t bank_ledger,
                        RegisterEntryDetail& out) {
  auto& entry = out.entry;
  std::vector<const models::JournalEntryLine*> others;
  double net = 0;
  for (const auto& l : je.lines) {
    if (l.account_id == bank_ledger)
      net += l.debit_amount - l.credit_amount;
    else
      others.push_back(&l);
  }
  entry.amount = money::round_cents(std::abs(net));

  if (entry.entry_type == "transfer" || entry.entry_type == "transfer_in") {
    if (!others.empty()) {
      auto found = find_bank_account_for_ledger_account(db, others.front()->account_id);
      if (!found) return fail(found.error());
      if (*found) {
        entry.transfer_to_bank_account_id = (*found)->id;
        out.transfer_account_name = (*found)->name;
      }
    }
  } else if (others.size() == 1) {
    entry.category_account_id = others.front()->account_id;
    entry.class_id = others.front()->class_id;
    entry.location_id = others.front()->location_id;
    out.category_account_name = others.front()->account_name;
  } else if (others.size() >= 2) {
    const std::string prefix = je.description.value_or("") + std::string(kDash);
    for (const auto* l : others) {
      models::CategorySplit s;
      s.account_id = l->account_id;
      s.amount = money::round_cents(net > 0 ? l->credit_amount - l->debit_amount
                                            : l->debit_amount - l->credit_amount);
      s.class_id = l->class_id;
      s.location_id = l->location_id;
      if (l->description && l->description->starts_with(prefix))
        s.memo = l->description->substr(prefix.size());
      entry.splits.push_back(std::move(s));
      out.split_account_names.push_back(l->account_name);
    }
  }
  return {};
}

}  // namespace

Result<RegisterEntryDetail> load_register_entry(db::Database& db, std::int64_t id) {
  auto je = ledger_service::load_journal_entry(db, id);
  if (!je) return fail(je.error());
  if (je->source_type.value_or("") != "bank_register")
    return fail(AppError::validation(
        "That entry wasn't written in the register; open it from where it was made."));

  RegisterEntryDetail out;
  out.journal_entry_id = id;
  std::int64_t bank_ledger = 0;
  auto detail = read_entry_facts(db, *je, out, bank_ledger);
  if (!detail) return fail(detail.error());
  auto reconciled = ledger_service::count_finalized_reconciled_lines(db, id);
  if (!reconciled) return fail(reconciled.error());
  out.reconciled = *reconciled > 0;

  fill_entry_words(*detail, *je, out);
  if (auto r = fill_entry_lines(db, *je, bank_ledger, out); !r) return fail(r.error());
  return out;
}

Result<std::optional<RegisterEntryDetail>> find_last_register_entry_for_payee(
    db::Database& db, const std::optional<std::string>& payee, std::optional<std::int64_t> vendor_id) {
  const auto name = trimmed_or_null(payee);
  if (!name && !vendor_id) return std::optional<RegisterEntryDetail>{};
  std::optional<std::int64_t> found;
  {
    auto c = db.lock();
    auto id = db::query_int64(
        c,
        "SELECT d.journal_entry_id FROM bank_register_details d "
        "JOIN journal_entries je ON je.id = d.journal_entry_id "
        "WHERE ((?1 IS NOT NULL AND d.payee = ?1 COLLATE NOCASE) OR "
        "(?2 IS NOT NULL AND je.vendor_id = ?2)) "
        "AND d.entry_type IN ('check', 'withdrawal', 'deposit') "
        "AND NOT EXISTS (SELECT 1 FROM journal_entries r WHERE r.reverses_entry_id = je.id) "
        "ORDER BY je.entry_date DESC, je.id DESC LIMIT 1",
        name, vendor_id);
    if (!id) return fail(id.error());
    found = *id;
  }
  if (!found) return std::optional<RegisterEntryDetail>{};
  auto detail = load_register_entry(db, *found);
  if (!detail) return fail(detail.error());
  return std::optional<RegisterEntryDetail>(std::move(*detail));
}

namespace {

constexpr std::size_t kMostPayees = 1000;
// Journal entries read newest first before the payees not yet met are asked for one by one. A
// payee still unmet this far back is one seldom used, whose few entries the payee index finds
// faster than the rest of the history can be walked.
constexpr std::int64_t kPayeeWalk = 4096;

struct PayeeUse {
  std::string key;  // the name with "A" to "Z" lowered: what NOCASE compares
  std::string name;
  std::string date;
};

// The payees on file, each once in NOCASE order, up to `most` of them that are not blank; one
// step down the payee index each, however many entries a payee has. Blank ones are skipped.
Result<std::unordered_map<std::string, std::string>> payees_on_file(db::Connection& c, std::size_t most) {
  std::unordered_map<std::string, std::string> found;
  std::optional<std::string> after;
  const auto payee_of = [](const db::Statement& s) { return s.get_text(0); };
  while (found.size() < most) {
    auto next = after ? db::query_one(c,
                                      "SELECT payee FROM bank_register_details WHERE payee COLLATE NOCASE > ?1 "
                                      "ORDER BY payee COLLATE NOCASE LIMIT 1",
                                      payee_of, *after)
                      : db::query_one(c,
                                      "SELECT payee FROM bank_register_details WHERE payee COLLATE NOCASE >= '' "
                                      "ORDER BY payee COLLATE NOCASE LIMIT 1",
                                      payee_of);
    if (!next) return fail(next.error());
    if (!*next) break;
    std::string& payee = **next;
    if (payee.find_first_not_of(' ') != std::string::npos) found.emplace(ascii::to_lower(payee), payee);
    after = std::move(payee);
  }
  return found;
}

// Rather than group every register entry by payee, the entries are read newest first along the
// date index and the walk stops once the list is full, or every payee on file has been met, or
// after kPayeeWalk entries, when each payee not yet met is asked for its own newest entry. The
// answer is the grouping's: a payee is spelt as on its newest entry (of those on one day, the
// first entered), and payees last used on the same day come in NOCASE order.
Status read_recent_payees(db::Connection& c, std::vector<std::string>& names) {
  auto on_file = payees_on_file(c, kMostPayees + 1);
  if (!on_file) return fail(on_file.error());
  // With more payees than the list holds, which of them make it is known only from the walk.
  const bool all_known = on_file->size() <= kMostPayees;
  auto& unmet = *on_file;

  std::unordered_set<std::string> met;
  // The payees first met on the day being read: its entries come newest entered first, so the
  // spelling kept is that of the last one read.
  std::vector<PayeeUse> day;
  std::unordered_map<std::string, std::size_t> on_day;
  const auto close_day = [&] {
    std::ranges::sort(day, {}, &PayeeUse::key);
    for (auto& use : day) {
      if (names.size() == kMostPayees) break;
      unmet.erase(use.key);
      met.insert(std::move(use.key));
      names.push_back(std::move(use.name));
    }
    day.clear();
    on_day.clear();
  };

  std::optional<std::string> date;
  std::int64_t walked = 0;
  bool ask_each = false;
  auto read = db::query_each(
      c,
      "SELECT je.entry_date, CASE WHEN TRIM(d.payee) <> '' THEN d.payee END FROM journal_entries je "
      "LEFT JOIN bank_register_details d ON d.journal_entry_id = je.id "
      "ORDER BY je.entry_date DESC, je.id DESC",
      [&](const db::Statement& row) -> Result<db::Walk> {
        auto entry_date = row.get_text(0);
        if (!entry_date) return fail(entry_date.error());
        if (date != *entry_date) {
          close_day();
          if (names.size() == kMostPayees || (all_known && unmet.empty())) return db::Walk::stop;
          if (all_known && walked >= kPayeeWalk) {
            ask_each = true;
            return db::Walk::stop;
          }
          date = std::move(*entry_date);
        }
        ++walked;
        auto payee = row.get_opt_text(1);
        if (!payee) return fail(payee.error());
        if (!*payee) return db::Walk::on;
        auto key = ascii::to_lower(**payee);
        if (met.contains(key)) return db::Walk::on;
        if (auto at = on_day.find(key); at != on_day.end()) {
          day[at->second].name = std::move(**payee);
        } else {
          on_day.emplace(key, day.size());
          day.push_back({std::move(key), std::move(**payee), {}});
        }
        return db::Walk::on;
      });
  if (!read) return fail(read.error());
  close_day();
  if (!ask_each || names.size() == kMostPayees) return {};

  // Every payee left was last used before the day the walk stopped at.
  std::vector<PayeeUse> older;
  for (auto& [key, name] : unmet) {
    const std::string& payee_key = key;
    auto use = db::query_one(
        c,
        "SELECT je.entry_date, d.payee FROM bank_register_details d "
        "JOIN journal_entries je ON je.id = d.journal_entry_id WHERE d.payee = ?1 COLLATE NOCASE "
        "ORDER BY je.entry_date DESC, je.id LIMIT 1",
        [&payee_key](const db::Statement& s) -> Result<PayeeUse> {
          auto newest = s.get_text(0);
          auto spelt = s.get_text(1);
          if (!newest) return fail(newest.error());
          if (!spelt) return fail(spelt.error());
          return PayeeUse{payee_key, std::move(*spelt), std::move(*newest)};
        },
        name);
    if (!use) return fail(use.error());
    if (*use) older.push_back(std::move(**use));
  }
  std::ranges::sort(older, [](const PayeeUse& a, const PayeeUse& b) {
    return a.date != b.date ? a.date > b.date : a.key < b.key;
  });
  for (auto& use : older) {
    if (names.size() == kMostPayees) break;
    names.push_back(std::move(use.name));
  }
  return {};
}

}  // namespace

Result<std::vector<std::string>> list_register_payee_names(db::Database& db) {
  std::vector<std::string> names;
  // One read for the count, the walk and the payees asked for after it: the same entries for
  // all, and one lock of the file instead of one per statement.
  auto read = db::in_transaction(db, [&](db::Connection& c) { return read_recent_payees(c, names); });
  if (!read) return fail(read.error());
  return names;
}

}  // namespace velquorn::bank_register_service
