/*
 * Gives the IIF import tests a company to work on: a database with the import commands registered,
 * a pinned clock, and short helpers that insert customers, vendors and tax rates. run and preview
 * call the import service directly on that database and turn a failure into a recorded test
 * failure with an empty result. TearDown checks the books' invariants after each test, so whatever
 * an import wrote must leave consistent books.
 */
#include "iif_import/iif_fixture.h"

#include <fmt/format.h>

#include "commands/imports/iif_import_commands.h"
#include "common/clock.h"
#include "common/json_writer.h"
#include "support/books_invariants.h"

namespace velquorn::test {

// "TRNS|CHECK" becomes TRNS, a tab, CHECK and a line feed. Every bar is replaced, so a text that
// needs a real "|" can't be written this way.
std::string iif(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (auto line : lines) {
    for (char c : line) out += c == '|' ? '\t' : c;
    out += '\n';
  }
  return out;
}

void IifTest::SetUp() {
  CommandDbTest::SetUp();
  // A fatal failure leaves SetUp at once and the test body is skipped, but TearDown still runs,
  // which is why it asks for db again.
  ASSERT_TRUE(db);
  pin_clock_to_mid_june_2024();
  register_iif_import_commands(table);
  table.freeze();
}

void IifTest::TearDown() {
  if (db) {
    EXPECT_TRUE(books_invariants(*db, nullptr));
  }
  // The pinned time isn't held by the fixture, so it would carry over into later tests if it
  // weren't lifted here, with or without a database.
  clock::set_fixed(std::nullopt);
}

std::int64_t IifTest::customer(std::string_view company_name) {
  exec(fmt::format("INSERT INTO customers (company_name, is_active) VALUES ('{}', 1)", company_name));
  return integer("SELECT MAX(id) FROM customers");
}

std::int64_t IifTest::vendor(std::string_view company_name, std::optional<int> terms) {
  // The number is the count of vendors plus one, so the first is V-1. Missing terms are written as
  // SQL NULL, not as zero.
  exec(fmt::format("INSERT INTO vendors (vendor_number, company_name, is_active, payment_terms) "
                   "VALUES ('V-{}', '{}', 1, {})",
                   integer("SELECT COUNT(*) + 1 FROM vendors"), company_name,
                   terms ? std::to_string(*terms) : std::string("NULL")));
  return integer("SELECT MAX(id) FROM vendors");
}

std::int64_t IifTest::tax_rate(std::string_view name, double rate, bool only) {
  if (only) exec("UPDATE tax_rates SET is_active = 0");
  exec(fmt::format("INSERT INTO tax_rates (name, rate, is_active) VALUES ('{}', {}, 1)", name, rate));
  return integer("SELECT MAX(id) FROM tax_rates");
}

iif_import_service::IifImportResult IifTest::run(const std::string& text,
                                                 iif_import_service::IifImportOptions options) {
  auto r = iif_import_service::import_iif_file(*db, text, options);
  EXPECT_TRUE(r) << (r ? "" : r.error().to_string());
  // The empty result lets the caller's remaining checks run and fail on their own instead of
  // reading a value that isn't there.
  return r ? std::move(*r) : iif_import_service::IifImportResult{};
}

iif_import_service::IifPreview IifTest::preview(const std::string& text,
                                                iif_import_service::IifImportOptions options) {
  auto r = iif_import_service::build_iif_preview(*db, text, options);
  EXPECT_TRUE(r) << (r ? "" : r.error().to_string());
  // The reply is written row by row as the preview judges them; it must be the kept preview's
  // text exactly (a preview writes nothing, so a second run of it sees the same books).
  if (r) {
    auto written = iif_import_service::iif_preview_text(*db, std::string(text), options);
    EXPECT_TRUE(written) << (written ? "" : written.error().to_string());
    if (written) {
      EXPECT_EQ(written->text, json_text_of(*r).text);
    }
  }
  return r ? std::move(*r) : iif_import_service::IifPreview{};
}

iif_import_service::IifImportOptions IifTest::create_all() {
  iif_import_service::IifImportOptions o;
  o.create_missing_accounts = o.create_missing_customers = o.create_missing_vendors =
      o.create_missing_items = true;
  return o;
}

}  // namespace velquorn::test
