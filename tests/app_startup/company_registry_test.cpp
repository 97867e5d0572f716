/*
 * Pins down how the company registry is kept on disk and how company files are recognised. The
 * registry tests write companies.json in a temporary folder, either through the save call or as
 * raw bytes, then compare the bytes or the loaded registry with what is expected. The id tests
 * check the form of generated and given UUIDs. The last tests build small database files with
 * plain SQL and ask for the company name or the accountant's copy marker, which must also cope
 * with missing files and files that are no database.
 */
#include <gtest/gtest.h>

#include <set>

#include "app_startup/startup_test_support.h"
#include "services/company/company_registry_service.h"
#include "support/company_fixture.h"

using namespace velquorn;
using namespace velquorn::company_registry_service;
using velquorn::test::RawDb;
using velquorn::test::read_bytes;
using velquorn::test::TempDir;
using velquorn::test::write_bytes;

namespace {

// Both ids are in canonical form, and kId1 also serves as the accepted sample in the id table
// further down. The expected file texts spell these ids out again, so changing one here means
// changing it there too.
const char* kId1 = "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b";
const char* kId2 = "6f1c2d3e-4a5b-4c6d-8e7f-0a1b2c3d4e5f";

// Field-by-field equality in which the order of companies counts: the same entries in another
// order are different. The sizes are compared before the loop, so indexing b by a's positions
// stays in range.
bool same(const CompanyRegistry& a, const CompanyRegistry& b) {
  if (a.active_id != b.active_id || a.companies.size() != b.companies.size()) return false;
  for (std::size_t i = 0; i < a.companies.size(); ++i) {
    const auto& x = a.companies[i];
    const auto& y = b.companies[i];
    if (x.id != y.id || x.name != y.name || x.created_at != y.created_at) return false;
  }
  return true;
}

}  // namespace

TEST(CompanyRegistryFile, IsWrittenByteForByte) {
  TempDir dir;
  CompanyRegistry reg{kId1,
                      {{kId1, "Caf\xC3\xA9 \"North\" \\ Ltd\x01\t", "2024-05-01T09:30:00"},
                       {kId2, "Second / Co", "2024-06-02T17:05:59"}}};
  ASSERT_TRUE(save_company_registry(reg, dir.path()));
  // The layout is part of the check: two-space indents, members in the order id, name, created_at,
  // and no newline after the closing brace.
  const std::string expected =
      "{\n"
      "  \"active_id\": \"1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b\",\n"
      "  \"companies\": [\n"
      "    {\n"
      "      \"id\": \"1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b\",\n"
      "      \"name\": \"Caf\xC3\xA9 \\\"North\\\" \\\\ Ltd\\u0001\\t\",\n"
      "      \"created_at\": \"2024-05-01T09:30:00\"\n"
      "    },\n"
      "    {\n"
      "      \"id\": \"6f1c2d3e-4a5b-4c6d-8e7f-0a1b2c3d4e5f\",\n"
      "      \"name\": \"Second / Co\",\n"
      "      \"created_at\": \"2024-06-02T17:05:59\"\n"
      "    }\n"
      "  ]\n"
      "}";
  EXPECT_EQ(read_bytes(dir / "companies.json"), expected);

  // Reading the file back shows that the escapes are undone as well, since the name must return
  // with its original bytes.
  auto back = load_company_registry(dir.path());
  ASSERT_TRUE(back);
  EXPECT_TRUE(same(*back, reg));
}

TEST(CompanyRegistryFile, EmptyListIsWrittenOnTheKeysLine) {
  TempDir dir;
  ASSERT_TRUE(save_company_registry(CompanyRegistry{kId1, {}}, dir.path()));
  EXPECT_EQ(read_bytes(dir / "companies.json"),
            "{\n  \"active_id\": \"1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b\",\n  \"companies\": []\n}");
}

