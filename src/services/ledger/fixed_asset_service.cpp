/*
 * Keeps the register of fixed assets and posts their monthly depreciation and their disposal to
 * the ledger. compute_schedule is the centre: it merges months already posted with calculated
 * ones, and both the monthly run and a disposal post its unposted rows up to their cut-off. A
 * posted month consists of a journal entry and one fixed_asset_depreciation row per asset, which
 * must appear and vanish together, so the runs, disposals and undos work inside a transaction.
 * Undoing goes backwards: the latest month first, and a disposal before the months of that asset.
 */
#include "services/ledger/fixed_asset_service.h"
#include "common/text_cut.h"

#include <fmt/format.h>

#include <map>
#include <utility>

#include "common/dates.h"
#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/execute.h"
#include "db/in_transaction.h"
#include "db/one_row.h"
#include "models/json_io.h"
#include "services/ledger/account_service.h"
#include "services/ledger/ledger_service.h"

namespace velquorn::fixed_asset_service {

namespace {

using std::chrono::year_month_day;

// These two strings are stored on the entries as source_type and passed to ledger_service::remove
// when undoing, so entries already stored depend on them staying the same.
constexpr std::string_view kDepreciationSource = "depreciation";
constexpr std::string_view kDisposalSource = "asset_disposal";
// One account takes both outcomes of a disposal: a gain is credited to it, a loss debited.
constexpr std::string_view kGainLossNumber = "4950";
constexpr std::string_view kLifeMessage = "Enter the useful life (in years or months)";

AppError invalid(std::string message) { return AppError::validation(std::move(message)); }

// Absent, null and empty all mean "from the in-service month".
std::string_view start_text(const std::optional<std::string>& start) {
  // The view borrows the text inside the argument, so it must not outlive that optional.
  return start ? std::string_view(*start) : std::string_view();
}

std::string line_text(const FixedAsset& a) { return fmt::format("Depreciation \u2014 {}", a.name); }

// A depreciation month's entry: numbered "DEP-", dated on its month end, its source its own id.
Result<std::int64_t> post_month_entry(db::Database& db, const std::string& period_end,
                                      std::vector<models::JournalEntryLine> lines) {
  models::JournalEntry e;
  e.entry_date = period_end;
  e.description = fmt::format("Depreciation for the month ending {}", period_end);
  e.source_type = std::string(kDepreciationSource);
  e.is_posted = true;
  e.is_adjusting = true;
  e.lines = std::move(lines);
  // Because the entry is its own source, delete_depreciation_month can hand plain entry ids to
  // ledger_service::remove.
  return ledger_service::post(
      db, std::move(e),
      {.fresh = true, .system_number = true, .number_prefix = "DEP-", .source_is_entry = true});
}

// A line appended to an entry's lines, numbered after those before it.
void add_line(std::vector<models::JournalEntryLine>& lines, std::int64_t account, double debit,
              double credit, std::string text) {
  models::JournalEntryLine l;
  l.account_id = account;
  l.description = std::move(text);
  l.debit_amount = debit;
  l.credit_amount = credit;
  // Counted before the push, so the first line gets 1.
  l.line_order = static_cast<std::int32_t>(lines.size() + 1);
  lines.push_back(std::move(l));
}

// An asset's two lines of a month: expense debited, accumulated depreciation credited.
void add_month_lines(std::vector<models::JournalEntryLine>& lines, const FixedAsset& a, double amount) {
  // Both lines carry the same amount, so an entry balances however many assets share it.
  add_line(lines, a.expense_account_id, amount, 0, line_text(a));
  add_line(lines, a.accumulated_account_id, 0, amount, line_text(a));
}

// This row is what marks a month as posted. compute_schedule finds it again by the exact
// period_end text, so the text must be in the form dates::format gives.
Status record_month(db::Connection& c, std::int64_t asset_id, const std::string& period_end,
                    double amount, std::int64_t entry_id) {
  return db::execute(c,
                     "INSERT INTO fixed_asset_depreciation (asset_id, period_end, amount, "
                     "journal_entry_id) VALUES (?1, ?2, ?3, ?4)",
                     asset_id, period_end, amount, entry_id);
}

// The checks of a save that need nothing stored, in their order.
Status check_asset(db::Database& db, const FixedAsset& a) {
  // The first check that fails decides the message the user sees, so the order here is visible
  // behaviour.
  if (unicode::trim_white_space(a.name).empty()) return fail(invalid("Give the asset a name"));
  if (auto r = parse_date(a.acquired_date); !r) return fail(r.error());
  auto in_service = parse_date(a.in_service_date);
  if (!in_service) return fail(in_service.error());
  if (!start_text(a.depreciation_start).empty()) {
    auto start = parse_date(*a.depreciation_start);
    if (!start) return fail(start.error());
    // Starting on the in-service date itself is allowed.
    if (*start < *in_service)
      return fail(invalid("Depreciation can't start before the asset was in service"));
  }
  // The half cent that rounds to nothing is no cost either.
  if (!money::reaches_cent(a.cost)) return fail(invalid("Enter what the asset cost"));
  if (auto r = money::check_amount(a.cost, "Cost"); !r) return r;
  // Written as a negated comparison so that NaN is refused too; "salvage_value < 0" would be false
  // for it. Salvage equal to the cost is refused because nothing would be left to depreciate.
  if (!(a.salvage_value >= 0) || a.salvage_value >= a.cost)
    return fail(invalid("Salvage value must be less than the cost"));
  // Compared as stored, in cents: half a cent over the base would be stored as a whole cent over.
  if (!(a.prior_depreciation >= 0) ||
      money::exceeds(money::round_cents(a.prior_depreciation),
                     money::round_cents(a.cost) - money::round_cents(a.salvage_value)))
    return fail(invalid("Depreciation already taken can't be more than the cost less salvage value"));
  if (a.method != "straight_line" && a.method != "declining_balance" && a.method != "none")
    return fail(invalid("Method must be straight line, declining balance or none"));
  const bool depreciated = a.method != "none";
  // An asset with method "none" may carry any life, since compute_schedule returns before using
  // it.
  if (depreciated && (a.useful_life_months < 1 || a.useful_life_months > kMaxUsefulLifeMonths))
    return fail(invalid(std::string(kLifeMessage)));
  const std::pair<std::int64_t, std::string_view> accounts[] = {
      {a.asset_account_id, "the asset account"},
      {a.accumulated_account_id, "the accumulated depreciation account"},
      {a.expense_account_id, "the depreciation expense account"}};
  // All three accounts must load, even for an asset that isn't depreciated.
  for (const auto& [id, label] : accounts)
    if (!account_service::load_account(db, id)) return fail(invalid(fmt::format("Choose {}", label)));
  // With one account on both sides, each month's debit and credit would cancel out.
  if (depreciated && a.accumulated_account_id == a.expense_account_id)
    return fail(invalid("Depreciation expense and accumulated depreciation are different accounts"));
  return {};
}

// Whether a save would change a figure that posted months rest on.
bool changes_posted_figures(const FixedAsset& stored, const FixedAsset& sent) {
  // Amounts are compared with a tolerance because the sent figures are not yet rounded: 1000.004
  // against a stored 1000.00 is no change. The asset account, name, notes and acquired date are
  // absent from the list, so they stay editable after posting; the monthly entries take their
  // accounts from the other two fields.
  return !money::within_half_cent(stored.cost - sent.cost) ||
         !money::within_half_cent(stored.salvage_value - sent.salvage_value) ||
         !money::within_half_cent(stored.prior_depreciation - sent.prior_depreciation) ||
         stored.useful_life_months != sent.useful_life_months || stored.method != sent.method ||
         stored.in_service_date != sent.in_service_date ||
         start_text(stored.depreciation_start) != start_text(sent.depreciation_start) ||
         stored.accumulated_account_id != sent.accumulated_account_id ||
         stored.expense_account_id != sent.expense_account_id;
}

}  // namespace

Result<year_month_day> parse_date(std::string_view text) { return dates::parse_iso_date(text); }

year_month_day month_end(year_month_day date, int k) {
  // Month arithmetic is done without the day, so a long month can't spill into the next:
  // 2024-01-31 with k = 1 gives 2024-02-29. k = 0 gives the date's own month end, and a negative k
  // goes back.
  const auto month = date.year() / date.month() + std::chrono::months{k};
  return year_month_day{month / std::chrono::last};
}

// --- register ---------------------------------------------------------------------------------

Result<std::vector<FixedAsset>> list_assets(db::Database& db) {
  auto c = db.lock();
  return db::query_all(c, models::kFixedAssetList, models::map_fixed_asset_row);
}

Result<FixedAsset> load_asset(db::Database& db, std::int64_t id) {
  auto c = db.lock();
  return db::found_or(db::query_one(c, models::kFixedAssetById, models::map_fixed_asset_row, id),
                      AppError::not_found(fmt::format("Fixed asset {} not found", id)));
}

Result<std::int64_t> save_asset(db::Database& db, const FixedAsset& a) {
  if (auto r = check_asset(db, a); !r) return fail(r.error());
  const std::string name(unicode::trim_white_space(a.name));
  // Empty text is stored as NULL, so the column has one form for "no separate start".
  const std::optional<std::string> start =
      start_text(a.depreciation_start).empty() ? std::nullopt : a.depreciation_start;
  // Rounded once here, so both the insert and the update store whole cents.
  const double cost = money::round_cents(a.cost);
  const double salvage = money::round_cents(a.salvage_value);
  const double prior = money::round_cents(a.prior_depreciation);

  std::int64_t id = 0;
  auto r = db::in_transaction(db, [&](db::Connection& c) -> Status {
    if (!a.id) {
      if (auto w = db::execute(
              c,
              "INSERT INTO fixed_assets (name, description, asset_account_id, "
              "accumulated_account_id, expense_account_id, acquired_date, in_service_date, cost, "
              "salvage_value, useful_life_months, method, prior_depreciation, depreciation_start, "
              "notes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
              name, a.description, a.asset_account_id, a.accumulated_account_id,
              a.expense_account_id, a.acquired_date, a.in_service_date, cost, salvage,
              a.useful_life_months, a.method, prior, start, a.notes);
          !w)
        return w;
      // Read before the transaction ends, while no other insert can have replaced it on this
      // connection.
      id = c.last_insert_rowid();
      return {};
    }
    // Read under the same lock as the write, so no month can be posted in between.
    auto stored = load_asset(db, *a.id);
    if (!stored) return fail(stored.error());
    if (stored->status == "disposed")
      return fail(invalid(fmt::format("{} was disposed of; undo that to change it.", unicode::echoed(stored->name))));
    // depreciated_through is set once months are posted. From then on those months rest on the
    // stored figures, so only changes that leave them alone get through.
    if (stored->depreciated_through && changes_posted_figures(*stored, a))
      return fail(invalid(fmt::format(
          "Depreciation has been posted for {} through {}. Undo those months first to change its "
          "cost, life, method or accounts.",
          unicode::echoed(stored->name), unicode::echoed(*stored->depreciated_through))));
    id = *a.id;
    // Status and the disposal columns are not part of this update; post_disposal and
    // reset_disposal write them.
    return db::execute(
        c,
        "UPDATE fixed_assets SET name = ?1, description = ?2, asset_account_id = ?3, "
        "accumulated_account_id = ?4, expense_account_id = ?5, acquired_date = ?6, "
        "in_service_date = ?7, cost = ?8, salvage_value = ?9, useful_life_months = ?10, "
        "method = ?11, prior_depreciation = ?12, depreciation_start = ?13, notes = ?14, "
        "updated_at = datetime('now') WHERE id = ?15",
        name, a.description, a.asset_account_id, a.accumulated_account_id, a.expense_account_id,
        a.acquired_date, a.in_service_date, cost, salvage, a.useful_life_months, a.method, prior,
        start, a.notes, id);
  });
  if (!r) return fail(r.error());
  return id;
}

Status delete_asset(db::Database& db, std::int64_t id) {
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto stored = load_asset(db, id);
    if (!stored) return fail(stored.error());
    // Both tests are needed: an asset with method "none" can be disposed of without ever having a
    // depreciation month.
    if (stored->depreciated_through || stored->status == "disposed")
      return fail(invalid(fmt::format(
          "{} has depreciation or a disposal posted; it stays on record. Undo those first.",
          unicode::echoed(stored->name))));
    return db::execute(c, "DELETE FROM fixed_assets WHERE id = ?1", id);
  });
}

