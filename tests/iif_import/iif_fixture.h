#pragma once
// A company for the IIF import tests, and IIF texts written by hand with "|" for each tab.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "services/imports/iif_import_service.h"
#include "support/command_fixture.h"

namespace velquorn::test {

// The text with each "|" made a tab and each line ended by a line feed.
std::string iif(std::initializer_list<std::string_view> lines);

class IifTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::int64_t customer(std::string_view company_name);
  std::int64_t vendor(std::string_view company_name, std::optional<int> terms = std::nullopt);
  // Makes the rate the only active one of that percentage (other active rates stay unless
  // `only` is set, which deactivates every other rate first).
  std::int64_t tax_rate(std::string_view name, double rate, bool only = true);

  iif_import_service::IifImportResult run(const std::string& text,
                                          iif_import_service::IifImportOptions options = {});
  iif_import_service::IifPreview preview(const std::string& text,
                                         iif_import_service::IifImportOptions options = {});
  static iif_import_service::IifImportOptions create_all();
};

}  // namespace velquorn::test
