/*
 * Exchanges a setup token for an access address kept in row 1 of simplefin_connection, ties feed
 * accounts to bank accounts through mapping rows, and inserts feed transactions that are not yet
 * on file. Work that asks for accounts gets the plain address from access_address and the reply
 * from fetch_account_set, then locks the database again to read or write. A claim has to come
 * before a fetch or a sync, and a sync also needs at least one active mapping. Clearing the
 * connection drops the mappings along with the address, so both steps start over.
 */
#include "services/banking/simplefin_service.h"

#include <chrono>

#include <fmt/format.h>

#include "common/clock.h"
#include "common/money.h"
#include "common/text.h"
#include "db/all_rows.h"
#include "db/database.h"
#include "db/execute.h"
#include "db/one_row.h"
#include "services/banking/bank_import.h"
#include "services/banking/bank_rule_service.h"
#include "services/company/company_registry_service.h"
#include "services/security/credential_service.h"
#include "services/security/session_secrets.h"

namespace velquorn::simplefin_service {

namespace {

using https_client::Failure;
using models::SimplefinAccountMapping;

// The feed's own sentences: shown to the user as they are, without a kind's prefix.
std::unexpected<AppError> said(std::string text) { return fail(AppError::other(std::move(text))); }

// Returned by access_address in place of the address when decryption leaves the value in its
// encrypted form.
constexpr std::string_view kEncryptedAddress =
    "The SimpleFIN access address is encrypted, and the encryption password has not been entered "
    "since Velquorn started. Unlock encryption first (Settings \u2192 Encryption), then try again.";

// A feed amount or balance: a plain decimal number the books can hold; none for anything else.
std::optional<double> feed_amount(std::string_view text) {
  // Two tests in a row: the text has to parse as a decimal, and the parsed value has to pass the
  // books' own amount check. Callers treat none differently: store_line refuses the line, the
  // account list shows 0, and a sync leaves the stored balance alone.
  const auto value = bank_import::parse_decimal(text);
  if (!value || !money::check_amount(*value, "The amount")) return std::nullopt;
  return value;
}

// The mappings' two queries, joined when compiled. Summed as std::string at each call they drew
// GCC 12's false -Warray-bounds at -O3 (it takes the moved-from sum for a 32-byte object).
#define VQ_MAPPINGS_SELECT                                                  \
  "SELECT sm.*, ba.name AS bank_name FROM simplefin_account_mappings sm " \
  "LEFT JOIN bank_accounts ba ON ba.id = sm.bank_account_id "
// The LEFT JOIN keeps a mapping in the result even when its bank account row is gone; bank_name is
// then NULL.
constexpr std::string_view kMappingsByName = VQ_MAPPINGS_SELECT "ORDER BY sm.simplefin_account_name";
constexpr std::string_view kActiveMappingsByName =
    VQ_MAPPINGS_SELECT "WHERE sm.is_active = 1 ORDER BY sm.simplefin_account_name";
#undef VQ_MAPPINGS_SELECT

// The plain access address of a connected company. With encryption on and no password held the
// stored form would go out as the address: the user is asked to unlock instead.
Result<std::string> access_address(db::Database& db, const security::SessionKey& key) {
  // The loader takes and releases its own lock, so none is held here while the address is
  // decrypted or, later, while the caller sends its request.
  auto connection = load_simplefin_connection(db);
  if (!connection) return fail(std::move(connection.error()));
  // Clearing the connection sets both of these, and either one alone is enough to read as not
  // connected.
  if (!connection->is_active || connection->access_url.empty())
    return said(std::string(kNotConnected));
  auto plain = credential_service::decrypt_if_encrypted(db, key, connection->access_url);
  if (credential_service::is_encrypted_form(plain)) return said(std::string(kEncryptedAddress));
  return plain;
}

// Whole seconds since the epoch, read through the common clock; the unit matches the start-date
// parameter of the accounts request.
std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(clock::now().time_since_epoch()).count();
}

// Whether the bank account already holds a line with this transaction id (an index look-up).
Result<bool> line_on_file(db::Connection& conn, std::int64_t bank_account_id,
                          const std::string& transaction_id) {
  // The id is tested together with the bank account, so the same transaction id under another bank
  // account does not count as on file.
  auto found = db::query_int64(
      conn, "SELECT 1 FROM bank_transactions WHERE bank_account_id = ?1 AND transaction_id = ?2",
      bank_account_id, transaction_id);
  // A failed query stays an error and does not read as "not on file", which would let the caller
  // insert a line it could not test.
  if (!found) return fail(std::move(found.error()));
  return found->has_value();
}

// One feed line as a bank line, or why it cannot be one.
Result<void> store_line(db::Connection& conn, std::int64_t bank_account_id,
                        const models::SimplefinTransaction& t, const std::string& batch_id) {
  // The sign is kept and also decides the type: "-12.50" is stored as -12.5 with DEBIT, while 12.5
  // and 0 are stored with CREDIT.
  const auto amount = feed_amount(t.amount);
  if (!amount)
    return fail(AppError::validation(fmt::format("the amount {} is not a number",
                                                 json_words::quote(t.amount))));
  // The transaction date prefers transacted_at and falls back to the posted date when
  // transacted_at is absent or gives no date. The line is refused when neither gives one.
  // post_date is bound on its own, so it can be empty on a line dated by transacted_at.
  const auto post_date = models::utc_date_of(t.posted);
  std::optional<std::string> date;
  if (t.transacted_at) date = models::utc_date_of(*t.transacted_at);
  if (!date) date = post_date;
  if (!date) return fail(AppError::validation("the transaction has no calendar date"));
  // The description goes in twice, as description and as original_description, so the feed's
  // wording has a column of its own. Lines start as unreconciled and carry the batch id of their
  // account's run.
  return db::execute(
      conn,
      "INSERT INTO bank_transactions (bank_account_id, transaction_id, transaction_date, "
      "post_date, description, original_description, amount, transaction_type, memo, payee, "
      "reconciliation_status, import_batch_id) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'unreconciled', ?11)",
      bank_account_id, t.id, *date, post_date, t.description, t.description, *amount,
      *amount >= 0 ? "CREDIT" : "DEBIT", t.memo, t.payee, batch_id);
}

}  // namespace

