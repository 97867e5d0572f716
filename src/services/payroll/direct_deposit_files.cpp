// Direct deposit: prenote files, a pay run's file with its posting, the lists, and taking back.
#include <cmath>
#include "common/text_cut.h"
#include <set>

#include <fmt/format.h>

#include "common/ascii.h"
#include "common/clock.h"
#include "common/money.h"
#include "common/sha256.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "services/banking/bank_account_service.h"
#include "services/ledger/ledger_service.h"
#include "services/payroll/direct_deposit_service.h"
#include "services/payroll/paycheck_lines.h"
#include "services/payroll/payroll_loaders.h"
#include "services/security/audit_service.h"
#include "services/security/credential_service.h"

namespace velquorn::direct_deposit_service {

namespace dd_files {

using models::DirectDepositFile;

// The creation moment of a file as SQLite's datetime('now') writes it, from the program's clock,
// so the file's header, its row and the day's count behind the next modifier agree.
std::string utc_timestamp(std::chrono::sys_seconds t) {
  // Flooring to whole days splits the moment into a calendar date and a time of day that is never
  // negative, even before 1970. For example, 86,461 seconds after the epoch become day 1 and 61
  // seconds, written "1970-01-02 00:01:01". The zero-padded fields make text order the same as
  // time order, which the MAX(created_at) lookups for the latest prenote rely on.
  const auto day = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day d{day};
  const std::chrono::hh_mm_ss time{t - day};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(d.year()),
                     static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()),
                     time.hours().count(), time.minutes().count(), time.seconds().count());
}

// Holds the company lock, and a transaction unless the caller has one open, from the first
// check of a file to its COMMIT.
class FileUnit {
 public:
  explicit FileUnit(db::Database& db) : c_(db.lock()) {}
  Status begin() {
    // When the caller already has a transaction open, tx_ stays empty and finish commits nothing;
    // the rows then stand or fall with the caller's own COMMIT.
    if (c_.in_transaction()) return {};
    auto tx = db::Transaction::begin(c_, "BEGIN");
    if (!tx) return fail(tx.error());
    tx_.emplace(std::move(*tx));
    return {};
  }
  // The text beside the path, the record written by `record`, the file moved into place, then
  // COMMIT; the file is removed again when any of them fails.
  template <class Record>
  Result<std::int64_t> finish(OutputFile* out, std::string_view text, Record&& record) {
    // Staging comes before the record, so text that can't be written refuses the file before any
    // row is inserted. A null `out` means nothing goes to disk: the rows are still written and the
    // caller gets the text alone.
    if (out) {
      if (auto r = out->stage(text); !r) return fail(r.error());
    }
    // From here on, each early return, and an exception from `record` too, runs this destructor
    // and takes the file away again. It stays armed until the commit has succeeded.
    struct Discard {
      OutputFile* out;
      bool armed = true;
      ~Discard() {
        if (armed && out) out->discard();
      }
    } discard{out};
    auto id = record();
    if (!id) return fail(id.error());
    // The file takes its final place only once the rows have been accepted, so a refused record
    // never puts a file at the path.
    if (out) {
      if (auto r = out->place(); !r) return fail(r.error());
    }
    // Commit comes last because a file can be taken back after a failed commit, while committed
    // rows could not be taken back after a failed move. A failure here still finds the guard
    // armed.
    if (tx_) {
      if (auto r = tx_->commit(); !r) return fail(r.error());
    }
    discard.armed = false;
    return *id;
  }

 private:
  // Declared before tx_ on purpose: members are destroyed in reverse order, so the transaction
  // ends while the lock is still held. Swapping the two would release the lock first.
  db::Connection c_;
  std::optional<db::Transaction> tx_;
};