TEST(CompanyRegistryFile, SaveReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  // The old content is far longer than the new document. If a save wrote over the start without
  // dropping the rest, leftover x bytes would follow the closing brace and the load below would
  // fail.
  write_bytes(dir / "companies.json", std::string(5000, 'x'));
  ASSERT_TRUE(save_company_registry(CompanyRegistry{kId2, {{kId2, "B", "2024-01-01T00:00:00"}}},
                                    dir.path()));
  auto back = load_company_registry(dir.path());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->active_id, kId2);
  // Listing the folder catches a helper file of whatever name that a save might leave beside
  // companies.json.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"companies.json"});
}

TEST(CompanyRegistryFile, SaveIntoAMissingFolderFailsWithTheSystemsText) {
  TempDir dir;
  // The save does not create the folder it is given; the caller must have made it.
  auto r = save_company_registry(CompanyRegistry{kId1, {}}, dir / "missing");
  ASSERT_FALSE(r);
  // Plain text, no kind prefix.
  EXPECT_EQ(r.error().to_string(), "The file or folder does not exist");
}

TEST(CompanyRegistryFile, ReadsWhatTheFormatAllowsAndNothingElse) {
  const std::string entry =
      R"({"id": "a", "name": "N", "created_at": "2024-01-01T00:00:00"})";
  // An empty expected value means that the load must give no registry at all. One bad entry
  // rejects the whole file rather than being skipped.
  struct Case {
    const char* what;
    std::string text;
    std::optional<CompanyRegistry> expected;
  };
  // Shared by the cases that differ only in layout or in extra members, which must all load to
  // this same value.
  const CompanyRegistry one{"a", {{"a", "N", "2024-01-01T00:00:00"}}};
  const std::vector<Case> cases = {
      {"members in another order, surrounding white space",
       " \n\t{\"companies\": [" + entry + "], \"active_id\": \"a\"}\r\n ", one},
      {"unknown members at both levels are ignored",
       R"({"x": {"y": [1, null]}, "active_id": "a", "companies": [{"created_at": "2024-01-01T00:00:00", "extra": 5, "name": "N", "id": "a"}]})",
       one},
      {"an empty company list", R"({"active_id": "z", "companies": []})", CompanyRegistry{"z", {}}},
      {"an active id that names no listed company",
       R"({"active_id": "zz", "companies": [)" + entry + "]}",
       CompanyRegistry{"zz", one.companies}},
      {"non-ASCII text", "{\"active_id\": \"a\", \"companies\": [{\"id\": \"a\", \"name\": "
                         "\"\xE6\x97\xA5\\u00e9\", \"created_at\": \"t\"}]}",
       CompanyRegistry{"a", {{"a", "\xE6\x97\xA5\xC3\xA9", "t"}}}},
      {"empty file", "", std::nullopt},
      {"white space only", " \n\t ", std::nullopt},
      {"empty object", "{}", std::nullopt},
      {"no companies member", R"({"active_id": "a"})", std::nullopt},
      {"no active id", R"({"companies": []})", std::nullopt},
      {"active id null", R"({"active_id": null, "companies": []})", std::nullopt},
      {"active id a number", R"({"active_id": 7, "companies": []})", std::nullopt},
      {"companies not an array", R"({"active_id": "a", "companies": {}})", std::nullopt},
      {"companies null", R"({"active_id": "a", "companies": null})", std::nullopt},
      {"an entry that is not an object", R"({"active_id": "a", "companies": ["a"]})",
       std::nullopt},
      {"one entry lacks created_at",
       R"({"active_id": "a", "companies": [)" + entry + R"(, {"id": "b", "name": "M"}]})",
       std::nullopt},
      {"an entry field null",
       R"({"active_id": "a", "companies": [{"id": "a", "name": null, "created_at": "t"}]})",
       std::nullopt},
      {"a repeated registry member",
       R"({"active_id": "a", "companies": [], "active_id": "b"})", std::nullopt},
      {"a repeated entry member",
       R"({"active_id": "a", "companies": [{"id": "a", "id": "b", "name": "N", "created_at": "t"}]})",
       std::nullopt},
      {"a byte-order mark", "\xEF\xBB\xBF{\"active_id\": \"a\", \"companies\": []}", std::nullopt},
      {"text after the document", R"({"active_id": "a", "companies": []} x)", std::nullopt},
      {"two documents", R"({"active_id": "a", "companies": []}{})", std::nullopt},
      {"invalid UTF-8 in a string", "{\"active_id\": \"a\xFF\", \"companies\": []}",
       std::nullopt},
      {"a top-level array", "[]", std::nullopt},
      {"cut off part-way", R"({"active_id": "a", "compan)", std::nullopt},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_bytes(dir / "companies.json", c.text);
    auto got = load_company_registry(dir.path());
    // Stops the test on a mismatch, so expected is dereferenced below only when it holds a value.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
    if (got) {
      EXPECT_TRUE(same(*got, *c.expected)) << c.what;
    }
  }
}

