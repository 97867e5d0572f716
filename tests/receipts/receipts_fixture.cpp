/*
 * Sets up and tears down the company that the receipt and attachment tests share, and gives them
 * short ways to store files and rows. SetUp must come first: the commands are reached through the
 * table it fills and freezes, and the company folder through the state it registers. Files then
 * enter by upload or lie in the separate outside folder.
 */
#include "receipts/receipts_fixture.h"

#include <fstream>

#include "app/shared_state.h"
#include "common/base64.h"
#include "commands/documents/attachment_commands.h"
#include "commands/purchases/receipt_commands.h"
#include "support/stored_files_match.h"

namespace velquorn::test {

void ReceiptsTest::SetUp() {
  CommandDbTest::SetUp();
  ASSERT_TRUE(db);
  states.manage(std::make_shared<app::CompanyDir>(app::CompanyDir{dir.path()}));
  register_receipt_commands(table);
  register_attachment_commands(table);
  table.freeze();
}

void ReceiptsTest::TearDown() {
  // A SetUp that stopped for want of a database leaves nothing to compare.
  if (db) {
    const auto mismatches = stored_file_mismatches(*db, dir.path());
    EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
  }
}

std::string ReceiptsTest::png(std::string_view rest) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(rest);
}

std::int64_t ReceiptsTest::upload(std::string_view name, std::string_view bytes, json mime) {
  const json id = ok("upload_receipt",
                     {{"originalName", name}, {"fileDataBase64", base64::encode(bytes)}, {"mimeType", mime}});
  // A reply that is no integer becomes 0 instead of making get throw.
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

std::filesystem::path ReceiptsTest::outside_file(std::string_view name, std::string_view bytes) {
  const auto path = outside.path() / std::string(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::vector<std::string> ReceiptsTest::files_in(std::string_view folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a folder not yet made gives an empty list, not an exception.
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / std::string(folder), ec))
    names.push_back(e.path().filename().string());
  return names;
}

std::int64_t ReceiptsTest::bill() {
  exec("INSERT INTO vendors (company_name) VALUES ('Office Depot')");
  // The number comes from the row count: B-1 in an empty table, then B-2.
  exec("INSERT INTO bills (bill_number, vendor_id, bill_date, due_date, total, balance_due) "
       "VALUES ('B-' || (SELECT COUNT(*) + 1 FROM bills), (SELECT MAX(id) FROM vendors), "
       "'2024-06-01', '2024-06-30', 12.5, 12.5)");
  return integer("SELECT MAX(id) FROM bills");
}

}  // namespace velquorn::test