// A prenote's entry has no payroll_item_id and an amount of 0. The function takes the lock again
// while the FileUnit already holds it, so this code needs a lock that one thread can take more
// than once.
Result<std::int64_t> insert_entry(db::Database& db, std::int64_t file_id, std::int64_t employee_id,
                                  std::optional<std::int64_t> payroll_item_id, double amount,
                                  const std::optional<std::string>& last_four,
                                  const std::string& account_type, const std::string& trace) {
  auto c = db.lock();
  return db::insert(
      c,
      "INSERT INTO direct_deposit_entries (file_id, employee_id, payroll_item_id, amount, "
      "account_last_four, account_type, trace_number) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      file_id, employee_id, payroll_item_id, amount, last_four, account_type, trace);
}

// A prenote leaves pay_run_id, both accounts and the total at their defaults; a payroll file fills
// them all. `file_name` stays empty when the text was not written to a path, and `sha256` is taken
// over the exact text that was made.
struct FileRow {
  std::optional<std::int64_t> pay_run_id;
  std::string kind;
  std::optional<std::string> file_name;
  std::string sha256;
  std::string effective_date;
  std::int64_t entry_count = 0;
  double total_amount = 0;
  std::optional<std::int64_t> bank_account_id;
  std::optional<std::int64_t> net_pay_account_id;
  std::string created_at;
};

Result<std::int64_t> insert_file(db::Database& db, const FileRow& f) {
  auto c = db.lock();
  return db::insert(
      c,
      "INSERT INTO direct_deposit_files (pay_run_id, kind, file_name, file_sha256, "
      "effective_date, entry_count, total_amount, bank_account_id, net_pay_account_id, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      f.pay_run_id, f.kind, f.file_name, f.sha256, f.effective_date, f.entry_count, f.total_amount,
      f.bank_account_id, f.net_pay_account_id, f.created_at);
}

// Finds the new row through the list query, so the caller gets the same record the lists show.
// `pay_run_id` must be the value the row was stored with, since the query returns only that run's
// files, or only files without a run when it is empty. Both callers get here after finish has
// succeeded, so an error from here does not undo the file.
Result<MadeFile> read_back(db::Database& db, std::optional<std::int64_t> pay_run_id,
                           std::int64_t id, std::string text, std::string_view missing) {
  auto files = query_direct_deposit_files(db, pay_run_id);
  if (!files) return fail(files.error());
  for (auto& f : *files)
    if (f.id == id) return MadeFile{std::move(f), std::move(text)};
  return fail(AppError::not_found(std::string(missing)));
}

// Drops the dashes and the century: "2025-03-14" becomes "20250314" and then "250314". A date with
// fewer than 8 characters left gives an empty text, which also keeps substr within range.
std::string descriptive_date_of(std::string_view pay_date) {
  std::string digits;
  for (char ch : pay_date)
    if (ch != '-') digits.push_back(ch);
  return digits.size() < 8 ? std::string() : digits.substr(2, 6);
}

std::string yymmdd_of(std::chrono::year_month_day d) {
  return fmt::format("{:02}{:02}{:02}", static_cast<int>(d.year()) % 100,
                     static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
}

// Whole cents, NaN as none and anything past the books' largest amount as that amount.
std::int64_t cents_capped_at_books(double amount) {
  // NaN has to be caught first: it compares false with 0, so the last line would otherwise turn it
  // into the largest amount. That last line is for what to_cents can't express, where only the
  // sign still matters.
  if (std::isnan(amount)) return 0;
  if (auto cents = money::to_cents(amount)) return *cents;
  return amount < 0 ? money::kMaxCents * -1 : money::kMaxCents;
}

}  // namespace dd_files
using namespace dd_files;

// --- the lists ---------------------------------------------------------------------------------

Result<std::vector<models::DirectDepositEmployee>> query_direct_deposit_employees(db::Database& db) {
  auto c = db.lock();
  // An employee is listed only when both numbers are stored, a null and an empty text counting
  // alike as missing. The subquery gives the creation time of the latest prenote file that
  // included them, or null if there was none.
  return db::query_all(
      c,
      "SELECT e.id, e.first_name || ' ' || e.last_name, COALESCE(e.bank_account_type, "
      "'checking'), e.bank_account_last_four, (SELECT MAX(f.created_at) FROM direct_deposit_files "
      "f JOIN direct_deposit_entries de ON de.file_id = f.id WHERE f.kind = 'prenote' AND "
      "de.employee_id = e.id) FROM employees e WHERE e.is_active = 1 AND "
      "COALESCE(e.bank_routing_number, '') <> '' AND COALESCE(e.bank_account_number, '') <> '' "
      "ORDER BY e.last_name, e.first_name",
      models::map_row<models::DirectDepositEmployee>);
}

Result<std::vector<models::DirectDepositFile>> query_direct_deposit_files(
    db::Database& db, std::optional<std::int64_t> pay_run_id) {
  auto c = db.lock();
  // An empty pay_run_id lists the files that belong to no run, not all files. It needs its own
  // condition because in SQL `pay_run_id = NULL` is never true.
  return db::query_all(
      c,
      "SELECT id, pay_run_id, kind, file_name, effective_date, entry_count, total_amount, "
      "created_at FROM direct_deposit_files WHERE (?1 IS NULL AND pay_run_id IS NULL) OR "
      "pay_run_id = ?1 ORDER BY id DESC",
      models::map_row<DirectDepositFile>, pay_run_id);
}

// --- prenotes ----------------------------------------------------------------------------------

Result<MadeFile> build_prenote_file(db::Database& db, const security::SessionKey& key,
                                    const std::vector<std::int64_t>& employee_ids,
                                    std::string_view effective_date, OutputFile* out) {
  // Taken before the first read, so the settings and bank details read below are still the current
  // ones when the rows are written.
  FileUnit unit(db);
  if (auto r = unit.begin(); !r) return fail(r.error());
  auto settings = load_direct_deposit_settings(db);
  if (!settings) return fail(settings.error());
  auto date = check_effective_entry_date(effective_date);
  if (!date) return fail(date.error());
  if (employee_ids.empty())
    return fail(AppError::validation("Choose at least one employee to prenote."));
  credential_service::BatchDecryptor reader(db, key);
  std::vector<models::EmployeeBankDetails> people;
  std::set<std::int64_t> seen;
  for (auto id : employee_ids) {
    // A repeated employee is skipped and the first position counts: 7, 3, 7 gives 7 and then 3.
    // One employee whose details can't be loaded refuses the whole file, so a file never silently
    // leaves out someone who was chosen.
    if (!seen.insert(id).second) continue;
    auto details = load_employee_bank_details(db, reader, id);
    if (!details) return fail(details.error());
    people.push_back(std::move(*details));
  }
  // There is no pay day behind a prenote, so the effective date also serves as the descriptive
  // date.
  auto file = prepare_nacha_file(db, *settings, *date, yymmdd_of(*date));
  if (!file) return fail(file.error());
  // Prenotes carry a zero amount and the NACHA prenote codes for credits: 23 for checking, 33 for
  // savings. Any account type other than exactly "savings" goes out as checking.
  for (const auto& p : people)
    file->entries.push_back({p.routing_number, p.account_number, p.individual_id, p.employee_name,
                             0, static_cast<std::uint8_t>(p.account_type == "savings" ? 33 : 23)});
  // Written once, before anything is recorded: the same text is staged, hashed for the row and
  // handed back to the caller, so the three can't differ.
  std::string text = write_nacha_file(*file);

  auto id = unit.finish(out, text, [&]() -> Result<std::int64_t> {
    FileRow row;
    row.kind = "prenote";
    if (out) row.file_name = out->path();
    row.sha256 = sha256::hex_digest(text);
    row.effective_date = std::string(effective_date);
    row.entry_count = static_cast<std::int64_t>(people.size());
    row.created_at = utc_timestamp(file->creation_time);
    auto file_id = insert_file(db, row);
    if (!file_id) return file_id;
    // Counts from 1, since it is raised before each use, and follows the order in which `people`
    // went into the file's entries. The third person gets the trace number for sequence 3;
    // changing the order of one loop alone would tie trace numbers to the wrong employees.
    std::int64_t k = 0;
    for (const auto& p : people) {
      auto entry = insert_entry(db, *file_id, p.employee_id, std::nullopt, 0, p.account_last_four,
                                p.account_type, nacha_trace_number(*file, ++k));
      if (!entry) return fail(entry.error());
    }
    return file_id;
  });
  if (!id) return fail(id.error());
  return read_back(db, std::nullopt, *id, std::move(text), "prenote file");
}

// --- a pay run's file --------------------------------------------------------------------------

namespace dd_files {
// What the assessment needs to know about one employee beyond the pay run's item. `prenote_date`
// is the creation time of the latest prenote file, so it carries a time of day as well, and
// `numbers_on_file` needs both the routing and the account number.
struct LineFacts {
  std::optional<std::string> bank_name;
  std::optional<std::string> account_type;
  std::optional<std::string> last_four;
  bool numbers_on_file = false;
  std::optional<std::string> prenote_date;
  bool voided = false;
};

// Without an item id the void test compares with null and matches nothing, so the line counts as
// not voided.
Result<LineFacts> read_line_facts(db::Database& db, std::int64_t employee_id,
                                  std::optional<std::int64_t> item_id) {
  auto c = db.lock();
  return db::one_row(db::query_one(
      c,
      "SELECT e.bank_name, e.bank_account_type, e.bank_account_last_four, "
      "(COALESCE(e.bank_routing_number, '') <> '' AND COALESCE(e.bank_account_number, '') <> ''), "
      "(SELECT MAX(f.created_at) FROM direct_deposit_files f JOIN direct_deposit_entries de ON "
      "de.file_id = f.id WHERE f.kind = 'prenote' AND de.employee_id = e.id), "
      "EXISTS (SELECT 1 FROM journal_entries WHERE source_type = 'paycheck_void' AND "
      "source_id = ?2) FROM employees e WHERE e.id = ?1",
      [](const db::Statement& st) -> Result<LineFacts> {
        LineFacts f;
        // The order here must match the first three columns of the SELECT, because each text is
        // stored by its column index.
        std::optional<std::string>* texts[] = {&f.bank_name, &f.account_type, &f.last_four};
        for (int i = 0; i < 3; ++i) {
          auto t = st.get_opt_text(i);
          if (!t) return fail(t.error());
          *texts[i] = std::move(*t);
        }
        // SQLite has no boolean type: the comparison and the EXISTS both come back as the integer
        // 0 or 1.
        auto on_file = st.get_int64(3);
        if (!on_file) return fail(on_file.error());
        f.numbers_on_file = *on_file != 0;
        auto prenote = st.get_opt_text(4);
        if (!prenote) return fail(prenote.error());
        f.prenote_date = std::move(*prenote);
        auto voided = st.get_int64(5);
        if (!voided) return fail(voided.error());
        f.voided = *voided != 0;
        return f;
      },
      employee_id, item_id));
}
}  // namespace dd_files
using namespace dd_files;

Result<models::DirectDepositPreview> assess_direct_deposit_lines(db::Database& db,
                                                                 std::int64_t pay_run_id) {
  auto c = db.lock();  // one state of the books for the whole assessment
  auto run = payroll_loaders::load_pay_run_with_items(db, pay_run_id);
  if (!run) return fail(run.error());
  models::DirectDepositPreview preview;
  preview.pay_run_id = pay_run_id;
  // Makes one line for each item of the run, in the same order. choose_paid relies on this when it
  // looks up an employee's line without testing that there is one.
  for (const auto& item : run->items) {
    auto facts = read_line_facts(db, item.employee_id, item.id);
    if (!facts) return fail(facts.error());
    models::DirectDepositLine line;
    line.employee_id = item.employee_id;
    line.employee_name = item.employee_name.value_or("");
    line.net_pay = item.net_pay;
    line.bank_name = facts->bank_name;
    line.account_type = facts->account_type == "savings" ? "savings" : "checking";
    line.account_last_four = facts->last_four;
    // The first match wins, so the order matters. A voided paycheck shows as voided even if it
    // still names a file or a check, and one in a file counts as such before its check number is
    // looked at. Missing bank details are reported only when there is at least a cent to pay.
    // "ready" is the only status choose_paid accepts.
    if (facts->voided || run->status == models::PayRunStatus::Void) line.status = "voided";
    else if (item.direct_deposit_file_id) line.status = "in_file";
    else if (item.check_number) line.status = "paid_by_check";
    else if (!money::reaches_cent(item.net_pay)) line.status = "no_net_pay";
    else if (facts->numbers_on_file) line.status = "ready";
    else line.status = "no_bank_details";
    line.file_id = item.direct_deposit_file_id;
    line.prenote_date = facts->prenote_date;
    preview.lines.push_back(std::move(line));
  }
  preview.pay_date = run->pay_date;
  auto settings = load_direct_deposit_settings(db);
  if (!settings) return fail(settings.error());
  // Incomplete settings are only reported here as a flag, so the lines and files can still be
  // shown.
  preview.settings_complete = settings->complete;
  auto files = query_direct_deposit_files(db, pay_run_id);
  if (!files) return fail(files.error());
  preview.files = std::move(*files);
  return preview;
}

namespace dd_files {

// One employee paid in a payroll file: the paycheck, the checked bank details and the cents.
struct Paid {
  // Points into the items of the pay run given to choose_paid, so that run must outlive the list
  // and its items must not be changed or moved in the meantime.
  const models::PayrollItem* item;
  models::EmployeeBankDetails details;
  std::int64_t cents;
};

// The chosen employees of the run, each once, in the order chosen; any that is not ready to be
// paid by direct deposit refuses the file with the reason.
Result<std::vector<Paid>> choose_paid(db::Database& db, credential_service::BatchDecryptor& reader,
                                      const models::PayRun& run,
                                      const models::DirectDepositPreview& assessed,
                                      const models::DirectDepositRequest& request) {
  std::vector<Paid> paid;
  std::set<std::int64_t> seen;
  for (auto employee_id : request.employee_ids) {
    if (!seen.insert(employee_id).second) continue;
    const models::PayrollItem* item = nullptr;
    for (const auto& i : run.items)
      if (i.employee_id == employee_id) {
        item = &i;
        break;
      }
    if (!item)
      return fail(AppError::not_found("One of the chosen employees isn't paid on this pay run."));
    // The line is used below without a null test. This holds as long as `assessed` was made from
    // the same state of the same run, which build_payroll_ach_file ensures by loading both under
    // one hold of the lock.
    const models::DirectDepositLine* line = nullptr;
    for (const auto& l : assessed.lines)
      if (l.employee_id == employee_id) {
        line = &l;
        break;
      }
    const std::string name = item->employee_name.value_or("");
    const std::string& status = line->status;
    // One employee who isn't ready refuses the whole file, and nothing has been recorded by then.
    // The last branch takes every status not named before it, which from the assessment can only
    // be "no_bank_details".
    if (status != "ready") {
      std::string text;
      if (status == "voided") text = fmt::format("{}'s paycheck on this run was voided.", unicode::echoed(name));
      else if (status == "in_file")
        text = fmt::format("{}'s pay is already in a direct deposit file for this run.", unicode::echoed(name));
      else if (status == "no_net_pay") text = fmt::format("{} has no net pay on this run.", unicode::echoed(name));
      else if (status == "paid_by_check")
        text = fmt::format(
            "{} was paid by printed check on this run. Void the check first to pay them by "
            "direct deposit.",
            unicode::echoed(name));
      else
        text = fmt::format(
            "{} has no bank account on file. Add their routing and account numbers on the "
            "employee's page.",
            unicode::echoed(name));
      return fail(AppError::validation(std::move(text)));
    }
    // "ready" only says that both stored numbers are not empty. The details themselves are loaded
    // here, and a failure to do so refuses the file too.
    auto details = load_employee_bank_details(db, reader, employee_id);
    if (!details) return fail(details.error());
    paid.push_back({item, std::move(*details), cents_capped_at_books(item->net_pay)});
  }
  // Reached with nothing only when no employee was chosen at all, since each new id above either
  // adds a payment or returns an error.
  if (paid.empty())
    return fail(AppError::validation("Choose at least one employee to pay by direct deposit."));
  return paid;
}

// A balanced file's offsetting entry: the company's own account, debited with the total.
Status append_offset_entry(db::Database& db, credential_service::BatchDecryptor& reader,
                           const models::DirectDepositSettings& settings, std::int64_t total_cents,
                           models::NachaFile& file) {
  std::optional<std::string> stored;
  {
    auto c = db.lock();
    auto row = db::query_one(c, "SELECT offset_account FROM direct_deposit_settings WHERE id = 1",
                             [](const db::Statement& st) { return st.get_opt_text(0); });
    if (!row) return fail(row.error());
    // There are two levels of absence: no settings row, and a row whose offset_account is null.
    // Both leave `stored` empty and end in the refusal below.
    if (*row) stored = std::move(**row);
  }
  std::string digits;
  if (stored) {
    std::string clear = reader.decrypt_if_encrypted(*stored);
    // Text that is still in its encrypted form was not decrypted, and picking the digits out of it
    // would give a false account number. It is left out, so `digits` stays empty. From readable
    // text only the digits are kept: "12-345 678" becomes "12345678".
    if (!credential_service::is_encrypted_form(clear)) digits = ascii::keep_ascii_digits(clear);
    std::fill(clear.begin(), clear.end(), '\0');
  }
  if (digits.empty())
    return fail(AppError::validation(
        "The offset account number can't be read. Unlock the app, or enter it again in direct "
        "deposit settings."));
  // 27 and 37 are the NACHA debit codes for checking and savings, the counterparts of the 22 and
  // 32 used for pay. Added after all the paychecks, this entry comes last and leaves their trace
  // sequence as it is.
  file.entries.push_back(
      {settings.offset_routing.value_or(""), digits, "OFFSET", settings.company_name, total_cents,
       static_cast<std::uint8_t>(settings.offset_account_type == "savings" ? 37 : 27)});
  return {};
}

// The file's row and its entries, each paycheck's net pay moved from the run's net pay line to
// the bank, and the audit row; inside the file's transaction.
Result<std::int64_t> record_payroll_file(db::Database& db, const models::PayRun& run,
                                         std::int64_t entry_id,
                                         const models::DirectDepositRequest& request,
                                         OutputFile* out, const std::string& text,
                                         const std::vector<Paid>& paid, std::int64_t bank_ledger,
                                         const models::NachaFile& file, double total_amount) {
  // Paying the run changes the lines of its existing journal entry instead of posting a new one,
  // so it is the period of the run's pay date that must be open.
  if (auto r = ledger_service::ensure_period_open(db, run.pay_date,
                                                  "paying a pay run by direct deposit");
      !r)
    return fail(r.error());
  // The line is found by a description built from the pay run's number. remove_direct_deposit_file
  // builds the same text to find it again, so both must keep using net_pay_description.
  auto net = paycheck_lines::find_net_pay_line(
      db, entry_id, paycheck_lines::net_pay_description(run.pay_run_number));
  if (!net) return fail(net.error());
  if (!*net)
    return fail(AppError::business_rule(fmt::format(
        "Pay run {}'s net pay isn't on the line paychecks are paid from.", unicode::echoed(run.pay_run_number))));
  FileRow row;
  row.pay_run_id = request.pay_run_id;
  row.kind = "payroll";
  if (out) row.file_name = out->path();
  row.sha256 = sha256::hex_digest(text);
  row.effective_date = request.effective_date;
  // Counts the employees paid. The offset entry of a balanced file is not included, and the total
  // leaves it out as well.
  row.entry_count = static_cast<std::int64_t>(paid.size());
  row.total_amount = total_amount;
  row.bank_account_id = request.bank_account_id;
  // Kept with the file because the net pay line may be gone by the time the file is taken back;
  // return_deposit_line then makes it again on this account.
  row.net_pay_account_id = (*net)->account_id;
  row.created_at = utc_timestamp(file.creation_time);
  auto file_id = insert_file(db, row);
  if (!file_id) return file_id;
  std::optional<paycheck_lines::NetPayLine> line = **net;
  std::int64_t k = 0;
  for (const auto& p : paid) {
    // Raised before use, so sequences start at 1 and follow the order of `paid`, the same order in
    // which the entries went into the file.
    ++k;
    if (!p.item->id) return fail(AppError::not_found("paycheck not found"));
    // Answers the id of the line that now holds this deposit. It is stored below as check_line_id,
    // the only link by which taking the file back finds what to return.
    auto moved = paycheck_lines::split_net_pay_line(
        db, run, entry_id, line, p.item->net_pay,
        fmt::format("Direct deposit \u2014 {}", p.details.employee_name), bank_ledger,
        "paying a pay run by direct deposit");
    if (!moved) return fail(moved.error());
    {
      auto c = db.lock();
      // A deposit uses the bank account and line columns that are named for checks, but leaves
      // check_number alone. It is direct_deposit_file_id that marks the paycheck as "in_file" and
      // so keeps it out of a second file.
      if (auto r = db::execute(
              c,
              "UPDATE payroll_items SET direct_deposit_file_id = ?1, check_bank_account_id = ?2, "
              "check_line_id = ?3 WHERE id = ?4",
              *file_id, request.bank_account_id, *moved, *p.item->id);
          !r)
        return fail(r.error());
    }
    auto entry = insert_entry(db, *file_id, p.item->employee_id, p.item->id,
                              money::from_cents(p.cents), p.details.account_last_four,
                              p.details.account_type, nacha_trace_number(file, k));
    if (!entry) return fail(entry.error());
  }
  json audit = json::object();
  audit["entries"] = static_cast<std::int64_t>(paid.size());
  audit["pay_run"] = run.pay_run_number;
  // JSON has no way to write an infinity or NaN, so such a total would be recorded as null.
  audit["total"] = std::isfinite(total_amount) ? json(total_amount) : json(nullptr);
  (void)audit_service::log_change(db, "direct_deposit_files", *file_id, "INSERT", std::nullopt,
                                  audit.dump());
  return file_id;
}

}  // namespace dd_files
using namespace dd_files;

Result<MadeFile> build_payroll_ach_file(db::Database& db, const security::SessionKey& key,
                                        const models::DirectDepositRequest& request,
                                        OutputFile* out) {
  // Held until the function returns, so the assessment, the choice and the postings all see one
  // state of the books. A second call for the same run has to wait and then finds these paychecks
  // "in_file".
  FileUnit unit(db);
  if (auto r = unit.begin(); !r) return fail(r.error());
  auto run = payroll_loaders::load_pay_run_with_items(db, request.pay_run_id);
  if (!run) return fail(run.error());
  if (run->status != models::PayRunStatus::Processed)
    return fail(
        AppError::business_rule("Direct deposits are made once the pay run has been processed."));
  if (!run->journal_entry_id)
    return fail(AppError::business_rule("This pay run has no posting to pay from."));
  const std::int64_t entry_id = *run->journal_entry_id;
  auto settings = load_direct_deposit_settings(db);
  if (!settings) return fail(settings.error());
  auto date = check_effective_entry_date(request.effective_date);
  if (!date) return fail(date.error());
  auto assessed = assess_direct_deposit_lines(db, request.pay_run_id);
  if (!assessed) return fail(assessed.error());
  auto bank_ledger = bank_account_service::resolve_bank_ledger_account(db, request.bank_account_id);
  if (!bank_ledger) return fail(AppError::not_found("That bank account no longer exists."));

  credential_service::BatchDecryptor reader(db, key);
  // The result points into run->items, so `run` must stay unchanged until the record has been
  // written.
  auto paid = choose_paid(db, reader, *run, *assessed, request);
  if (!paid) return fail(paid.error());

  // The descriptive date is the run's pay date, while the entries settle on the effective date
  // from the request; the two may differ.
  auto file = prepare_nacha_file(db, *settings, *date, descriptive_date_of(run->pay_date));
  if (!file) return fail(file.error());
  // Added up in whole cents, so no rounding error builds up: 123456 and 100050 give 223506, which
  // is turned into 2235.06 only once, at the end.
  std::int64_t total_cents = 0;
  for (const auto& p : *paid) {
    // 22 and 32 are the NACHA codes for live credits to checking and savings, where a prenote uses
    // 23 and 33.
    file->entries.push_back({p.details.routing_number, p.details.account_number,
                             p.details.individual_id, p.details.employee_name, p.cents,
                             static_cast<std::uint8_t>(p.details.account_type == "savings" ? 32 : 22)});
    total_cents += p.cents;
  }
  // Must follow the loop, since the offset debits the finished total. `total_cents` itself doesn't
  // change, so the recorded total is the pay alone.
  if (settings->balanced)
    if (auto r = append_offset_entry(db, reader, *settings, total_cents, *file); !r)
      return fail(r.error());
  std::string text = write_nacha_file(*file);
  const double total_amount = money::from_cents(total_cents);

  auto id = unit.finish(out, text, [&]() -> Result<std::int64_t> {
    return record_payroll_file(db, *run, entry_id, request, out, text, *paid, *bank_ledger, *file,
                               total_amount);
  });
  if (!id) return fail(id.error());
  return read_back(db, request.pay_run_id, *id, std::move(text), "direct deposit file");
}

Result<std::optional<models::PaycheckDeposit>> find_paycheck_deposit(db::Database& db,
                                                                     std::int64_t payroll_item_id) {
  auto c = db.lock();
  // Empty when the paycheck was not paid by deposit. Removing a file deletes its entries, so a
  // deposit that was taken back no longer shows; should several remain, the newest counts.
  return db::query_one(
      c,
      "SELECT COALESCE(de.account_type, 'checking'), COALESCE(de.account_last_four, ''), "
      "f.effective_date FROM direct_deposit_entries de JOIN direct_deposit_files f ON f.id = "
      "de.file_id WHERE de.payroll_item_id = ?1 AND f.kind = 'payroll' ORDER BY de.id DESC LIMIT 1",
      [](const db::Statement& st) -> Result<models::PaycheckDeposit> {
        models::PaycheckDeposit d;
        auto type = st.get_text(0);
        if (!type) return fail(type.error());
        auto four = st.get_text(1);
        if (!four) return fail(four.error());
        auto date = st.get_text(2);
        if (!date) return fail(date.error());
        return models::PaycheckDeposit{std::move(*type), std::move(*four), std::move(*date)};
      },
      payroll_item_id);
}

// --- taking back -------------------------------------------------------------------------------

namespace dd_files {
Status run_sql(db::Database& db, std::string_view sql, std::int64_t id) {
  auto c = db.lock();
  return db::execute(c, sql, id);
}

// The entries go first because they refer to the file by its id. These are two separate
// statements, so the caller must have a transaction open for them to succeed or fail together.
Status delete_file_rows(db::Database& db, std::int64_t file_id) {
  if (auto r = run_sql(db, "DELETE FROM direct_deposit_entries WHERE file_id = ?1", file_id); !r)
    return r;
  return run_sql(db, "DELETE FROM direct_deposit_files WHERE id = ?1", file_id);
}

struct Head {
  std::optional<std::int64_t> pay_run_id;
  std::string kind;
  std::optional<std::int64_t> net_pay_account_id;
};

// Keeps two outcomes apart: an error when the read fails, and an empty value when there is no such
// file, which the caller reports in its own words.
Result<std::optional<Head>> load_file_head(db::Connection& c, std::int64_t file_id) {
  return db::query_one(
      c, "SELECT pay_run_id, kind, net_pay_account_id FROM direct_deposit_files WHERE id = ?1",
      [](const db::Statement& st) -> Result<Head> {
        auto run = st.get_opt_int64(0);
        if (!run) return fail(run.error());
        auto kind = st.get_text(1);
        if (!kind) return fail(kind.error());
        auto account = st.get_opt_int64(2);
        if (!account) return fail(account.error());
        return Head{*run, std::move(*kind), *account};
      },
      file_id);
}

// `line_id` is empty when no deposit line was recorded for the paycheck. Then there is no
// reconciliation to test and no amount to give back, and only the paycheck's links are cleared.
struct Paycheck {
  std::int64_t id;
  std::optional<std::int64_t> line_id;
};

// The paychecks the file paid, with the lines their deposits were moved to.
Result<std::vector<Paycheck>> load_file_paychecks(db::Connection& c, std::int64_t file_id) {
  return db::query_all(
      c, "SELECT id, check_line_id FROM payroll_items WHERE direct_deposit_file_id = ?1",
      [](const db::Statement& st) -> Result<Paycheck> {
        auto id = st.get_int64(0);
        if (!id) return fail(id.error());
        auto line = st.get_opt_int64(1);
        if (!line) return fail(line.error());
        return Paycheck{*id, *line};
      },
      file_id);
}

// A file stays on record once one of its paychecks is voided or one of its deposits is in a
// bank reconciliation.
Status check_file_can_go(db::Database& db, const std::vector<Paycheck>& paychecks) {
  // Goes through every paycheck before the caller changes anything, so a refusal over the last one
  // still leaves the first untouched.
  for (const auto& p : paychecks) {
    auto voided = paycheck_lines::paycheck_voided(db, p.id);
    if (!voided) return fail(voided.error());
    if (*voided)
      return fail(AppError::business_rule(
          "A paycheck in this file was voided since, so the file stays on record."));
    if (p.line_id) {
      auto reconciled = paycheck_lines::line_is_reconciled(db, *p.line_id);
      if (!reconciled) return fail(reconciled.error());
      if (*reconciled)
        return fail(AppError::validation(
            "A deposit in this file is in a bank reconciliation, so it has been sent. Remove it "
            "from the reconciliation first if it really wasn't."));
    }
  }
  return {};
}

// A deposit's line taken out of the entry and its amount given back to the run's net pay line
// (made again when it is gone).
Status return_deposit_line(db::Database& db, db::Connection& c, std::int64_t entry_id,
                           const std::string& description, const Head& file, std::int64_t line_id) {
  // The line's account and amount, before it goes.
  struct Moved {
    std::int64_t account_id;
    double credit;
  };
  auto moved = db::one_row(db::query_one(
      c, "SELECT account_id, credit_amount FROM journal_entry_lines WHERE id = ?1",
      [](const db::Statement& st) -> Result<Moved> {
        auto account = st.get_int64(0);
        if (!account) return fail(account.error());
        auto credit = st.get_real(1);
        if (!credit) return fail(credit.error());
        return Moved{*account, *credit};
      },
      line_id));
  if (!moved) return fail(moved.error());
  if (auto r = ledger_service::remove_entry_line(db, line_id); !r) return r;
  auto net = paycheck_lines::find_net_pay_line(db, entry_id, description);
  if (!net) return fail(net.error());
  // The credit is added to what the line still holds: with 500.00 left, returning a deposit of
  // 1,200.00 makes it 1,700.00.
  if (*net)
    return ledger_service::set_line_credit(db, (*net)->line_id, (*net)->credit + moved->credit);
  // The new line carries the description that find_net_pay_line searches for, so the next deposit
  // of the same file finds it and adds to it. Returning 1,200.00 and then 800.00 gives one line of
  // 2,000.00, not two.
  models::JournalEntryLine line;
  line.account_id = file.net_pay_account_id.value_or(moved->account_id);
  line.description = description;
  line.credit_amount = moved->credit;
  if (auto r = ledger_service::append_entry_line(db, entry_id, line); !r) return fail(r.error());
  return {};
}

}  // namespace dd_files
using namespace dd_files;

// Takes back the records and the postings only; a file already written to disk is not touched.
Status remove_direct_deposit_file(db::Database& db, std::int64_t file_id) {
  // The guards are tested under the lock and inside the transaction that undoes the file, so a
  // void or a reconciliation cannot slip in between the test and the undoing.
  auto c = db.lock();
  std::optional<db::Transaction> tx;
  if (!c.in_transaction()) {
    auto begun = db::Transaction::begin(c, "BEGIN");
    if (!begun) return fail(begun.error());
    tx.emplace(std::move(*begun));
  }
  auto head = load_file_head(c, file_id);
  if (!head) return fail(head.error());
  if (!*head) return fail(AppError::not_found("That direct deposit file no longer exists."));
  const Head file = std::move(**head);
  // Does nothing when the caller opened the transaction, since the COMMIT is then the caller's to
  // make.
  auto commit = [&]() -> Status {
    if (tx) return tx->commit();
    return {};
  };
  // A prenote moved no money and marked no paycheck, so its rows are all there is to undo.
  if (file.kind == "prenote") {
    if (auto r = delete_file_rows(db, file_id); !r) return r;
    return commit();
  }
  auto run = payroll_loaders::load_pay_run_with_items(db, file.pay_run_id.value_or(0));
  if (!run) return fail(run.error());
  if (run->status == models::PayRunStatus::Void)
    return fail(AppError::business_rule(
        "The pay run was voided after this file was made, so the file stays on record."));
  if (!run->journal_entry_id) return fail(AppError::not_found("pay run posting"));
  auto listed = load_file_paychecks(c, file_id);
  if (!listed) return fail(listed.error());
  const std::vector<Paycheck> paychecks = std::move(*listed);
  if (auto r = check_file_can_go(db, paychecks); !r) return r;

  // Tested before the first change to the entry, because giving a deposit back alters lines dated
  // in the run's own period.
  if (auto r = ledger_service::ensure_period_open(db, run->pay_date,
                                                  "taking back a direct deposit file");
      !r)
    return r;
  const std::string description = paycheck_lines::net_pay_description(run->pay_run_number);
  const std::int64_t entry_id = *run->journal_entry_id;
  for (const auto& p : paychecks) {
    if (p.line_id)
      if (auto r = return_deposit_line(db, c, entry_id, description, file, *p.line_id); !r)
        return r;
    // Clearing all three links lets the assessment treat the paycheck as unpaid again, so it can
    // go into a new file. It must happen before the file's row is deleted, or the paycheck would
    // name a file that no longer exists.
    if (auto r = run_sql(db,
                         "UPDATE payroll_items SET direct_deposit_file_id = NULL, "
                         "check_bank_account_id = NULL, check_line_id = NULL WHERE id = ?1",
                         p.id);
        !r)
      return r;
  }
  if (auto r = delete_file_rows(db, file_id); !r) return r;
  return commit();
}

Status erase_employee_bank_details(db::Database& db, std::int64_t employee_id) {
  // Clearing details already cleared is no change to the employee's history.
  return audit_service::write_keeping_history_of_changes(db, "employees", employee_id, {}, [&] {
    // The bank's name and the account type stay on the employee. Without the two numbers the
    // employee drops out of the direct deposit list and an unpaid paycheck becomes
    // "no_bank_details". Earlier files keep their own copy of the last four digits in their
    // entries.
    return run_sql(db,
                   "UPDATE employees SET bank_routing_number = NULL, bank_account_number = NULL, "
                   "bank_account_last_four = NULL, updated_at = datetime('now') WHERE id = ?1",
                   employee_id);
  });
}

}  // namespace velquorn::direct_deposit_service