// --- the server -----------------------------------------------------------------------------------

Result<std::string> claim_access_url(https_client::Transport& transport, std::string_view token) {
  // Decoding comes first, so a malformed token fails here without a request being sent.
  auto claim_address = models::decode_setup_token(token);
  if (!claim_address) return fail(std::move(claim_address.error()));
  https_client::Request request;
  request.method = https_client::Method::Post;
  request.url = std::move(*claim_address);
  auto answer = transport.send(request);
  // A failure can carry a status too, so a refusal is told by its status even when its body could
  // not be read. Address and NoAnswer failures are reported before the status is looked at. The
  // later test for a missing answer is then left with a 200 whose body failed.
  long status = answer ? answer->status : answer.error().status;
  if (!answer && (answer.error().kind == Failure::Kind::Address ||
                  answer.error().kind == Failure::Kind::NoAnswer))
    return said(fmt::format("Failed to claim token: {}", answer.error().why));
  if (status == 403)
    return said(
        "Token has already been claimed or is invalid. The token may have been compromised. "
        "Please generate a new token from SimpleFIN Bridge.");
  if (status != 200) return said(fmt::format("Unexpected response from SimpleFIN (status {})", status));
  if (!answer) return said(fmt::format("Failed to read response: {}", answer.error().why));
  // The body is repaired to valid UTF-8 before trimming. A reply of nothing but white space counts
  // as empty and fails, so a blank address is not returned as a successful claim.
  const auto text = unicode::repair_utf8(answer->body);
  const auto address = unicode::trim_white_space(text);
  if (address.empty()) return said("Received empty access URL");
  return std::string(address);
}

Result<models::SimplefinAccountSet> fetch_account_set(https_client::Transport& transport,
                                                      std::string_view access_url,
                                                      std::optional<std::int64_t> start_date,
                                                      std::optional<std::int64_t> end_date) {
  // The address carries the user name and password inside it; they are split off here so that the
  // request line is built from the bare address. The error's unreadable flag chooses between a
  // message with the reason and a fixed one.
  auto parts = https_client::split_credentials(access_url);
  if (!parts) {
    if (parts.error().unreadable) return said(fmt::format("Invalid access URL: {}", parts.error().why));
    return said("Failed to parse access URL");
  }
  // An address ending in "/simplefin//" is cut to "/simplefin", so the request goes to
  // "/simplefin/accounts" with a single slash.
  std::string address = std::move(parts->address);
  while (address.ends_with('/')) address.pop_back();
  https_client::Request request;
  request.url = address + "/accounts";
  request.basic = std::pair{std::move(parts->user), std::move(parts->password)};
  // Each bound is sent on its own when given. The account list passes neither, and a sync passes a
  // start with no end.
  if (start_date) request.query.emplace_back("start-date", std::to_string(*start_date));
  if (end_date) request.query.emplace_back("end-date", std::to_string(*end_date));
  auto answer = transport.send(request);
  // Same order as in claim_access_url: transport failures, then statuses with a text of their own,
  // then other statuses, and last a 200 whose body could not be read.
  long status = answer ? answer->status : answer.error().status;
  if (!answer && (answer.error().kind == Failure::Kind::Address ||
                  answer.error().kind == Failure::Kind::NoAnswer))
    return said(fmt::format("Failed to fetch accounts: {}", answer.error().why));
  if (status == 402)
    return said(
        "SimpleFIN subscription payment required. Please check your SimpleFIN Bridge account.");
  if (status == 403) return said(std::string(kAccessDenied));
  if (status != 200) return said(fmt::format("SimpleFIN returned an error (status {})", status));
  if (!answer) return said(fmt::format("Failed to parse response: {}", answer.error().why));
  // A body that arrives but does not parse gets the same prefix as one that could not be read.
  auto set = models::read_account_set(answer->body);
  if (!set) return said(fmt::format("Failed to parse response: {}", set.error().message));
  return std::move(*set);
}