// --- schedule ---------------------------------------------------------------------------------

Result<std::vector<DepreciationScheduleRow>> compute_schedule(db::Database& db, const FixedAsset& a) {
  // Amounts already posted for this asset, keyed by month end. An asset without an id has not been
  // saved, so it can have none, and its schedule is purely calculated.
  std::map<std::string, double, std::less<>> posted;
  if (a.id) {
    auto c = db.lock();
    auto read = db::query_each(
        c, "SELECT period_end, amount FROM fixed_asset_depreciation WHERE asset_id = ?1",
        [&](const db::Statement& row) -> Status {
          auto end = row.get_text(0);
          if (!end) return fail(end.error());
          auto amount = row.get_real(1);
          if (!amount) return fail(amount.error());
          posted.emplace(std::move(*end), *amount);
          return {};
        },
        *a.id);
    if (!read) return fail(read.error());
  }
  std::vector<DepreciationScheduleRow> rows;
  if (a.method == "none") return rows;

  auto in_service = parse_date(a.in_service_date);
  if (!in_service) return fail(in_service.error());
  year_month_day start = *in_service;
  if (!start_text(a.depreciation_start).empty()) {
    auto s = parse_date(*a.depreciation_start);
    if (!s) return fail(s.error());
    start = *s;
  }
  // A life beyond any asset's would only make rows of nothing, as many as it names.
  if (a.useful_life_months > kMaxUsefulLifeMonths) return fail(invalid(std::string(kLifeMessage)));
  if (a.useful_life_months < 1) return rows;  // no month of life to spread anything over
  // The life runs from the in-service month, so a later start has already used some of it. In
  // service 2023-11 and starting 2024-02 gives 12 * 1 + (2 - 11) = 3 months gone, and a 36-month
  // life leaves 33. The months are turned into int because unsigned subtraction would wrap for 2 -
  // 11.
  std::int64_t elapsed = 12 * (static_cast<int>(start.year()) - static_cast<int>(in_service->year())) +
                         (static_cast<int>(static_cast<unsigned>(start.month())) -
                          static_cast<int>(static_cast<unsigned>(in_service->month())));
  // A start before the in-service month adds no extra life.
  if (elapsed < 0) elapsed = 0;
  std::int64_t months_left = a.useful_life_months - elapsed;
  // When the whole life passed before the start, there are no rows, whatever cost is left.
  if (months_left <= 0) return rows;
  // Keeps the opening count, because months_left shrinks in the loop and the last month has to be
  // recognised.
  const std::int64_t life = months_left;

  // The total that may ever be depreciated. Cost 12000 with salvage 2000 gives 10000; with 1000
  // already taken, the loop starts with 9000 remaining.
  const double base = money::round_cents(a.cost - a.salvage_value);
  double accumulated = money::round_cents(a.prior_depreciation);
  std::optional<year_month_day> stop;
  if (a.disposed_date) {
    auto disposed = parse_date(*a.disposed_date);
    if (!disposed) return fail(disposed.error());
    // The month of disposal takes no depreciation: disposed on 2024-05-20, the last row is
    // 2024-04-30. dispose_asset derives its cut-off in the same way.
    stop = month_end(*disposed, -1);
  }

  rows.reserve(static_cast<std::size_t>(life));
  for (std::int64_t i = 0; months_left > 0; ++i) {
    const year_month_day end = month_end(start, static_cast<int>(i));
    if (stop && end > *stop) break;
    const double remaining = money::round_cents(base - accumulated);
    // Ends the schedule early once the base is used up, for example when prior depreciation covers
    // it or declining balance reaches the salvage value, instead of adding rows of zero.
    if (!money::reaches_cent(remaining)) break;
    double amount = remaining;
    // The final month skips the division and takes all that remains, so rounding leaves no stray
    // cents. 100.00 over 3 months gives 33.33 first, and the last month takes whatever the second
    // leaves of the other 66.67.
    if (i != life - 1) {
      // Divides what is left by the months left, not the base by the life, so a posted month with
      // a different amount is evened out over the months after it.
      const double straight = remaining / static_cast<double>(months_left);
      amount = straight;
      // Twice the straight-line rate on the book value, over the full life and before salvage.
      // Cost 12000, life 60 months and no salvage gives 12000 * 2 / 60 = 400 against 200 straight,
      // then 11600 * 2 / 60 = 386.67. Once the straight share of the rest is larger it takes over,
      // which lets the asset finish within its life. The cap at remaining keeps the book value
      // from falling below salvage.
      if (a.method == "declining_balance") {
        const double declining =
            (a.cost - accumulated) * 2.0 / static_cast<double>(a.useful_life_months);
        amount = std::min(std::max(declining, straight), remaining);
      }
    }
    amount = money::round_cents(amount);
    DepreciationScheduleRow row;
    row.period_end = dates::format(end);
    // A posted month keeps the amount in its row, whatever the calculation says now. Adding that
    // amount to accumulated below makes the later months follow from what was really posted.
    if (auto p = posted.find(row.period_end); p != posted.end()) {
      amount = p->second;
      row.posted = true;
    }
    accumulated = money::round_cents(accumulated + amount);
    row.amount = amount;
    row.accumulated = accumulated;
    // Measured against the full cost, so a finished schedule ends at the salvage value, not at
    // zero.
    row.book_value = money::round_cents(a.cost - accumulated);
    rows.push_back(std::move(row));
    --months_left;
  }
  return rows;
}

