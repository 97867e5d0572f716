// A print run's commit-or-remove rule: whichever step fails (the numbering, the drawing, the
// file, COMMIT itself), nothing is left numbered or marked and no new file is left at the path;
// an earlier file there keeps its bytes.
#include <fstream>

#include "checks/checks_fixture.h"
#include "db/database.h"
#include "services/documents/print_run_service.h"

namespace velquorn::test {
namespace {

namespace prs = print_run_service;

// COMMIT fails when a row of `blocked` names no row of `anchors`: the key is checked only then.
constexpr std::string_view kCommitBlocker =
    "CREATE TABLE anchors (id INTEGER PRIMARY KEY);"
    "CREATE TABLE blocked (anchor_id INTEGER REFERENCES anchors(id) DEFERRABLE INITIALLY DEFERRED);";

class PrintRun : public ChecksTest {
 protected:
  void SetUp() override {
    ChecksTest::SetUp();
    exec("CREATE TABLE marks (check_number TEXT)");
    exec(kCommitBlocker);
  }

  void write_file(const std::string& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }

  // A run whose numbering writes one mark (and, when asked, a row COMMIT refuses), whose drawing
  // answers `document` or fails.
  Status run_once(const std::string& file, bool draw_fails, bool commit_fails) {
    return prs::run(*db, file, {.failure_prefix = "Failed to save PDF: "},
                    {.number =
                         [&]() -> Status {
                           exec("INSERT INTO marks VALUES ('1001')");
                           if (commit_fails) exec("INSERT INTO blocked VALUES (7)");
                           return {};
                         },
                     .draw = [&]() -> Result<std::string> {
                       if (draw_fails) return fail(AppError::other("cannot draw"));
                       return std::string("%PDF new");
                     }});
  }
};

TEST_F(PrintRun, AFailureAtAnyStepLeavesNoMarkAndTheEarlierFile) {
  struct Case {
    const char* what;
    bool draw_fails = false;
    bool commit_fails = false;
    std::string_view says;
  };
  const Case cases[] = {
      {"the drawing", true, false, "cannot draw"},
      {"COMMIT", false, true, "Validation error: "},
  };
  const auto out = dir.path() / "out";
  std::filesystem::create_directory(out);
  const auto file = (out / "checks.pdf").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(file, "earlier");
    const auto r = run_once(file, c.draw_fails, c.commit_fails);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().to_string().starts_with(c.says)) << r.error().to_string();
    EXPECT_EQ(count("marks"), 0);
    EXPECT_EQ(count("blocked"), 0);
    // The earlier file, and nothing written beside it left behind.
    EXPECT_EQ(read_file(file), "earlier");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 1);
  }
  // A file that cannot be written: refused before anything is placed.
  const auto r = run_once(path("no-such-folder/checks.pdf"), false, false);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("Failed to save PDF: ")) << r.error().message;
  EXPECT_EQ(count("marks"), 0);
}

TEST_F(PrintRun, ASuccessfulRunKeepsItsMarksAndPlacesTheDocument) {
  const auto file = path("checks.pdf");
  write_file(file, "earlier");
  ASSERT_TRUE(run_once(file, false, false));
  EXPECT_EQ(count("marks"), 1);
  EXPECT_EQ(read_file(file), "%PDF new");
}

TEST_F(PrintRun, InsideTheCallersTransactionAFailureUndoesOnlyTheRun) {
  auto c = db->lock();
  auto outer = db::Transaction::begin(c);
  ASSERT_TRUE(outer);
  exec("INSERT INTO marks VALUES ('kept')");
  EXPECT_FALSE(run_once(path("inner.pdf"), true, false));
  EXPECT_EQ(count("marks"), 1);
  ASSERT_TRUE(run_once(path("inner.pdf"), false, false));
  ASSERT_TRUE(outer->commit());
  EXPECT_EQ(count("marks"), 2);
  EXPECT_EQ(read_file(path("inner.pdf")), "%PDF new");
}

// Vendor checks whose COMMIT fails: the document that was already in place is taken back and the
// payments stay unprinted.
TEST_F(PrintRun, VendorChecksWhoseCommitFailsLeaveNoFileAndNoMark) {
  const auto bank = bank_account("Operating");
  const auto harbor = vendor("Harbor Supply");
  const auto paid = pay_bills({{{"bill_id", bill(harbor, {{"6400", 120}})}, {"amount", 120}}}, "2026-03-07",
                              {{"bank_account_id", bank}, {"first_check_number", "1001"}});
  const auto id = paid[0]["id"].get<std::int64_t>();
  exec("CREATE TRIGGER block_marks AFTER UPDATE OF printed_at ON vendor_payments "
       "BEGIN INSERT INTO blocked VALUES (7); END");
  const auto file = path("vendor-checks.pdf");
  EXPECT_FALSE(prs::print_vendor_checks(*db, {id}, file));
  EXPECT_FALSE(exists(file));
  EXPECT_FALSE(text("SELECT printed_at FROM vendor_payments WHERE id = ?1", id).has_value());

  exec("DROP TRIGGER block_marks");
  ASSERT_TRUE(prs::print_vendor_checks(*db, {id}, file));
  EXPECT_TRUE(read_file(file).starts_with("%PDF"));
  EXPECT_TRUE(text("SELECT printed_at FROM vendor_payments WHERE id = ?1", id).has_value());
}

}  // namespace
}  // namespace velquorn::test
