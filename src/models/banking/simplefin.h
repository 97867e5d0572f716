#pragma once
// The bank feed's records: the single connection row, the mappings of feed accounts to the books'
// bank accounts, what the feed server answers for "/accounts", and what the page is shown.
//
// The server's answer is read strictly: one JSON object, every known member of the JSON type it
// must have (an amount written as a bare number is refused, not guessed at), no member twice in
// one object; members this program does not know are skipped wherever they are.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/banking/bank_rule.h"
#include "models/record_fields.h"

namespace velquorn::models {

struct SimplefinConnection {
  std::string access_url;  // as stored (plain or "ENC:"); only ever shown masked
  bool is_active = false;
  std::optional<std::string> last_synced_at;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};
// Read by position; only a stored 1 is active.
VQ_REPLY(SimplefinConnection, by_position,
         VQ_OUT(access_url), VQ_OUT(is_active).flag64().row_or(false), VQ_OUT(last_synced_at),
         VQ_OUT(created_at), VQ_OUT(updated_at));
struct SimplefinAccountMapping {
  std::optional<std::int64_t> id;
  std::string simplefin_account_id;
  std::int64_t bank_account_id = 0;
  std::optional<std::string> simplefin_account_name;
  std::optional<std::string> simplefin_org_name;
  std::optional<std::string> simplefin_currency;
  bool is_active = true;
  std::optional<std::string> last_synced_at;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::optional<std::string> bank_account_name;  // the linked bank account's name, when read
};
// simplefin_account_id, bank_account_id and is_active are required; the rest may be absent. A
// row reads by column name, the bank account's name from `bank_name`; only a stored 1 is active.
VQ_RECORD(SimplefinAccountMapping, query_rows,
          VQ_OPT(id), VQ_REQ(simplefin_account_id), VQ_REQ(bank_account_id),
          VQ_OPT(simplefin_account_name), VQ_OPT(simplefin_org_name), VQ_OPT(simplefin_currency),
          VQ_REQ(is_active).flag64().row_or(false), VQ_OPT(last_synced_at), VQ_OPT(created_at),
          VQ_OPT(updated_at), VQ_OPT(bank_account_name).col("bank_name"));
// --- the server's answer -------------------------------------------------------------------------

struct SimplefinOrganization {
  std::optional<std::string> domain;
  std::optional<std::string> name;
  std::optional<std::string> sfin_url;
  std::optional<std::string> url;
  std::optional<std::string> id;
};

struct SimplefinTransaction {
  std::string id;
  std::int64_t posted = 0;  // Unix seconds
  std::string amount;       // decimal text, read by each user
  std::string description;
  std::optional<std::string> payee;
  std::optional<std::string> memo;
  std::optional<std::int64_t> transacted_at;
  std::optional<bool> pending;
  std::optional<json> extra;
};

struct SimplefinAccount {
  SimplefinOrganization org;
  std::string id;
  std::string name;
  std::string currency;
  std::string balance;  // decimal text
  std::optional<std::string> available_balance;
  std::int64_t balance_date = 0;  // Unix seconds
  std::optional<std::vector<SimplefinTransaction>> transactions;
  std::optional<json> extra;
};

struct SimplefinAccountSet {
  std::optional<std::vector<std::string>> errors;
  std::vector<SimplefinAccount> accounts;
};

// The answer's body read into its records; a refusal's message says where and what was wrong
// ("accounts[0].transactions[1].amount: expected a string, found the number -12.5").
Result<SimplefinAccountSet> read_account_set(std::string_view body);

// The claim address a setup token encodes: the token trimmed of white space at both ends, decoded
// as strict padded base64 ("Invalid setup token: {why}") and read as UTF-8 ("Invalid setup token
// encoding: {why}"); both refusals are Validation errors.
Result<std::string> decode_setup_token(std::string_view token);

// --- what the page is shown ----------------------------------------------------------------------

struct SimplefinAccountSummary {
  std::string id;
  std::string name;
  std::optional<std::string> org_name;
  std::string currency;
  double balance = 0;
  std::string balance_date;
  bool is_mapped = false;
  std::optional<std::int64_t> mapped_bank_account_id;
  std::optional<std::string> mapped_bank_account_name;
};
VQ_REPLY(SimplefinAccountSummary, no_rows,
         VQ_OUT(id), VQ_OUT(name), VQ_OUT(org_name), VQ_OUT(currency), VQ_OUT(balance),
         VQ_OUT(balance_date), VQ_OUT(is_mapped), VQ_OUT(mapped_bank_account_id),
         VQ_OUT(mapped_bank_account_name));
struct SimplefinSyncResult {
  std::uint32_t accounts_synced = 0;
  std::uint32_t transactions_imported = 0;
  std::uint32_t transactions_skipped = 0;
  std::vector<std::string> errors;  // one per line not stored, in processing order
  ApplyRulesResult rules;
};
VQ_REPLY(SimplefinSyncResult, no_rows,
         VQ_OUT(accounts_synced), VQ_OUT(transactions_imported), VQ_OUT(transactions_skipped),
         VQ_OUT(errors), VQ_OUT(rules));
// The UTC calendar day of a Unix time, "YYYY-MM-DD"; none outside the years 0000 to 9999.
std::optional<std::string> utc_date_of(std::int64_t unix_seconds);

}  // namespace velquorn::models