// --- the connection -------------------------------------------------------------------------------

Result<models::SimplefinConnection> load_simplefin_connection(db::Database& db) {
  auto conn = db.lock();
  auto row = db::query_one(
      conn,
      "SELECT access_url, is_active, last_synced_at, created_at, updated_at "
      "FROM simplefin_connection WHERE id = 1",
      models::map_row<models::SimplefinConnection>);
  // A failed query and an absent row are folded into one NotFound, so a caller cannot tell them
  // apart.
  if (!row || !*row) return fail(AppError::not_found("SimpleFIN connection not found"));
  return std::move(**row);
}

// Meant for display: the result must not be passed on to a fetch, since its address is a
// placeholder. An empty address stays empty, which lets the page tell an unconnected company from
// a connected one.
Result<models::SimplefinConnection> connection_for_page(db::Database& db) {
  auto connection = load_simplefin_connection(db);
  if (!connection) return fail(std::move(connection.error()));
  if (!connection->access_url.empty()) connection->access_url = "configured";
  return connection;
}

Status claim_setup_token(db::Database& db, const security::SessionKey& key,
                         https_client::Transport& transport, std::string_view token) {
  // A token is good for one claim: with encryption on and locked the address could not be stored,
  // so the token is kept unused rather than spent.
  if (auto decoded = models::decode_setup_token(token); !decoded) return fail(std::move(decoded.error()));
  // Both tests are made before the POST. A locked session is refused while the token can still be
  // used, and with encryption off no password is asked for.
  if (credential_service::read_encryption_settings(db).enabled &&
      !credential_service::session_password(key))
    return said(
        "Credential encryption is on, and the encryption password has not been entered since "
        "Velquorn started. Unlock encryption first (Settings \u2192 Encryption), then connect "
        "again.");
  // The token is spent once this succeeds, so what follows has just the address in hand to work
  // with. The lock is taken after the request and the encryption are done.
  auto address = claim_access_url(transport, token);
  if (!address) return fail(std::move(address.error()));
  auto stored = credential_service::encrypt_if_enabled(db, key, *address);
  if (!stored) return fail(std::move(stored.error()));
  auto conn = db.lock();
  // Updates row 1 and does not create it, so that row has to exist beforehand. A new claim
  // overwrites the earlier address and turns the connection active again.
  return db::execute(conn,
                     "UPDATE simplefin_connection SET access_url = ?1, is_active = 1, "
                     "updated_at = datetime('now') WHERE id = 1",
                     *stored);
}

Status clear_simplefin_connection(db::Database& db) {
  auto conn = db.lock();
  // BEGIN IMMEDIATE takes SQLite's write lock at the start, so waiting for another writer happens
  // here and not between the two statements.
  auto tx = db::Transaction::begin(conn, "BEGIN IMMEDIATE");
  if (!tx) return fail(std::move(tx.error()));
  // The row is blanked and not deleted, because a later claim updates row 1 in place.
  if (auto r = conn.exec(
          "UPDATE simplefin_connection SET access_url = '', is_active = 0, "
          "updated_at = datetime('now') WHERE id = 1");
      !r)
    return r;
  if (auto r = conn.exec("DELETE FROM simplefin_account_mappings"); !r) return r;
  return tx->commit();
}

// --- mappings ---------------------------------------------------------------------------------------

Result<std::int64_t> insert_simplefin_mapping_row(db::Database& db,
                                                  const SimplefinAccountMapping& m) {
  auto conn = db.lock();
  // The mapping's own id is not among the bound values, so whatever it holds has no effect here.
  return db::insert(conn,
                    "INSERT INTO simplefin_account_mappings (simplefin_account_id, "
                    "bank_account_id, simplefin_account_name, simplefin_org_name, "
                    "simplefin_currency, is_active) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                    m.simplefin_account_id, m.bank_account_id, m.simplefin_account_name,
                    m.simplefin_org_name, m.simplefin_currency, m.is_active);
}

