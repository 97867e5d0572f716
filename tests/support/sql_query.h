#pragma once
// Plain SQL for test set-up and for reading back what a test wrote; values go in as parameters.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/database.h"

namespace velquorn::test {

// Runs SQL text that takes no values; fails the test on error.
void exec_sql(db::Database& db, std::string_view sql);
inline void sql(db::Database& db, std::string_view text) { exec_sql(db, text); }

// The first column of the first row of a query with up to two integer parameters (?1, ?2; one
// left out is not bound). A failed query, no row or a value of another type fails the test and
// answers -1.
std::int64_t query_int(db::Database& db, std::string_view sql,
                       std::optional<std::int64_t> p1 = std::nullopt,
                       std::optional<std::int64_t> p2 = std::nullopt);
double query_real(db::Database& db, std::string_view sql,
                  std::optional<std::int64_t> p1 = std::nullopt,
                  std::optional<std::int64_t> p2 = std::nullopt);

// The same as optional text: nullopt for NULL and for no row, which is no failure here; a failed
// query or a value that is not text fails the test.
std::optional<std::string> query_text(db::Database& db, std::string_view sql,
                                      std::optional<std::int64_t> p1 = std::nullopt,
                                      std::optional<std::int64_t> p2 = std::nullopt);

// Every row of every table but the audit log (which records refused attempts too), as text with
// each value's type: compared before and after a call that must store nothing.
std::string stored_rows(db::Database& db);

// The id of the chart's account with that number; -1 after failing the test when there is none.
std::int64_t account_id(db::Database& db, std::string_view number);

// A bank account (named "Bank {number}") on the ledger account numbered `number`, which is made
// with the type of 1010 unless the chart already has it; the bank account's id.
std::int64_t add_bank_account(db::Database& db, std::string_view number);

// What the books hold on the account numbered `number`: its posted debits less credits.
double posted_to(db::Database& db, std::string_view number);

}  // namespace velquorn::test
