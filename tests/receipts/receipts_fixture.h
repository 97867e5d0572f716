#pragma once
// The receipt and attachment tests' company: a fresh database per test in its own folder (which
// holds `receipts/` and `attachments/`), the receipt and attachment commands in a table, and the
// kept files checked against their rows after every scenario.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "support/command_fixture.h"

namespace velquorn::test {

class ReceiptsTest : public CommandDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The bytes as a download answers them.
  // The eight bytes that begin every PNG image, then `rest`: the folders take it for an image.
  static std::string png(std::string_view rest = {});
  // A byte upload; answers the new id.
  std::int64_t upload(std::string_view name, std::string_view bytes, json mime = nullptr);
  // A file written outside the company folder, for path uploads.
  std::filesystem::path outside_file(std::string_view name, std::string_view bytes);
  // The files of the company's folder `receipts` or `attachments`.
  std::vector<std::string> files_in(std::string_view folder);
  // A bill to tie receipts to.
  std::int64_t bill();

  TempDir outside;
};

}  // namespace velquorn::test
