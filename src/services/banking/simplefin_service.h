#pragma once
// The bank feed: one link to a feed server, claimed once from a setup token for an access address;
// the server's accounts mapped to the books' bank accounts; and the synchronisation that brings
// the last 90 days of the mapped accounts' transactions in as open bank lines.
//
// The access address is a credential (whoever holds it reads the user's bank data): it is stored
// through credential_service, never handed to the page, and never put into a message, a log or a
// reply. Every request goes through the one HTTPS client (its time limits and answer cap; https,
// or plain http to a loopback host only, since the addresses come from a pasted token), with the
// address's user name and password sent as a Basic header, never in the address.
//
// No database lock is held while a request is out: a command reads what it needs, releases the
// lock, asks the server, and locks again to write.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/https_client.h"
#include "models/banking/simplefin.h"

namespace velquorn::db {
class Database;
}
namespace velquorn::security {
struct SessionKey;
}

namespace velquorn::simplefin_service {

inline constexpr std::int64_t kSyncWindowSeconds = 90 * 86'400;

inline constexpr std::string_view kNotConnected =
    "SimpleFIN is not connected. Please set up your connection first.";
inline constexpr std::string_view kAccessDenied =
    "SimpleFIN access denied. Your access credentials may have expired. Please reconnect your "
    "SimpleFIN account.";

// --- the server -----------------------------------------------------------------------------------

// Claims a setup token: one POST with an empty body to the address it encodes, answered by the
// access address (the body, trimmed). Failures are shown as their text alone.
Result<std::string> claim_access_url(https_client::Transport& transport, std::string_view token);

// One GET of "{address}/accounts" (trailing slashes of the address dropped), with `start-date`
// and `end-date` (Unix seconds) when given, read strictly into the account set. Failures are shown
// as their text alone and never carry the address.
Result<models::SimplefinAccountSet> fetch_account_set(https_client::Transport& transport,
                                                      std::string_view access_url,
                                                      std::optional<std::int64_t> start_date,
                                                      std::optional<std::int64_t> end_date);

// --- the connection -------------------------------------------------------------------------------

// The single row; any failure reads as NotFound "SimpleFIN connection not found".
Result<models::SimplefinConnection> load_simplefin_connection(db::Database& db);
// The row as the page sees it: a stored address is replaced by the word "configured".
Result<models::SimplefinConnection> connection_for_page(db::Database& db);
// Claims the token and stores the access address (encrypted when encryption is on). With
// encryption on and no password held the token is not claimed at all (a claim cannot be repeated,
// and the address must not be stored in the clear).
Status claim_setup_token(db::Database& db, const security::SessionKey& key,
                         https_client::Transport& transport, std::string_view token);
// Forgets the address and every mapping, in one transaction; imported lines stay.
Status clear_simplefin_connection(db::Database& db);

// --- mappings ---------------------------------------------------------------------------------------

Result<std::int64_t> insert_simplefin_mapping_row(db::Database& db,
                                                  const models::SimplefinAccountMapping& mapping);
// Validation "Mapping ID required" without an id; an id without a row changes nothing.
Status update_simplefin_mapping_row(db::Database& db, const models::SimplefinAccountMapping& mapping);
Status delete_simplefin_mapping_row(db::Database& db, std::int64_t id);
// Every mapping, active or not, with its bank account's name, ordered by the feed account's name.
Result<std::vector<models::SimplefinAccountMapping>> query_simplefin_mappings(db::Database& db);

// The server's accounts (no date range), each told whether and where it is mapped.
Result<std::vector<models::SimplefinAccountSummary>> fetch_simplefin_accounts(
    db::Database& db, const security::SessionKey& key, https_client::Transport& transport);

// --- synchronisation ------------------------------------------------------------------------------

// Brings the last 90 days of every active mapping's feed account (only those mapped to
// `bank_account_id` when given) into its bank account. A line whose transaction id the bank
// account already holds is skipped; a line whose amount is not a plain decimal number, whose
// duplicate test fails, or whose insert fails is not stored and gets one text in `errors`. Each
// synchronised bank account's balance becomes the server's (kept when the server's does not
// read). The lines, balances and stamps of one run commit together; then the bank rules run over
// each kept mapping's bank account.
Result<models::SimplefinSyncResult> run_simplefin_sync(db::Database& db,
                                                       const security::SessionKey& key,
                                                       https_client::Transport& transport,
                                                       std::optional<std::int64_t> bank_account_id);

}  // namespace velquorn::simplefin_service
