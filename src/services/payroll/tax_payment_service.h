#pragma once
// Payments of payroll liabilities (tax deposits, benefit premiums, garnishments sent on): their
// check, their row and their posting from a bank account, the list, and the paychecks voided
// out of a pay run.
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "models/payroll/employee_records.h"
#include "models/payroll/federal_returns.h"

namespace velquorn::db {
class Database;
}

namespace velquorn::tax_payment_service {

// The amount rounded to cents, or Validation: a date under 10 bytes "Enter the date the payment
// was made.", an amount not above 0 "The amount paid must be more than zero.". Reads nothing.
Result<double> validate_tax_payment(std::string_view payment_date, double amount);

// Inserts the row and, when it names a bank account, posts it (debit payroll liabilities, else
// accounts payable; credit the bank's ledger account) and links the entry. Expects the caller's
// transaction, so the row and its posting stand or fall together.
Result<std::int64_t> insert_tax_payment(db::Database& db, const models::TaxPayment& payment,
                                        double amount);

// Checks, rounds and stores a payment with its posting in one transaction (the caller's when
// one is open). Answers the new payment's id.
Result<std::int64_t> record_tax_payment(db::Database& db, models::TaxPayment payment);

// Posts a liability paid from a bank account: the liability account debited and the bank's
// ledger account credited by `amount`, both lines carrying the memo. Answers the entry's id.
Result<std::int64_t> post_liability_payment(db::Database& db, std::string_view source_type,
                                            std::int64_t source_id, std::string_view entry_date,
                                            double amount, std::int64_t liability_account_id,
                                            std::int64_t bank_account_id, std::string_view memo);

// The memo of a payment: its label, the period and the trimmed reference when there is one.
std::string tax_payment_memo(const models::TaxPayment& payment);

// Deletes a payment and, in the same transaction (the caller's when one is open), its posting:
// refused, with nothing changed, when the posting lies in the closed period or cleared the bank
// in a finalized reconciliation. An id that names no payment changes nothing.
Status remove_tax_payment(db::Database& db, std::int64_t id);

// Per kind of payee (retirement plan, insurance premiums, HSA, garnishments, other deductions):
// what processed runs paid from `start` to `end` withheld, what the employer added, what was
// paid for the period, and what is still owed; kinds with nothing due and nothing paid are left
// out. Read under one hold of the lock; the first failing read is the answer.
Result<std::vector<models::WithholdingOwed>> compute_withholdings_owed(db::Database& db,
                                                                       std::string_view start,
                                                                       std::string_view end);

// Newest payment first; the year filter is the year of period_start.
Result<std::vector<models::TaxPayment>> load_tax_payments(db::Database& db,
                                                          const models::TaxPaymentFilter& filter);

// The paychecks moved out of a run by voids, newest voiding run first.
Result<std::vector<models::VoidedPaycheck>> load_voided_paychecks(db::Database& db,
                                                                  std::int64_t pay_run_id);

}  // namespace velquorn::tax_payment_service
