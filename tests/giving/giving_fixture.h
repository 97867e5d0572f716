#pragma once
// A company whose customers gave: sales receipts and invoice payments written straight into their
// tables, so each test states exactly which gifts stand; the giving commands in the table.
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "documents/sales_documents.h"
#include "platform/headless_platform.h"

namespace velquorn::test {

class GivingTest : public SalesDocumentsTest {
 protected:
  void SetUp() override {
    SalesDocumentsTest::SetUp();
    states.manage<platform::Platform>(platform);
  }

  // A standing sales receipt to the income account 4000; `set` adds "column = value" pairs.
  std::int64_t gift(std::int64_t customer_id, std::string_view date, double amount,
                    std::string_view set = "") {
    exec(fmt::format(
        "INSERT INTO sales_receipts (receipt_number, customer_id, receipt_date, amount, "
        "income_account_id) VALUES ('SR-{}', {}, '{}', {}, {})",
        ++receipts_, customer_id, date, amount, account("4000")));
    const std::int64_t id = integer("SELECT MAX(id) FROM sales_receipts");
    if (!set.empty()) exec(fmt::format("UPDATE sales_receipts SET {} WHERE id = {}", set, id));
    return id;
  }
  // A payment row on the invoice.
  std::int64_t paid(std::int64_t invoice_id, std::string_view date, double amount,
                    std::string_view set = "") {
    exec(fmt::format(
        "INSERT INTO payments (invoice_id, payment_date, amount) VALUES ({}, '{}', {})",
        invoice_id, date, amount));
    const std::int64_t id = integer("SELECT MAX(id) FROM payments");
    if (!set.empty()) exec(fmt::format("UPDATE payments SET {} WHERE id = {}", set, id));
    return id;
  }
  // A donor by company name with an address at example.org.
  std::int64_t donor(std::string_view name) {
    std::string mailbox;
    for (const char c : name)
      if (std::isalnum(static_cast<unsigned char>(c))) mailbox += char(std::tolower(c));
    return customer("company_name, email",
                    fmt::format("'{}', '{}@example.org'", name, mailbox));
  }
  static json period(std::string_view start = "2024-01-01", std::string_view end = "2024-12-31") {
    return {{"startDate", start}, {"endDate", end}};
  }

  // Records the previews it is asked to open.
  std::shared_ptr<platform::HeadlessPlatform> platform =
      std::make_shared<platform::HeadlessPlatform>(platform::DataFolders{"/data", "/data/company"});

 private:
  int receipts_ = 0;
};

}  // namespace velquorn::test
