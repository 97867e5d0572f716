// The EFW2 wage file through save_efw2_file: refusals that leave nothing behind, the fields at
// their positions, warnings, the totals as written, the independent checker, and the filings
// register (its hash against the file on disk, listing, marking).
#include <filesystem>

#include <fmt/format.h>

#include "common/ascii.h"
#include "common/sha256.h"
#include "services/security/credential_service.h"
#include "payroll/nacha_checker.h"
#include "payroll/w2_fixture.h"

namespace velquorn::test {
namespace {

// Runs the independent checker (efw2_check.py beside this file) over a file on disk.
json efw2_check(const std::string& file, const std::string& sha = "") {
  return run_file_checker("efw2_check.py", "'" + file + "'" + (sha.empty() ? "" : " --sha256 " + sha));
}

class Efw2Test : public W2Test {
 protected:
  void SetUp() override {
    W2Test::SetUp();
    exec("UPDATE company_settings SET company_name = 'Smith & Söhne', tax_id = '12-3456789', "
         "address_line1 = '1 Main St', city = 'Springfield', state = 'il', postal_code = "
         "'62701-1234' WHERE id = 1");
  }
  static json options(json more = json::object()) {
    json o = {{"user_id", "ABCD1234"},       {"employment_code", "R"},
              {"contact_name", "Pat Straße"}, {"contact_phone", "(555) 010-4477"},
              {"contact_email", "pat@example.test"}};
    for (auto& [k, v] : more.items()) o[k] = v;
    return o;
  }
  json save(const std::string& file, json more = json::object(), int year = 2026) {
    return ok("save_efw2_file", {{"year", year}, {"options", options(std::move(more))}, {"filePath", file}});
  }
  std::string refuse(const std::string& file, json more = json::object(), int year = 2026) {
    return refused("save_efw2_file", {{"year", year}, {"options", options(std::move(more))}, {"filePath", file}});
  }
  // The record of the file whose two-letter id is `id`, the n-th of them (from 0).
  static std::string record(const std::string& file_text, std::string_view id, int n = 0) {
    for (std::size_t at = 0; at + 514 <= file_text.size(); at += 514)
      if (file_text.compare(at, 2, id) == 0 && n-- == 0) return file_text.substr(at, 512);
    return {};
  }
  // Positions from 1, both ends included.
  static std::string at(const std::string& rec, std::size_t from, std::size_t to) {
    return rec.size() >= to ? rec.substr(from - 1, to - from + 1) : std::string();
  }
  std::string text_of_filing(const json& id) {
    return text(fmt::format("SELECT file_sha256 FROM filings WHERE id = {}", id.get<std::int64_t>())).value_or("");
  }
  void no_file_and_no_row(const std::string& file) {
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(count("filings"), 0);
    EXPECT_TRUE(std::filesystem::is_empty(files.path()));
  }
};

TEST_F(Efw2Test, RefusalsLeaveNoFileAndNoRow) {
  const auto check = paid("2026-04-01", employee({{"ssn", "123-45-6789"}}), {{"gross_pay", 100}});
  const std::string file = path("EFW2_2026.txt");
  struct Case {
    int year;
    json more;
    const char* sql;
    const char* says;
  };
  const std::vector<Case> cases = {
      {2025, {}, nullptr, "for tax year 2026 only"},
      {2027, {}, nullptr, "Requested year: 2027."},
      {2026, {{"user_id", "abcd123"}}, nullptr, "The BSO User ID must be exactly 8 characters"},
      {2026, {{"user_id", "abcd12345"}}, nullptr, "The BSO User ID must be exactly 8 characters"},
      {2026, {{"employment_code", "X"}}, nullptr, "Employment code must be R (Form 941)"},
      {2026, {}, "UPDATE company_settings SET tax_id = '12-345678'", "A 9-digit EIN is required"},
      {2026, {}, "UPDATE company_settings SET tax_id = NULL", "A 9-digit EIN is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    if (c.sql) exec(c.sql);
    EXPECT_NE(refuse(file, c.more, c.year).find(c.says), std::string::npos);
    no_file_and_no_row(file);
  }
  exec("UPDATE company_settings SET tax_id = '12-3456789'");
  ok("void_pay_run", {{"id", integer(fmt::format("SELECT pay_run_id FROM payroll_items WHERE id = {}", check))}});
  EXPECT_NE(refuse(file, {}, 2026).find("No W-2 wage data for 2026."), std::string::npos);
  no_file_and_no_row(file);
  // A missing required option is the argument reader's refusal.
  json partial = options();
  partial.erase("contact_email");
  EXPECT_NE(refused("save_efw2_file", {{"year", 2026}, {"options", partial}, {"filePath", file}})
                .find("contact_email"),
            std::string::npos);
  no_file_and_no_row(file);
}

TEST_F(Efw2Test, ThreeEmployeesOneWithTipsMakeNineRecords) {
  const auto zoe = employee({{"first_name", "Zoë"}, {"last_name", "Adams"}, {"ssn", "123-45-6789"},
                             {"address_line1", "5 Elm Rd"}, {"city", "Peoria"}, {"state", "IL"},
                             {"postal_code", "61602-0001"}});
  exec(fmt::format("UPDATE employees SET retirement_plan_type = '401k' WHERE id = {}", zoe));
  const auto bo = employee({{"first_name", "Bo"}, {"last_name", "Baker"}});
  const auto cy = employee({{"first_name", "Cy"}, {"last_name", "Cole"}, {"ssn", "234567890"}});
  pay_run("2026-04-01",
          {{.employee_id = zoe,
            .figures = {{"gross_pay", 54'500}, {"retirement_employee", 2'500}, {"federal_tax", 6'000.125},
                        {"ss_taxable_wages", 52'000}, {"social_security", 3'224}, {"medicare_taxable_wages", 52'000},
                        {"medicare", 754}}},
           {.employee_id = bo, .figures = {{"gross_pay", 1'000}, {"ss_taxable_wages", 1'000}}},
           {.employee_id = cy,
            .figures = {{"gross_pay", 2'000}, {"tips", 100}, {"cash_tips", 50.5}, {"ss_taxable_wages", 2'000}}}});

  const std::string file = path("EFW2_2026.txt");
  std::ofstream(file) << "an older file";
  const json reply = save(file, {{"user_id", " abcd1234 "}, {"employment_code", "f"}});
  const std::string text = read_file(file);
  ASSERT_EQ(text.size(), 9u * 514u);
  for (std::size_t at_ = 512; at_ < text.size(); at_ += 514) EXPECT_EQ(text.substr(at_, 2), "\r\n");
  std::string order;
  for (std::size_t a = 0; a < text.size(); a += 514) order += text.substr(a, 2) + " ";
  EXPECT_EQ(order, "RA RE RW RW RW RO RT RU RF ");

  const std::string ra = record(text, "RA"), re = record(text, "RE");
  EXPECT_EQ(at(ra, 3, 11), "123456789");
  EXPECT_EQ(at(ra, 12, 19), "ABCD1234");
  EXPECT_EQ(at(ra, 29, 29), "0");
  EXPECT_EQ(at(ra, 36, 37), "99");
  // Upper-cased in full, then anything outside printable ASCII is a space: ö becomes Ö, then a
  // space; ß becomes SS.
  EXPECT_EQ(at(ra, 38, 50), "SMITH & S HNE");
  EXPECT_EQ(at(ra, 161, 167), "IL62701");
  EXPECT_EQ(at(ra, 396, 405), "PAT STRASS");
  EXPECT_EQ(at(ra, 423, 437), "5550104477     ");
  EXPECT_EQ(at(ra, 446, 461), "pat@example.test");
  EXPECT_EQ(at(ra, 500, 500), "L");
  EXPECT_EQ(at(re, 3, 6), "2026");
  EXPECT_EQ(at(re, 8, 16), "123456789");
  EXPECT_EQ(at(re, 219, 219), "F");
  EXPECT_EQ(at(re, 174, 174), "N");

  // Report order is by last name: Adams, Baker, Cole.
  const std::string adams = record(text, "RW", 0), baker = record(text, "RW", 1), cole = record(text, "RW", 2);
  EXPECT_EQ(at(adams, 3, 11), "123456789");
  EXPECT_EQ(at(adams, 12, 26), "ZO             ");
  EXPECT_EQ(at(adams, 42, 47), "ADAMS ");
  EXPECT_EQ(at(adams, 134, 138), "61602");
  EXPECT_EQ(at(adams, 188, 198), "00005200000");
  EXPECT_EQ(at(adams, 199, 209), "00000600013");
  EXPECT_EQ(at(adams, 287, 297), "00000250000");
  EXPECT_EQ(at(adams, 488, 488), "1");
  EXPECT_EQ(at(baker, 3, 11), "000000000");
  EXPECT_EQ(at(baker, 488, 488), "0");
  const std::string ro = record(text, "RO"), rt = record(text, "RT"), ru = record(text, "RU");
  EXPECT_EQ(at(cole, 254, 264), "00000015050");  // box 7: the tips
  EXPECT_EQ(at(ro, 232, 242), "00000015050");
  EXPECT_EQ(at(rt, 3, 9), "0000003");
  EXPECT_EQ(at(rt, 145, 159), "000000000250000");
  EXPECT_EQ(at(ru, 3, 9), "0000001");
  EXPECT_EQ(at(ru, 310, 324), "000000000015050");
  EXPECT_EQ(at(record(text, "RF"), 8, 16), "000000003");

  EXPECT_EQ(reply["employee_count"], 3);
  EXPECT_EQ(reply["record_count"], 3);
  EXPECT_DOUBLE_EQ(reply["total_wages"].get<double>(), 52'000 + 1'000 + 2'000);
  ASSERT_EQ(reply["warnings"].size(), 1u);
  EXPECT_EQ(reply["warnings"][0].get<std::string>().rfind("Bo Baker: missing/invalid SSN", 0), 0u);
  // The recorded hash is the file's, as the reply says and an outside hasher finds.
  const std::string sha = sha256::hex_digest(text);
  EXPECT_EQ(reply["file_sha256"], sha);
  EXPECT_EQ(text_of_filing(reply["filing_id"]), sha);
  const json checked = efw2_check(file, sha);
  EXPECT_TRUE(checked["ok"].get<bool>()) << checked.dump();

  // Again for the same year: a second file and a second row; the register lists the newest first.
  const json again = save(file);
  EXPECT_NE(again["filing_id"], reply["filing_id"]);
  const json listed = ok("get_filings", {{"formType", nullptr}});
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["id"], again["filing_id"]);
  EXPECT_EQ(listed[0]["form_type"], "efw2");
  EXPECT_EQ(listed[0]["status"], "generated");
  EXPECT_EQ(listed[0]["file_name"], file);
  EXPECT_EQ(listed[0]["record_count"], 3);
  EXPECT_FALSE(listed[0].contains("file_sha256"));
}

TEST_F(Efw2Test, PlanTypesOvertimeAndNegativeAmounts) {
  const auto simple = employee({{"first_name", "Sam"}, {"last_name", "Able"}, {"ssn", "111-22-3333"}});
  exec(fmt::format("UPDATE employees SET retirement_plan_type = 'SIMPLE_IRA' WHERE id = {}", simple));
  const auto none = employee({{"first_name", "Nia"}, {"last_name", "Best"}, {"ssn", "222-33-4444"}});
  // A refund of withholding larger than what was withheld leaves box 2 negative.
  const auto refund = employee({{"first_name", "Rae"}, {"last_name", "Cruz"}, {"ssn", "333-44-5555"}});
  pay_run("2026-04-01",
          {{.employee_id = simple, .figures = {{"gross_pay", 3'000}, {"retirement_employee", 300}, {"overtime_pay", 40}}},
           {.employee_id = none, .figures = {{"gross_pay", 2'900}, {"retirement_employee", 200}, {"hsa_contribution", 50}}},
           {.employee_id = refund, .figures = {{"gross_pay", 500}, {"federal_tax", -75}}}});
  // A second paycheck of the same day, on a run of its own: 3,000 of wages in all.
  paid("2026-04-01", none, {{"gross_pay", 100}, {"federal_tax", 100}});

  const std::string file = path("plans.txt");
  const json reply = save(file);
  const std::string text = read_file(file);
  const std::string able = record(text, "RW", 0), best = record(text, "RW", 1), cruz = record(text, "RW", 2);
  // SIMPLE_IRA matches after lower-casing: the deferral goes to RO and RU, and 488 says so.
  EXPECT_EQ(at(able, 287, 319), std::string(33, '0'));
  EXPECT_EQ(at(able, 488, 488), "1");
  EXPECT_EQ(at(record(text, "RO"), 45, 55), "00000030000");
  EXPECT_EQ(at(record(text, "RU"), 55, 69), "000000000030000");
  // "none" with deferrals: not reported; the HSA is.
  EXPECT_EQ(at(best, 287, 319), std::string(33, '0'));
  EXPECT_EQ(at(best, 364, 374), "00000005000");
  EXPECT_EQ(at(best, 488, 488), "0");
  // The negative box 2 is written as zeros and counts 0 in RT: RT is what the RWs say.
  EXPECT_EQ(at(cruz, 199, 209), std::string(11, '0'));
  EXPECT_EQ(at(record(text, "RT"), 25, 39), "000000000010000");
  const std::vector<std::string> warnings = reply["warnings"].get<std::vector<std::string>>();
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0].rfind("Sam Able: has overtime pay", 0), 0u);
  EXPECT_EQ(warnings[1].rfind("Nia Best: retirement plan type 'none'", 0), 0u);
  EXPECT_EQ(warnings[2].rfind("Rae Cruz: negative box 2 written as zeros", 0), 0u);
  const json checked = efw2_check(file, reply["file_sha256"]);
  EXPECT_TRUE(checked["ok"].get<bool>()) << checked.dump();
}

// The paper W-2 and the file must say the same about the retirement plan: an employee in a plan
// who deferred nothing this year is still in it, and one outside any plan is not, whatever was
// withheld.
TEST_F(Efw2Test, PlanIndicatorIsTheW2sBoxThirteen) {
  struct Case {
    const char* last_name;
    const char* plan_type;  // null: the column left NULL
    double deferrals;
    const char* indicator;
  };
  const std::vector<Case> cases = {
      {"Aaron", "401k", 0, "1"},        {"Baird", "401k", 250, "1"},
      {"Cobb", "403b", 0, "1"},         {"Dunn", "simple_ira", 0, "1"},
      {"Ellis", "none", 0, "0"},        {"Frost", "none", 120, "0"},
      {"Gray", nullptr, 0, "0"},        {"Hale", "pension", 0, "1"},
  };
  std::vector<Check> pay_day;
  for (const auto& c : cases) {
    const auto id = employee({{"first_name", "Pat"}, {"last_name", c.last_name},
                              {"ssn", fmt::format("123-45-67{:02}", pay_day.size())}});
    exec(c.plan_type ? fmt::format("UPDATE employees SET retirement_plan_type = '{}' WHERE id = {}", c.plan_type, id)
                     : fmt::format("UPDATE employees SET retirement_plan_type = NULL WHERE id = {}", id));
    pay_day.push_back({.employee_id = id, .figures = {{"gross_pay", 2'000}, {"retirement_employee", c.deferrals}}});
  }
  pay_run("2026-06-01", pay_day);
  const json w2 = report(2026);
  const std::string file = path("plans.txt");
  const json reply = save(file);
  const std::string text = read_file(file);
  ASSERT_EQ(w2["employees"].size(), cases.size());
  // Both list the employees by last name, which the table is in.
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.last_name);
    const json& paper = w2["employees"][n];
    ASSERT_EQ(paper["employee_last_name"], c.last_name);
    const std::string rw = record(text, "RW", static_cast<int>(n));
    EXPECT_EQ(at(rw, 42, 42 + std::string(c.last_name).size() - 1), ascii::to_upper(c.last_name));
    EXPECT_EQ(at(rw, 488, 488), c.indicator);
    EXPECT_EQ(at(rw, 488, 488), paper["box13_retirement_plan"].get<bool>() ? "1" : "0");
  }
  const json checked = efw2_check(file, reply["file_sha256"]);
  EXPECT_TRUE(checked["ok"].get<bool>()) << checked.dump();
}

TEST_F(Efw2Test, EncryptedNumbersNeedThePassword) {
  paid("2026-04-01", employee({{"ssn", "123-45-6789"}}), {{"gross_pay", 100}});
  enable_encryption();
  lock_session();
  const std::string file = path("locked.txt");
  EXPECT_NE(refuse(file).find("Unlock encryption first"), std::string::npos);
  no_file_and_no_row(file);
  credential_service::set_session_password(*session_key, "correct horse");  // unlocked again
  save(file);
  EXPECT_EQ(at(record(read_file(file), "RW"), 3, 11), "123456789");
}

TEST_F(Efw2Test, AFileAndItsRowStandOrFallTogether) {
  paid("2026-04-01", employee({{"ssn", "123-45-6789"}}), {{"gross_pay", 100}});
  const std::string nowhere = path("missing/EFW2.txt");
  EXPECT_EQ(refuse(nowhere).rfind("Validation error: Failed to write file: ", 0), 0u);
  EXPECT_EQ(count("filings"), 0);
  // The row cannot be stored: the file written beside the path is gone, the path untouched.
  exec("CREATE TRIGGER refuse_filings BEFORE INSERT ON filings BEGIN SELECT RAISE(ABORT, 'no room'); END");
  const std::string file = path("EFW2.txt");
  EXPECT_NE(refuse(file).find("The change does not fit the records already kept"), std::string::npos);
  no_file_and_no_row(file);
}

TEST_F(Efw2Test, FilingsRegisterListsAndMarks) {
  EXPECT_EQ(ok("get_filings", json::object()), json::array());
  exec("INSERT INTO filings (form_type, tax_year, channel, generated_at) VALUES "
       "('efw2', 2026, 'electronic', '2027-01-10 09:00:00'), "
       "('efw2', 2026, 'electronic', '2027-01-10 09:00:00'), "
       "('other', 2025, 'paper', '2026-01-10 09:00:00')");
  const json all = ok("get_filings", {{"formType", nullptr}});
  ASSERT_EQ(all.size(), 3u);
  // Equal times: the higher id first.
  EXPECT_EQ(all[0]["id"], 2);
  EXPECT_EQ(all[1]["id"], 1);
  EXPECT_TRUE(all[0]["record_count"].is_null());
  EXPECT_TRUE(all[0]["total_wages"].is_null());
  EXPECT_EQ(ok("get_filings", {{"formType", "efw2"}}).size(), 2u);
  EXPECT_EQ(ok("get_filings", {{"formType", "w3"}}), json::array());

  EXPECT_TRUE(ok("mark_filing_submitted", {{"filingId", 1}}).is_null());
  exec("UPDATE filings SET marked_submitted_at = '2027-01-11 10:00:00' WHERE id = 1");
  ok("mark_filing_submitted", {{"filingId", 1}});  // again: the first time stays
  ok("mark_filing_submitted", {{"filingId", 999}});
  const json marked = ok("get_filings", {{"formType", "efw2"}});
  EXPECT_EQ(marked[1]["status"], "marked_submitted");
  EXPECT_EQ(marked[1]["marked_submitted_at"], "2027-01-11 10:00:00");
  EXPECT_EQ(marked[0]["status"], "generated");
  EXPECT_EQ(count("filings"), 3);
}

}  // namespace
}  // namespace velquorn::test
