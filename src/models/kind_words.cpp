/*
 * Emits the conversions of the state tax, bank account and mileage kinds; the first two are read
 * through the parser named beside them.
 */
#include "models/kind_words.h"

#include "common/text.h"
#include "models/banking/bank_account.h"
#include "models/record_io.h"
#include "models/row_read.h"

namespace velquorn::models {

using record::stored_kind;

BankAccountType parse_bank_account_type(std::string_view text) {
  const std::string lower = unicode::to_lower(text);
  // "CREDIT" arrives here as "credit" and gives CreditCard; left to stored_kind it would match no
  // word and become Other.
  if (lower == "credit" || lower == "creditcard") return BankAccountType::CreditCard;
  return stored_kind<BankAccountType>(lower);
}

VQ_ENUM_DEFINE_READ_BY(StateTaxType, parse_state_tax_type)
VQ_ENUM_DEFINE_READ_BY(BankAccountType, parse_bank_account_type)
VQ_ENUM_DEFINE(MileageStatus)

Result<double> read_bank_account_balance(const db::Statement& st) {
  return read_bank_account_balance_column(st, "live_balance");
}

}  // namespace velquorn::models