// --- runs -------------------------------------------------------------------------------------

Result<DepreciationRun> post_depreciation_through(db::Database& db, std::string_view through_date) {
  auto through = parse_date(through_date);
  if (!through) return fail(through.error());

  struct Share {
    // Points into the assets list read inside the transaction, so that list must stay alive and
    // unchanged until the last month is written.
    const FixedAsset* asset;
    double amount;
  };
  DepreciationRun run;
  // What is due is read inside the run's transaction: a month another run posted, or an asset
  // disposed or changed meanwhile, is seen before anything is written.
  auto r = db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto assets = list_assets(db);
    if (!assets) return fail(assets.error());
    // Months in text order, which is date order; each month's assets in list order.
    std::map<std::string, std::vector<Share>> months;
    // Status isn't checked here. The schedule of a disposed asset stops before its disposal month,
    // and the disposal has already posted the months up to there.
    for (const auto& asset : *assets) {
      auto schedule = compute_schedule(db, asset);
      if (!schedule) return fail(schedule.error());
      for (auto& row : *schedule) {
        // Makes a repeated run harmless: a second run through the same date finds nothing due.
        if (row.posted) continue;
        auto end = parse_date(row.period_end);
        if (!end) return fail(end.error());
        // A month is due only once its last day is reached: through 2024-03-30 leaves March out,
        // through 2024-03-31 takes it in.
        if (*end > *through) continue;
        months[std::move(row.period_end)].push_back({&asset, row.amount});
      }
    }
    // Each month gets one entry shared by all assets due in it, with two lines per asset.
    for (const auto& [period_end, shares] : months) {
      std::vector<models::JournalEntryLine> lines;
      lines.reserve(shares.size() * 2);
      double sum = 0;
      for (const auto& s : shares) {
        add_month_lines(lines, *s.asset, s.amount);
        sum += s.amount;
      }
      // The entry comes first because the depreciation rows store its id. A failure at any step
      // returns from the transaction's function, so a run is never left with only some of its
      // months.
      auto entry_id = post_month_entry(db, period_end, std::move(lines));
      if (!entry_id) return fail(entry_id.error());
      for (const auto& s : shares)
        if (auto w = record_month(c, *s.asset->id, period_end, s.amount, *entry_id); !w) return w;
      run.entries.push_back({period_end, *entry_id, money::round_cents(sum), shares.size()});
    }
    return {};
  });
  // The run is filled while the transaction is still open, so it is handed out only after success;
  // otherwise it would name entries that were not kept.
  if (!r) return fail(r.error());
  double total = 0;
  for (const auto& e : run.entries) total += e.amount;
  run.total = money::round_cents(total);
  return run;
}