Status update_simplefin_mapping_row(db::Database& db, const SimplefinAccountMapping& m) {
  if (!m.id) return fail(AppError::validation("Mapping ID required"));
  auto conn = db.lock();
  // simplefin_account_id is not in the SET list: an update can move the feed account to another
  // bank account but cannot turn the mapping into one for another feed account.
  return db::execute(conn,
                     "UPDATE simplefin_account_mappings SET bank_account_id = ?1, "
                     "simplefin_account_name = ?2, simplefin_org_name = ?3, "
                     "simplefin_currency = ?4, is_active = ?5, updated_at = datetime('now') "
                     "WHERE id = ?6",
                     m.bank_account_id, m.simplefin_account_name, m.simplefin_org_name,
                     m.simplefin_currency, m.is_active, *m.id);
}

Status delete_simplefin_mapping_row(db::Database& db, std::int64_t id) {
  auto conn = db.lock();
  return db::execute(conn, "DELETE FROM simplefin_account_mappings WHERE id = ?1", id);
}

Result<std::vector<SimplefinAccountMapping>> query_simplefin_mappings(db::Database& db) {
  // Takes its own lock; fetch_simplefin_accounts therefore calls it after the server has answered.
  auto conn = db.lock();
  return db::query_all(conn, kMappingsByName, models::map_row<SimplefinAccountMapping>);
}

Result<std::vector<models::SimplefinAccountSummary>> fetch_simplefin_accounts(
    db::Database& db, const security::SessionKey& key, https_client::Transport& transport) {
  auto address = access_address(db, key);
  if (!address) return fail(std::move(address.error()));
  // The request goes out before the mappings are read, so the mappings reflect any change made
  // while the server was answering.
  auto set = fetch_account_set(transport, *address, std::nullopt, std::nullopt);
  if (!set) return fail(std::move(set.error()));
  auto mappings = query_simplefin_mappings(db);
  if (!mappings) return fail(std::move(mappings.error()));
  std::vector<models::SimplefinAccountSummary> out;
  out.reserve(set->accounts.size());
  for (auto& account : set->accounts) {
    models::SimplefinAccountSummary s;
    // The id is copied while the name, organisation and currency are moved out, because the
    // mapping search below still compares account.id.
    s.id = account.id;
    s.name = std::move(account.name);
    s.org_name = std::move(account.org.name);
    s.currency = std::move(account.currency);
    // A balance that does not read is shown as 0, and an unusable balance date as empty text, so
    // one bad field does not drop the account from the list.
    s.balance = feed_amount(account.balance).value_or(0);
    s.balance_date = models::utc_date_of(account.balance_date).value_or("");
    // The search covers inactive mappings as well, so a feed account whose mapping is switched off
    // still shows as mapped. With several mappings for one account, the first by feed account name
    // is shown.
    for (const auto& m : *mappings) {
      if (m.simplefin_account_id != account.id) continue;
      s.is_mapped = true;
      s.mapped_bank_account_id = m.bank_account_id;
      s.mapped_bank_account_name = m.bank_account_name;
      break;
    }
    out.push_back(std::move(s));
  }
  return out;
}

// --- synchronisation ------------------------------------------------------------------------------

