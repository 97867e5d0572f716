/*
 * Exercises the code that carries an older single-folder layout into a company folder: moving one
 * item, copying a tree, and the whole takeover with its rewriting of stored paths. The move and
 * copy tests build real files in a TempDir and then look at both ends, since a move is right only
 * if the source is gone and the destination holds the bytes. move_into_dir and copy_dir_recursive
 * report through an error code, so EXPECT_FALSE around a call means that it succeeded.
 * move_legacy_layout gives back an error and the company name read from the database that came
 * across.
 */
#include <gtest/gtest.h>

#include "app/legacy_layout.h"
#include "app_startup/startup_test_support.h"
#include "support/company_fixture.h"

using namespace velquorn;
using namespace velquorn::app;
using velquorn::test::exists_no_follow;
using velquorn::test::RawDb;
using velquorn::test::read_bytes;
using velquorn::test::TempDir;
using velquorn::test::write_bytes;
namespace fs = std::filesystem;

TEST(MoveIntoDir, MovesFilesAndFoldersUnderTheirOwnNames) {
  TempDir tmp;
  fs::create_directories(tmp / "target");
  write_bytes(tmp / "a.db", "db");
  // The test relies on write_bytes to make the missing parent folders, here files and deep.
  write_bytes(tmp / "files" / "deep" / "x.txt", "x");
  EXPECT_FALSE(move_into_dir(tmp / "a.db", tmp / "target"));
  EXPECT_FALSE(move_into_dir(tmp / "files", tmp / "target"));
  EXPECT_EQ(read_bytes(tmp / "target" / "a.db"), "db");
  EXPECT_EQ(read_bytes(tmp / "target" / "files" / "deep" / "x.txt"), "x");
  EXPECT_FALSE(exists_no_follow(tmp / "a.db"));
  EXPECT_FALSE(exists_no_follow(tmp / "files"));
  // Nothing there: nothing to do, and no error.
  EXPECT_FALSE(move_into_dir(tmp / "absent", tmp / "target"));
  EXPECT_FALSE(exists_no_follow(tmp / "target" / "absent"));
}

TEST(MoveIntoDir, FallsBackToCopyThenRemoveWhenTheRenameFails) {
  TempDir tmp;
  // A non-empty folder already at the destination makes the rename of a folder fail; the copy
  // then merges into it and the source goes once everything is across.
  write_bytes(tmp / "target" / "backups" / "existing.db", "kept");
  write_bytes(tmp / "backups" / "b1.db", "one");
  write_bytes(tmp / "backups" / "sub" / "b2.db", "two");
  // The link's target is the relative text b1.db. A copy that followed the link would leave an
  // ordinary file holding "one", and the is_symlink check below would fail.
  fs::create_symlink("b1.db", tmp / "backups" / "latest");
  EXPECT_FALSE(move_into_dir(tmp / "backups", tmp / "target"));
  EXPECT_FALSE(exists_no_follow(tmp / "backups"));
  EXPECT_EQ(read_bytes(tmp / "target" / "backups" / "existing.db"), "kept");
  EXPECT_EQ(read_bytes(tmp / "target" / "backups" / "b1.db"), "one");
  EXPECT_EQ(read_bytes(tmp / "target" / "backups" / "sub" / "b2.db"), "two");
  EXPECT_TRUE(fs::is_symlink(tmp / "target" / "backups" / "latest"));
  EXPECT_EQ(fs::read_symlink(tmp / "target" / "backups" / "latest"), "b1.db");
}

TEST(MoveIntoDir, AFailedCopyKeepsTheSource) {
  TempDir tmp;
  // A file at the destination: the rename fails and so does the copy into it.
  write_bytes(tmp / "target" / "receipts", "a file");
  write_bytes(tmp / "receipts" / "r.jpg", "jpg");
  const std::error_code ec = move_into_dir(tmp / "receipts", tmp / "target");
  EXPECT_TRUE(ec);
  // The source may go only after the whole copy has succeeded; otherwise a failed move would lose
  // the receipts.
  EXPECT_EQ(read_bytes(tmp / "receipts" / "r.jpg"), "jpg");
  EXPECT_EQ(read_bytes(tmp / "target" / "receipts"), "a file");
}

TEST(CopyDirRecursive, CopiesTheTreeAndCreatesParents) {
  TempDir tmp;
  write_bytes(tmp / "src" / "a.txt", "a");
  write_bytes(tmp / "src" / "b" / "c.txt", "c");
  // An empty folder contains no file that would bring it along, so it shows that folders are
  // copied in their own right.
  fs::create_directories(tmp / "src" / "empty");
  EXPECT_FALSE(copy_dir_recursive(tmp / "src", tmp / "x" / "y" / "dst"));
  EXPECT_EQ(read_bytes(tmp / "x" / "y" / "dst" / "a.txt"), "a");
  EXPECT_EQ(read_bytes(tmp / "x" / "y" / "dst" / "b" / "c.txt"), "c");
  EXPECT_TRUE(fs::is_directory(tmp / "x" / "y" / "dst" / "empty"));
  EXPECT_EQ(read_bytes(tmp / "src" / "a.txt"), "a");  // a copy, not a move
  // A missing source is an error here, whereas move_into_dir treats an absent item as nothing to
  // do.
  EXPECT_TRUE(copy_dir_recursive(tmp / "missing", tmp / "dst2"));
}