Status delete_depreciation_month(db::Database& db, std::string_view period_end,
                                 const std::vector<std::int64_t>& journal_entry_ids) {
  // Takes the month back for every asset. The entry ids have to be collected beforehand, because
  // the rows that hold them are deleted first. It opens no transaction of its own;
  // undo_last_depreciation_run calls it inside one.
  auto c = db.lock();
  if (auto r = db::execute(c, "DELETE FROM fixed_asset_depreciation WHERE period_end = ?1", period_end); !r)
    return r;
  for (const auto id : journal_entry_ids)
    if (auto r = ledger_service::remove(db, kDepreciationSource, id); !r) return r;
  return {};
}

Result<std::optional<std::string>> undo_last_depreciation_run(db::Database& db) {
  std::optional<std::string> taken_back;
  auto r = db::in_transaction(db, [&](db::Connection& c) -> Status {
    // The latest month by date, not by when it was posted. If one run posted January to March,
    // each call takes back a single month, March first.
    auto latest = db::query_one(
        c, "SELECT period_end FROM fixed_asset_depreciation ORDER BY period_end DESC, id DESC LIMIT 1",
        [](const db::Statement& st) { return st.get_text(0); });
    if (!latest) return fail(latest.error());
    // Nothing posted is a success with an empty answer, not an error.
    if (!*latest) return {};
    const std::string period_end = std::move(**latest);
    // Checked inside the transaction: a disposal made after the month was read would otherwise
    // lose the catch-up months its entry rests on.
    auto disposed = db::query_one(
        c,
        "SELECT a.name FROM fixed_assets a JOIN fixed_asset_depreciation d ON d.asset_id = a.id "
        "WHERE d.period_end = ?1 AND a.status = 'disposed' LIMIT 1",
        [](const db::Statement& st) { return st.get_text(0); }, period_end);
    if (!disposed) return fail(disposed.error());
    if (*disposed)
      return fail(invalid(fmt::format(
          "{} was disposed of after that month; undo the disposal first.", unicode::echoed(**disposed))));
    // A month can have several entries: the shared one of a run, and one for each asset whose
    // disposal caught that month up.
    auto ids = db::query_all(
        c, "SELECT DISTINCT journal_entry_id FROM fixed_asset_depreciation WHERE period_end = ?1",
        [](const db::Statement& st) { return st.get_int64(0); }, period_end);
    if (!ids) return fail(ids.error());
    if (auto w = delete_depreciation_month(db, period_end, *ids); !w) return w;
    taken_back = period_end;
    return {};
  });
  if (!r) return fail(r.error());
  return taken_back;
}