Result<models::SimplefinSyncResult> run_simplefin_sync(db::Database& db,
                                                       const security::SessionKey& key,
                                                       https_client::Transport& transport,
                                                       std::optional<std::int64_t> bank_account_id) {
  // Runs in four phases: read the address and mappings, ask the server without a lock, write in
  // one transaction, then run the bank rules.
  auto address = access_address(db, key);
  if (!address) return fail(std::move(address.error()));
  std::vector<SimplefinAccountMapping> kept;
  {
    // This block exists for the lock: it ends before the request, so other database work is not
    // held up by a slow server.
    auto conn = db.lock();
    auto active = db::query_all(conn, kActiveMappingsByName, models::map_row<SimplefinAccountMapping>);
    if (!active) return fail(std::move(active.error()));
    for (auto& m : *active)
      if (!bank_account_id || m.bank_account_id == *bank_account_id) kept.push_back(std::move(m));
  }
  // Tested before the request, so a run with nothing to write does not ask the server.
  if (kept.empty())
    return said(bank_account_id
                    ? "This bank account is not linked to a SimpleFIN account."
                    : "No account mappings configured. Please map your SimpleFIN accounts to local "
                      "bank accounts first.");

  // The window is 90 * 86,400 = 7,776,000 seconds: at 1,700,000,000 the start is 1,692,224,000.
  // Successive runs overlap, and line_on_file keeps the overlap from being stored twice.
  auto set = fetch_account_set(transport, *address, unix_now() - kSyncWindowSeconds, std::nullopt);
  if (!set) return fail(std::move(set.error()));

  models::SimplefinSyncResult result;
  {
    // Declared before the transaction and so destroyed after it: the lock is still held when an
    // early return ends the transaction.
    auto conn = db.lock();
    // One transaction for every account's lines, balance and stamps: a crash or a failed disk
    // leaves no half of a run, and a second run that started meanwhile waits here and then finds
    // this run's lines on file.
    auto tx = db::Transaction::begin(conn, "BEGIN IMMEDIATE");
    if (!tx) return fail(std::move(tx.error()));
    for (const auto& account : set->accounts) {
      // Points into kept, which must not change while the pointer is in use. Feed accounts without
      // a kept mapping are passed over silently.
      const SimplefinAccountMapping* mapping = nullptr;
      for (const auto& m : kept) {
        if (m.simplefin_account_id == account.id && m.is_active) {
          mapping = &m;
          break;
        }
      }
      // An absent transaction list skips the account altogether, with no balance, stamp or count.
      // A list that is present but empty still goes on to update the balance and count the
      // account.
      if (!mapping || !account.transactions) continue;
      // One batch id per account and run, so lines of two accounts in the same run carry different
      // ids.
      auto batch = company_registry_service::new_uuid_v4();
      if (!batch) return fail(std::move(batch.error()));
      for (const auto& t : *account.transactions) {
        // The look-up runs on the connection that does the inserts, so it also sees lines stored
        // earlier in this run: an id sent twice in one reply is stored once and then skipped.
        auto on_file = line_on_file(conn, mapping->bank_account_id, t.id);
        Status stored;
        // A failed look-up takes the same path as a failed insert. For three lines, one on file,
        // one new and one with the amount "abc", the result is 1 skipped, 1 imported and 1 error.
        if (!on_file) {
          stored = fail(std::move(on_file.error()));
        } else if (*on_file) {
          ++result.transactions_skipped;
          continue;
        } else {
          stored = store_line(conn, mapping->bank_account_id, t, *batch);
        }
        if (stored) {
          ++result.transactions_imported;
          continue;
        }
        // A constraint undoes only its own statement; a failure that ended the transaction (a
        // full disk, an I/O error) has undone the whole run and ends it.
        if (!conn.in_transaction()) return fail(std::move(stored.error()));
        result.errors.push_back(
            fmt::format("Failed to import transaction {}: {}", t.id, stored.error().message));
      }
      // The server's balance replaces the stored one; one that does not read leaves it as it was.
      if (const auto balance = feed_amount(account.balance)) {
        (void)db::execute(conn,
                          "UPDATE bank_accounts SET current_balance = ?1, last_synced_at = "
                          "datetime('now'), updated_at = datetime('now') WHERE id = ?2",
                          *balance, mapping->bank_account_id);
      } else {
        (void)db::execute(conn,
                          "UPDATE bank_accounts SET last_synced_at = datetime('now'), "
                          "updated_at = datetime('now') WHERE id = ?1",
                          mapping->bank_account_id);
      }
      (void)db::execute(conn,
                        "UPDATE simplefin_account_mappings SET last_synced_at = datetime('now'), "
                        "updated_at = datetime('now') WHERE id = ?1",
                        *mapping->id);
      ++result.accounts_synced;
    }
    (void)conn.exec(
        "UPDATE simplefin_connection SET last_synced_at = datetime('now'), "
        "updated_at = datetime('now') WHERE id = 1");
    // The counts in result hold only once this succeeds; a failed commit returns the error in
    // their place.
    if (auto r = tx->commit(); !r) return fail(std::move(r.error()));
  }

  // The rules run once the lines are committed; a failed run fails the call, the lines staying.
  for (const auto& m : kept) {
    // Runs for each kept mapping, even when the server sent no lines for it. The block above has
    // released the lock by now, and the rules are given the database and not the connection.
    auto rules = bank_rule_service::run_bank_rules(db, m.bank_account_id);
    if (!rules) return fail(std::move(rules.error()));
    result.rules.categorized += rules->categorized;
    result.rules.suggested += rules->suggested;
    for (auto& f : rules->failed) result.rules.failed.push_back(std::move(f));
  }
  return result;
}

}  // namespace velquorn::simplefin_service
