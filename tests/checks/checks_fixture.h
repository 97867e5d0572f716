#pragma once
// The check-printing and 1099 tests' company: the vendor, bill, payment, register, check-printing
// and report commands in one table, the clock pinned to 2026-06-15, short forms for vendors, bills, Pay Bills
// payments and register checks, and a folder for the files the commands write.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "support/command_fixture.h"

namespace velquorn::test {

class ChecksTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::int64_t vendor(std::string_view name, json extra = json::object());
  // A bank account on a ledger account of its own (cash and bank type); `type` as the bank says.
  std::int64_t bank_account(std::string_view name, std::string_view type = "checking");
  std::int64_t ledger(std::string_view number);
  // A posted bill dated `date`, one line per (account number, amount).
  std::int64_t bill(std::int64_t vendor_id, std::vector<std::pair<std::string, double>> lines,
                    std::string_view date = "2025-03-01", json extra = json::object());
  // One Pay Bills run; answers the payments as the command replies them.
  json pay_bills(std::vector<json> bills, std::string_view date, json extra = json::object());
  // A register check to a vendor payee charged to `category`; answers its journal entry id.
  std::int64_t register_check(std::int64_t bank, std::int64_t vendor_id, std::string_view date, double amount,
                              std::string_view category = "6400");

  // Off in a test that writes a document's rows as plain rows (without all of its postings).
  bool check_books = true;

  std::string path(std::string_view name) const { return (dir.path() / name).string(); }
  static std::string read_file(const std::string& file);
  // A sound PDF of `pages` US Letter pages with that title.
  static void expect_letter_document(const std::string& pdf, int pages, std::string_view title);
  static bool exists(const std::string& file) { return std::filesystem::exists(file); }
};

}  // namespace velquorn::test