// --- disposal ---------------------------------------------------------------------------------

Result<std::int64_t> post_disposal(db::Database& db, const FixedAsset& asset, std::string_view cut_off,
                                   const DisposeAsset& request, double proceeds,
                                   std::optional<std::int64_t> proceeds_account_id,
                                   std::int64_t gain_loss_account_id) {
  // The asset must come from the register, so its id is set. dispose_asset calls this inside its
  // transaction, which holds the catch-up months, the disposal entry and the status change
  // together.
  const std::int64_t asset_id = *asset.id;
  // The asset isn't marked as disposed yet, so the schedule runs on to the end of its life;
  // cut_off is what limits the catch-up.
  auto schedule = compute_schedule(db, asset);
  if (!schedule) return fail(schedule.error());
  {
    auto c = db.lock();
    for (const auto& row : *schedule) {
      if (row.posted) continue;
      auto end = parse_date(row.period_end);
      if (!end) return fail(end.error());
      // Both sides are dates::format text, so comparing strings compares dates. For a disposal on
      // 2024-05-20 the cut-off is 2024-04-30: April is caught up, May is not.
      if (row.period_end > cut_off) continue;
      std::vector<models::JournalEntryLine> lines;
      add_month_lines(lines, asset, row.amount);
      auto entry_id = post_month_entry(db, row.period_end, std::move(lines));
      if (!entry_id) return fail(entry_id.error());
      if (auto w = record_month(c, asset_id, row.period_end, row.amount, *entry_id); !w)
        return fail(w.error());
    }
  }

  // Loaded again because the catch-up months have changed the accumulated depreciation, while the
  // asset passed in still shows the old figure.
  auto caught_up = load_asset(db, asset_id);
  if (!caught_up) return fail(caught_up.error());
  const double accumulated = caught_up->accumulated;
  const double book_value = money::round_cents(caught_up->cost - accumulated);
  // Positive is a gain, negative a loss. Cost 12000 with 9000 accumulated leaves a book value of
  // 3000: proceeds of 3500 give a gain of 500, proceeds of 2000 a loss of 1000.
  const double result = money::round_cents(proceeds - book_value);

  models::JournalEntry e;
  e.entry_date = request.date;
  e.description = fmt::format("Disposal of {}", caught_up->name);
  e.source_type = std::string(kDisposalSource);
  // The source is the asset, not the entry as in a depreciation month, so reset_disposal can
  // remove the entry knowing only the asset's id.
  e.source_id = asset_id;
  e.is_posted = true;
  const std::string description = *e.description;
  auto add = [&](std::int64_t account, double debit, double credit, std::string text) {
    add_line(e.lines, account, debit, credit, std::move(text));
  };
  // The lines balance by the way result is derived. In the gain example, debits of 9000 and 3500
  // equal credits of 12000 and 500; in the loss example, debits of 9000, 2000 and 1000 equal the
  // 12000. A side that comes to zero gets no line.
  if (money::is_positive(accumulated))
    add(caught_up->accumulated_account_id, accumulated, 0, description);
  // Set by dispose_asset only when there are proceeds, so an asset given away or scrapped has no
  // money line.
  if (proceeds_account_id) add(*proceeds_account_id, proceeds, 0, description);
  add(caught_up->asset_account_id, 0, money::round_cents(caught_up->cost), description);
  // A sale at exactly the book value adds neither a gain nor a loss line.
  if (money::is_positive(result))
    add(gain_loss_account_id, 0, result, fmt::format("Gain on {}", description));
  else if (money::is_negative(result))
    add(gain_loss_account_id, -result, 0, fmt::format("Loss on {}", description));

  auto entry_id = ledger_service::post(
      db, std::move(e), {.fresh = true, .system_number = true, .number_prefix = "FA-"});
  if (!entry_id) return entry_id;
  auto c = db.lock();
  // Comes last because the row stores the entry's id. The status set here is what blocks saving,
  // deleting and disposing of the asset again, and undoing its latest depreciation month.
  if (auto w = db::execute(c,
                           "UPDATE fixed_assets SET status = 'disposed', disposed_date = ?1, "
                           "disposal_proceeds = ?2, disposal_journal_entry_id = ?3, "
                           "updated_at = datetime('now') WHERE id = ?4",
                           request.date, proceeds, *entry_id, asset_id);
      !w)
    return fail(w.error());
  return entry_id;
}