TEST(CompanyRegistryFile, MissingFileOrAFolderOfThatNameIsNoRegistry) {
  TempDir dir;
  EXPECT_FALSE(load_company_registry(dir.path()));
  // The two loaders differ in how they report absence: load gives an empty result, while require
  // gives an error with a sentence to show.
  auto missing = require_company_registry(dir.path());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "Company registry not found.");
  // The path now exists but cannot be read as a file, so a check for existence alone would not be
  // enough.
  std::filesystem::create_directory(dir / "companies.json");
  EXPECT_FALSE(load_company_registry(dir.path()));
}

// Loading keeps only the known fields, so a load followed by a save drops "note" and "x" from the
// file for good.
TEST(CompanyRegistryFile, UnknownMembersDisappearAtTheNextSave) {
  TempDir dir;
  write_bytes(dir / "companies.json",
              R"({"active_id": "a", "note": 1, "companies": [{"id": "a", "name": "N", "created_at": "t", "x": 2}]})");
  auto reg = require_company_registry(dir.path());
  ASSERT_TRUE(reg);
  ASSERT_TRUE(save_company_registry(*reg, dir.path()));
  EXPECT_EQ(read_bytes(dir / "companies.json"),
            "{\n  \"active_id\": \"a\",\n  \"companies\": [\n    {\n      \"id\": \"a\",\n"
            "      \"name\": \"N\",\n      \"created_at\": \"t\"\n    }\n  ]\n}");
}