TEST(MoveLegacyLayout, MovesWhatIsThereAndRewritesPathsExactly) {
  TempDir tmp;
  const fs::path root = tmp / "root";
  const fs::path company = root / "companies" / "c";
  fs::create_directories(company);
  const std::string old_att = (root / "attachments").string();
  {
    // The block ends this connection before the database file is moved.
    RawDb db(root / "accounting.db");
    db.exec("CREATE TABLE company_settings (id INTEGER PRIMARY KEY, company_name TEXT);"
            "INSERT INTO company_settings VALUES (1, ' Lakeside ');"
            "CREATE TABLE attachments (id INTEGER PRIMARY KEY, file_path TEXT NOT NULL)");
    // With R as the root, the second path is R/attachments/sub/R/attachments/b.pdf and holds the
    // old folder twice, so both places must change to R/companies/c/attachments. The third differs
    // only in its capital A, the fourth only in its backslashes.
    for (const std::string& p :
         {old_att + "/a.pdf", old_att + "/sub/" + old_att + "/b.pdf",
          (root / "Attachments").string() + "/c.pdf", (root).string() + "\\attachments\\d.pdf"})
      db.exec_with("INSERT INTO attachments (file_path) VALUES (?1)", p);
  }
  // Of the four stored paths only this one has a file behind it; the rewrite works on the rows and
  // does not need the files.
  write_bytes(root / "attachments" / "a.pdf", "a");

  LegacyMoveResult r = move_legacy_layout(root, company);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.company_name, " Lakeside ");  // untrimmed
  EXPECT_EQ(read_bytes(company / "attachments" / "a.pdf"), "a");
  const std::string new_att = (company / "attachments").string();
  RawDb db(company / "accounting.db");
  // Every occurrence is replaced; another letter case or other separators are left alone. The
  // database has no receipts table, which is no error.
  EXPECT_EQ(db.column("SELECT file_path FROM attachments ORDER BY id"),
            (std::vector<std::string>{new_att + "/a.pdf", new_att + "/sub/" + new_att + "/b.pdf",
                                      (root / "Attachments").string() + "/c.pdf",
                                      root.string() + "\\attachments\\d.pdf"}));
}

TEST(MoveLegacyLayout, MovesTheCompanionFilesAndBackups) {
  TempDir tmp;
  const fs::path root = tmp / "root";
  const fs::path company = tmp / "company";
  fs::create_directories(company);
  // Each file holds its own name, so companions that changed places would be noticed.
  for (const char* name : {"accounting.db-wal", "accounting.db-shm"}) write_bytes(root / name, name);
  write_bytes(root / "backups" / "b.db", "b");
  LegacyMoveResult r = move_legacy_layout(root, company);
  EXPECT_FALSE(r.error);
  EXPECT_FALSE(r.company_name);  // no database came across
  for (const char* name : {"accounting.db-wal", "accounting.db-shm"}) {
    EXPECT_EQ(read_bytes(company / name), name);
    EXPECT_FALSE(exists_no_follow(root / name));
  }
  // SQLite can create a database that it is asked to open, so this checks that looking for the
  // name left no empty file behind.
  EXPECT_FALSE(exists_no_follow(company / "accounting.db"));
  EXPECT_EQ(read_bytes(company / "backups" / "b.db"), "b");
}

TEST(MoveLegacyLayout, StopsAtTheFirstFailedMoveAndKeepsWhatMoved) {
  TempDir tmp;
  const fs::path root = tmp / "root";
  const fs::path company = tmp / "company";
  write_bytes(root / "accounting.db", "db");
  write_bytes(root / "attachments" / "a.pdf", "a");
  write_bytes(root / "receipts" / "r.jpg", "r");
  // This also creates the company folder. The blocked item lies between the database and the
  // receipts in the order of moving, so the checks cover one item before the failure and one after
  // it.
  write_bytes(company / "attachments", "a file in the way");
  LegacyMoveResult r = move_legacy_layout(root, company);
  EXPECT_TRUE(r.error);
  EXPECT_EQ(read_bytes(company / "accounting.db"), "db");   // moved before the failure
  EXPECT_EQ(read_bytes(root / "attachments" / "a.pdf"), "a");  // the failed item stays
  EXPECT_EQ(read_bytes(root / "receipts" / "r.jpg"), "r");     // never reached
}

TEST(PathTextLossy, ReplacesBytesThatAreNotUtf8) {
  EXPECT_EQ(path_text_lossy("/data/caf\xC3\xA9"), "/data/caf\xC3\xA9");
  // FF cannot occur in UTF-8 and becomes EF BF BD, the replacement character. The literals are
  // split before b because a hex escape takes every hex digit that follows, so b would become part
  // of the number.
  EXPECT_EQ(path_text_lossy("/data/a\xFF" "b"), "/data/a\xEF\xBF\xBD" "b");
}