Result<std::int64_t> dispose_asset(db::Database& db, const DisposeAsset& request) {
  std::int64_t entry_id = 0;
  // Every check runs inside the transaction: a refusal leaves nothing behind (the gain or loss
  // account's reactivation included), and no run or second disposal can come in between.
  auto r = db::in_transaction(db, [&](db::Connection&) -> Status {
    auto date = parse_date(request.date);
    if (!date) return fail(date.error());
    auto asset = load_asset(db, request.asset_id);
    if (!asset) return fail(asset.error());
    if (asset->status == "disposed")
      return fail(invalid(fmt::format("{} was already disposed of.", unicode::echoed(asset->name))));
    auto acquired = parse_date(asset->acquired_date);
    if (!acquired) return fail(acquired.error());
    // Disposal on the day of acquisition is allowed.
    if (*date < *acquired) return fail(invalid("It can't be disposed of before it was acquired."));
    // Zero, negative and NaN proceeds all count as no money received, since none of them is
    // greater than 0.
    const double proceeds =
        request.proceeds > 0 ? money::round_cents(request.proceeds) : 0.0;
    std::optional<std::int64_t> account;
    // The account is required and kept only when money came in; one sent along with zero proceeds
    // is ignored.
    if (money::is_positive(proceeds)) {
      if (!request.proceeds_account_id)
        return fail(invalid("Choose the account the money from the sale went into."));
      account = request.proceeds_account_id;
    }
    // The end of the month before the disposal, even when the disposal falls on a month's last
    // day: 2024-05-31 also gives 2024-04-30.
    const std::string cut_off = dates::format(month_end(*date, -1));
    // Months posted past the cut-off would be counted in the accumulated figure the disposal
    // clears, so they must be undone first. Both texts are ISO dates, so string order is date
    // order.
    if (asset->depreciated_through && *asset->depreciated_through > cut_off)
      return fail(invalid(fmt::format(
          "Depreciation is posted for {} through {}, after it was disposed of. Undo those months "
          "first.",
          unicode::echoed(asset->name), unicode::echoed(*asset->depreciated_through))));
    if (auto p = ledger_service::ensure_period_open(db, request.date, "disposing of an asset"); !p)
      return p;
    // Looked up before the result is known, so a disposal without gain or loss needs this account
    // as well.
    auto gain_loss = account_service::find_system_account_id(db, kGainLossNumber);
    if (!gain_loss) return fail(gain_loss.error());
    auto id = post_disposal(db, *asset, cut_off, request, proceeds, account, *gain_loss);
    if (!id) return fail(id.error());
    entry_id = *id;
    return {};
  });
  if (!r) return fail(r.error());
  return entry_id;
}

