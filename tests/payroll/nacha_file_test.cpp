// The NACHA writer and the preparation of a file's header: structure, blocking, service class,
// entry hash, field rules, trace numbers and the file ID modifier, every file read back by the
// independent checker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/clock.h"
#include "payroll/nacha_checker.h"
#include "payroll/payroll_fixture.h"
#include "services/payroll/direct_deposit_service.h"

namespace velquorn::test {
namespace {

namespace dd = direct_deposit_service;
using namespace std::chrono;

// Prepares a file from saved settings, adds entries, writes it as text and checks the fixed-width
// fields by position, often with the independent checker's verdict as well. `prepared` takes the
// path a real file takes: settings are saved, loaded, and turned into a header with no entries.
// Tests then change that value and hand it to `write_nacha_file`, and `records` cuts the result
// into lines. All offsets count from 0 within a record, so `substr(1, 3)` is the three characters
// after the record type.
class NachaFiles : public PayrollTest {
 protected:
  // A prepared file from the settings the fixture saves, effective 2026-03-06.
  models::NachaFile prepared(json more = json::object()) {
    deposit_settings(std::move(more));
    auto s = dd::load_direct_deposit_settings(*db);
    EXPECT_TRUE(s) << s.error().message;
    // The last argument is the descriptive date, here the same day as the effective date.
    auto f = dd::prepare_nacha_file(*db, *s, year{2026} / March / 6, "260306");
    EXPECT_TRUE(f) << f.error().message;
    // GoogleTest's ASSERT macros need a function returning void, so a failure is recorded above
    // and an empty file lets the calling test run on.
    return f ? *f : models::NachaFile{};
  }
  // Amounts are whole cents. Code 22 marks a credit here; the debits in these tests carry 27 and
  // the zero-amount prenotes 23 and 33.
  static models::NachaEntry credit(std::int64_t cents, std::string name = "EVE STONE",
                                   std::string routing = "021000021") {
    return {routing, "12345678", "7", std::move(name), cents, 22};
  }
  // The newline is dropped, so a record is 94 characters here but takes up 95 in the file.
  static std::vector<std::string> records(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
      const auto end = text.find('\n', at);
      out.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }
};

TEST_F(NachaFiles, RecordCountsBlockingAndServiceClass) {
  struct Case {
    int credits;
    int debits;
    std::size_t records;
    const char* blocks;
    const char* service_class;
  };
  // The record count is 4 plus the entries, rounded up to a multiple of 10: 8 credits make 12
  // records and so 20 lines in 2 blocks.
  const Case cases[] = {
      {0, 0, 10, "000001", "220"},  // 4 structural records and 6 fillers
      {6, 0, 10, "000001", "220"},  // exactly one block, no filler
      {8, 0, 20, "000002", "220"},  // 12 records and 8 fillers
      {1, 1, 10, "000001", "200"},  // one debit turns the class to 200
  };
  for (const auto& c : cases) {
    // Prepared anew for each case, so that no entries carry over from the one before.
    auto f = prepared();
    for (int i = 0; i < c.credits; ++i) f.entries.push_back(credit(100 * (i + 1)));
    for (int i = 0; i < c.debits; ++i)
      f.entries.push_back({"021000021", "999", "OFFSET", "SMITH", 100, 27});
    const std::string text = dd::write_nacha_file(f);
    SCOPED_TRACE(fmt::format("{} credits, {} debits", c.credits, c.debits));
    EXPECT_EQ(text.size(), 95 * c.records);
    const auto recs = records(text);
    ASSERT_EQ(recs.size(), c.records);
    // The file header is record 0 and the batch header record 1. With n entries the batch control
    // is record 2 + n and the file control 3 + n. Both batch records must carry the same class.
    EXPECT_EQ(recs[1].substr(1, 3), c.service_class);
    EXPECT_EQ(recs[2 + c.credits + c.debits].substr(1, 3), c.service_class);
    EXPECT_EQ(recs[3 + c.credits + c.debits].substr(7, 6), c.blocks);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const json checked = nacha_check(text);
    EXPECT_TRUE(checked["ok"]) << checked["errors"];
    EXPECT_EQ(checked["service_class"], c.service_class);
  }
}

TEST_F(NachaFiles, EmptyFileCarriesZerosAndPrenotesKeepClass220) {
  auto f = prepared();
  const auto empty = records(dd::write_nacha_file(f));
  // With no entries, the count, hash and both totals fill the 40 zeros. The parts add up to one
  // record: 4 + 40 + 10 + 25 + 15 = 94.
  EXPECT_EQ(empty[2], "8220" + std::string(40, '0') + "1123456789" + std::string(25, ' ') +
                          "011000010000001");
  // One batch and one block, then 42 zeros for entry count, hash and totals, and 39 blanks: 13 +
  // 42 + 39 = 94.
  EXPECT_EQ(empty[3], "9000001000001" + std::string(42, '0') + std::string(39, ' '));
  for (std::size_t i = 4; i < 10; ++i) EXPECT_EQ(empty[i], std::string(94, '9'));

  // Replaces the entry list of the same prepared file. Both prenotes carry an amount of 0, so the
  // credit total stays 0.
  f.entries = {{"021000021", "1", "7", "A", 0, 23}, {"021000021", "2", "8", "B", 0, 33}};
  const json checked = nacha_check(dd::write_nacha_file(f));
  EXPECT_TRUE(checked["ok"]) << checked["errors"];
  EXPECT_EQ(checked["service_class"], "220");
  EXPECT_EQ(checked["credits"], 0);
}

TEST_F(NachaFiles, EntryHashKeepsItsRightmostTenDigits) {
  auto f = prepared();
  // The hash adds the first eight digits of each routing number, leaving out the check digit 2. A
  // hundred such entries give 9,999,999,900, which still fits ten digits, so 101 is the smallest
  // count that overflows.
  for (int i = 0; i < 101; ++i) f.entries.push_back(credit(1, "X", "999999992"));
  const std::string text = dd::write_nacha_file(f);
  // 101 × 99,999,999 = 10,099,999,899: eleven digits, the leading one dropped.
  const auto recs = records(text);
  // With 101 entries, the batch control is record 103 and the file control 104. Both must hold the
  // shortened hash.
  EXPECT_EQ(recs[103].substr(10, 10), "0099999899");
  EXPECT_EQ(recs[104].substr(21, 10), "0099999899");
  const json checked = nacha_check(text);
  EXPECT_TRUE(checked["ok"]) << checked["errors"];
  EXPECT_EQ(checked["hash"], "0099999899");
}

TEST_F(NachaFiles, FieldRulesAndHeaderPositions) {
  struct Case {
    const char* value;
    std::size_t width;
    const char* field;
  };
  // Accented letters lose their accent, while letters such as ø and Æ become one blank each. Width
  // counts characters, not bytes: "Zoë & Çelik/Ltd." exactly fills 16. Longer text is cut on the
  // right and shorter text padded there.
  const Case cases[] = {
      {"José Núñez", 22, "JOSE NUNEZ            "},
      {"O'Brien-Smith", 22, "O'BRIEN-SMITH         "},
      {"Søren Ærø", 22, "S REN  R              "},
      {"Bartholomew Featherstonehaugh", 22, "BARTHOLOMEW FEATHERSTO"},
      {"Zoë & Çelik/Ltd.", 16, "ZOE & CELIK/LTD."},
      {"a_b@c", 5, "A B C"},
      {"", 3, "   "},
  };
  for (const auto& c : cases) EXPECT_EQ(dd::nacha_text_field(c.value, c.width), c.field) << c.value;

  // Nine-digit origin: one leading blank; ten characters (lower case raised): as they are.
  for (const auto& [origin, field] : {std::pair<std::string, std::string>{"123456789", " 123456789"},
                                      {"1a23456789", "1A23456789"}}) {
    auto f = prepared({{"immediate_origin", origin}});
    const auto header = records(dd::write_nacha_file(f))[0];
    EXPECT_EQ(header.substr(13, 10), field) << origin;
    // The destination is a nine-digit routing number, so it has a leading blank whatever the
    // origin looks like.
    EXPECT_EQ(header.substr(3, 10), " 011000015");
  }
  // The clock stands at 2024-06-15 12:00 UTC; the batch carries the effective and descriptive dates.
  auto f = prepared();
  f.company_name = "A Very Long Company Name";
  f.entries.push_back(credit(120000, "José Núñez"));
  const auto recs = records(dd::write_nacha_file(f));
  EXPECT_EQ(recs[0].substr(23, 10), "2406151200");
  // Modifier A, since no file has been recorded that day, then record size 094 and blocking factor
  // 10, which match the record length and block size checked above.
  EXPECT_EQ(recs[0].substr(33, 6), "A09410");
  EXPECT_EQ(recs[1].substr(4, 16), "A VERY LONG COMP");
  EXPECT_EQ(recs[1].substr(63, 12), "260306260306");
  // The amount is 120000 cents in ten digits. The 0 after two blanks says that no addenda follow,
  // and the trace number closes the record.
  EXPECT_EQ(recs[2], "622021000021" + std::string("12345678         ") + "0000120000" +
                         "7              " + "JOSE NUNEZ            " + "  0" + "011000010000001");
}

TEST_F(NachaFiles, CreationTimeIsUtc) {
  // 20:30 on 2026-03-05 five hours behind UTC is 01:30 on 2026-03-06 in UTC.
  velquorn::clock::set_fixed(sys_days{year{2026} / March / 6} + hours{1} + minutes{30});
  const auto header = records(dd::write_nacha_file(prepared()))[0];
  EXPECT_EQ(header.substr(23, 10), "2603060130");
}

TEST_F(NachaFiles, ModifierCountsTheUtcDaysFiles) {
  struct Case {
    int today;
    int yesterday;
    char modifier;
  };
  // The number of files already made that day picks the character: 0 to 25 give A to Z, 26 to 35
  // give 0 to 9, and 36 starts again at A. Yesterday's three files do not count.
  const Case cases[] = {{0, 3, 'A'}, {1, 0, 'B'}, {26, 0, '0'}, {35, 0, '9'}, {36, 0, 'A'}};
  deposit_settings();
  auto s = dd::load_direct_deposit_settings(*db);
  ASSERT_TRUE(s);
  for (const auto& c : cases) {
    // Rows from the previous case would add to this one's count.
    exec("DELETE FROM direct_deposit_files");
    auto add = [&](int n, const char* day) {
      for (int i = 0; i < n; ++i)
        exec(fmt::format("INSERT INTO direct_deposit_files (kind, effective_date, entry_count, "
                         "total_amount, created_at) VALUES ('prenote', '2024-06-17', 0, 0, '{} "
                         "08:00:00')",
                         day));
    };
    add(c.today, "2024-06-15");
    add(c.yesterday, "2024-06-14");
    // The effective date lies in 2026 while the counted rows are from 2024: the day that matters
    // is the clock's, compared with `created_at`.
    auto f = dd::prepare_nacha_file(*db, *s, year{2026} / March / 6, "");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->file_id_modifier, c.modifier) << c.today;
  }
  exec("DELETE FROM direct_deposit_files");
}

TEST_F(NachaFiles, IncompleteSettingsAreRefusedWithEveryProblem) {
  // No settings have been saved. Loading still succeeds, and it is the preparation that refuses,
  // with all three problems in one message.
  auto s = dd::load_direct_deposit_settings(*db);
  ASSERT_TRUE(s);
  auto f = dd::prepare_nacha_file(*db, *s, year{2026} / March / 6, "");
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().to_string(),
            "Validation error: Direct deposit isn't set up yet: Enter your bank's 9-digit routing "
            "number (it fails the routing check digit). Enter the company identification your bank "
            "gave you (up to 10 characters, usually 1 and your EIN). Enter the immediate origin (up "
            "to 10 characters; usually the same as the company identification).");
}

TEST_F(NachaFiles, TraceNumbers) {
  auto f = prepared();
  // The first eight digits of the bank's routing number, 01100001, are followed by the sequence
  // number padded to seven digits. 1234567 fills all seven.
  EXPECT_EQ(dd::nacha_trace_number(f, 1), "011000010000001");
  EXPECT_EQ(dd::nacha_trace_number(f, 1234567), "011000011234567");
}

}  // namespace
}  // namespace velquorn::test