TEST(CompanyIds, NewIdsAreRandomVersion4InCanonicalForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    auto id = new_uuid_v4();
    ASSERT_TRUE(id);
    EXPECT_TRUE(is_canonical_uuid(*id)) << *id;
    // Counting from 0 with the hyphens included, position 14 starts the third group and holds the
    // version digit. Position 19 starts the fourth group, whose top two bits are fixed at 10,
    // which leaves only 8, 9, a or b.
    EXPECT_EQ((*id)[14], '4') << *id;
    EXPECT_NE(std::string("89ab").find((*id)[19]), std::string::npos) << *id;
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(CompanyIds, OnlyLowerCaseHyphenatedUuidsAreCanonical) {
  struct Case {
    std::string text;
    bool canonical;
  };
  // Only the form is judged: the all-zero id passes although it carries no version digit 4. Upper
  // case, missing hyphens, braces, one character too few or too many, an underscore for a hyphen
  // and the non-hex letter g each fail.
  for (const Case& c : std::vector<Case>{
           {kId1, true},
           {"00000000-0000-0000-0000-000000000000", true},
           {"1B4E28BA-2FA1-4D3B-A3F5-EF19B5A7633B", false},
           {"1b4e28ba2fa14d3ba3f5ef19b5a7633b", false},
           {"{1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b}", false},
           {"1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633", false},
           {"1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633bb", false},
           {"1b4e28ba-2fa1-4d3b-a3f5_ef19b5a7633b", false},
           {"1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633g", false},
           {"../../../../../../../../../etc/passwd", false},
           {"", false},
       })
    EXPECT_EQ(is_canonical_uuid(c.text), c.canonical) << c.text;
}

TEST(CompanyNameFromFile, GivesTheStoredNameOnlyWhenItIsNotBlank) {
  struct Case {
    const char* what;
    std::optional<std::string> stored;  // none: NULL in the row
    std::optional<std::string> expected;
  };
  // Blankness is judged with Unicode white space included: the bytes C2 A0 and E3 80 80 are U+00A0
  // and U+3000. A name that is not blank comes back with its outer spaces intact.
  const std::vector<Case> cases = {
      {"a name, kept untrimmed", std::string("  Acme Books "), std::string("  Acme Books ")},
      {"empty", std::string(""), std::nullopt},
      {"spaces and tabs", std::string(" \t\n "), std::nullopt},
      {"Unicode white space only", std::string("\xC2\xA0\xE3\x80\x80"), std::nullopt},
      {"NULL", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    TempDir dir;
    {
      // The inner block ends the connection's lifetime before the name is read from the file.
      RawDb db(dir / "accounting.db");
      db.exec("CREATE TABLE company_settings (id INTEGER PRIMARY KEY, company_name TEXT)");
      // NULL needs its own statement, because an empty optional has no string to bind.
      if (c.stored)
        db.exec_with("INSERT INTO company_settings VALUES (1, ?1)", *c.stored);
      else
        db.exec("INSERT INTO company_settings VALUES (1, NULL)");
    }
    EXPECT_EQ(read_company_name_from_file(dir / "accounting.db"), c.expected) << c.what;
  }
}

TEST(CompanyNameFromFile, GivesNoneForFilesWithoutAName) {
  TempDir dir;
  // Missing: none, and no empty file is left behind.
  EXPECT_FALSE(read_company_name_from_file(dir / "missing.db"));
  // SQLite creates a missing file when opened with its default flags, so this guards against a
  // read that leaves an empty database behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
  write_bytes(dir / "text.db", "this is not a database at all, just some words");
  EXPECT_FALSE(read_company_name_from_file(dir / "text.db"));
  {
    RawDb db(dir / "norow.db");
    // The table has a name, but under id 2; only the row with id 1 counts.
    db.exec("CREATE TABLE company_settings (id INTEGER PRIMARY KEY, company_name TEXT);"
            "INSERT INTO company_settings VALUES (2, 'Other row')");
  }
  EXPECT_FALSE(read_company_name_from_file(dir / "norow.db"));
  {
    RawDb db(dir / "notable.db");
    db.exec("CREATE TABLE t (x)");
  }
  EXPECT_FALSE(read_company_name_from_file(dir / "notable.db"));
  // The variable is not used again, but it must stay in scope so that the company still exists
  // while its file is read.
  auto company = test::fresh_company(dir.path(), "company.db");
  EXPECT_EQ(read_company_name_from_file(dir / "company.db"), "My Company");  // open alongside
}

TEST(AccountantCopyMarker, IsRowOneOfAccountantCopy) {
  TempDir dir;
  EXPECT_FALSE(is_accountant_copy_file(dir / "missing.db"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
  write_bytes(dir / "text.db", "not a database, not at all, not even close to one");
  EXPECT_FALSE(is_accountant_copy_file(dir / "text.db"));
  {
    // The three blocks reopen the same file and build on each other: first an empty table, then a
    // row with id 2, then one with id 1. Only the last step turns the answer to true, so neither
    // the table nor some other row is enough.
    RawDb db(dir / "a.db");
    db.exec("CREATE TABLE accountant_copy (id INTEGER PRIMARY KEY, company_name TEXT)");
  }
  EXPECT_FALSE(is_accountant_copy_file(dir / "a.db"));
  {
    RawDb db(dir / "a.db");
    db.exec("INSERT INTO accountant_copy VALUES (2, 'X')");
  }
  EXPECT_FALSE(is_accountant_copy_file(dir / "a.db"));
  {
    RawDb db(dir / "a.db");
    db.exec("INSERT INTO accountant_copy VALUES (1, 'X')");
  }
  EXPECT_TRUE(is_accountant_copy_file(dir / "a.db"));
}