Status reset_disposal(db::Database& db, std::int64_t asset_id) {
  auto c = db.lock();
  // Puts the asset back in use and clears every column post_disposal set. The depreciation months
  // the disposal caught up stay posted and can be undone separately afterwards. The two writes
  // belong together, and undo_disposal supplies the transaction for them.
  if (auto r = db::execute(c,
                           "UPDATE fixed_assets SET status = 'active', disposed_date = NULL, "
                           "disposal_proceeds = NULL, disposal_journal_entry_id = NULL, "
                           "updated_at = datetime('now') WHERE id = ?1",
                           asset_id);
      !r)
    return r;
  return ledger_service::remove(db, kDisposalSource, asset_id);
}

Status undo_disposal(db::Database& db, std::int64_t asset_id) {
  return db::in_transaction(db, [&](db::Connection& c) -> Status {
    auto entry = db::query_one(
        c,
        "SELECT disposal_journal_entry_id FROM fixed_assets WHERE id = ?1 AND status = 'disposed'",
        [](const db::Statement& st) { return st.get_opt_int64(0); }, asset_id);
    if (!entry) return fail(entry.error());
    // Two layers are tested: no disposed asset with that id, and one whose entry id is NULL. An
    // unknown id and an asset still in use therefore get the same answer.
    if (!*entry || !**entry) return fail(invalid("That asset hasn't been disposed of."));
    return reset_disposal(db, asset_id);
  });
}

}  // namespace velquorn::fixed_asset_service
