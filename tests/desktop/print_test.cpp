// Print and preview files: the file-name rule, file stems, where print files are named and what
// print_pdf_file accepts, and how preview files are written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/headless_platform.h"
#include "platform/print_service.h"
#include "support/company_fixture.h"

namespace velquorn::print_service {
namespace {

namespace fs = std::filesystem;
using platform::DataFolders;
using platform::HeadlessPlatform;

// A missing file reads as empty here too, so the contents expected through this helper are all
// non-empty.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The parent folder must already exist, because this helper does not create it. An existing file
// is cut to the new bytes.
void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// "{stem}-" and eight lower-case hexadecimal digits, then ".pdf".
bool is_print_file_name(const std::string& name, const std::string& stem) {
  // The 13 is one hyphen, eight digits and the four characters of ".pdf", so a name for the stem
  // "Checks" has 19. Testing the size first also keeps the substr below within the name.
  if (name.size() != stem.size() + 13 || !name.starts_with(stem + "-") || !name.ends_with(".pdf"))
    return false;
  return std::ranges::all_of(name.substr(stem.size() + 1, 8), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

// lstat describes a link itself and not its target. The zeroed struct makes a failed call give
// mode 0, which matches none of the modes expected here. The mask drops the file-type bits and
// keeps the permissions together with the set-id and sticky bits.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(SanitizeFileName, LettersNumbersAndUnderscoreStayEverythingElseIsOneHyphen) {
  // Replacement goes character by character and runs are not merged: the six characters "../../"
  // become six hyphens, and ", " in "Acme, Inc." becomes two. A hyphen already in the name
  // therefore looks the same as a replaced character, so different names can give the same result.
  const std::pair<std::string, std::string> cases[] = {
      {"Check alignment test", "Check-alignment-test"},
      {"Check 1001 Acme, Inc.", "Check-1001-Acme--Inc-"},
      {"Café_Ünïcode", "Café_Ünïcode"},
      {"invoice-1001", "invoice-1001"},
      {"../../etc/passwd", "------etc-passwd"},
      {"C:\\Users\\ann", "C--Users-ann"},
      {"日本語の請求書", "日本語の請求書"},
      {"Ⅻ½٣", "Ⅻ½٣"},  // letter, other and Arabic-Indic numbers
      {"tab\there\nnow", "tab-here-now"},
      {"€ 5 $", "--5--"},
      {"\xF0\x9F\x93\x84.pdf", "--pdf"},  // one character, one hyphen, whatever its length
      {"caf\xE9", "caf-"},                // not UTF-8
      {"  ", "--"},
      {"", ""},
  };
  for (const auto& [name, sanitized] : cases)
    EXPECT_EQ(sanitize_file_name(name), sanitized) << name;
}

TEST(FileStem, LastComponentWithoutItsFinalExtension) {
  // Both slashes separate components, and trailing separators or a final "." are ignored. The
  // split is at the last dot, unless that dot is the first character: "..foo" gives "." while
  // ".bashrc" stays whole. Where no name is left, as with "..", a root or a bare drive, the answer
  // is nullopt and not an empty string.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Checks.pdf", "Checks"},
      {"Check 1001 Acme, Inc..pdf", "Check 1001 Acme, Inc."},
      {"Report.final.pdf", "Report.final"},
      {"noext", "noext"},
      {".bashrc", ".bashrc"},
      {"..foo", "."},
      {"foo.", "foo"},
      {"/home/ann/Desktop/Checks.pdf", "Checks"},
      {"C:\\Users\\ann\\Checks.pdf", "Checks"},
      {"folder/sub\\Paycheck.pdf", "Paycheck"},
      {"dir/name/", "name"},
      {"dir/name/.", "name"},
      {"dir//name.pdf//", "name"},
      {"", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"a/b/..", std::nullopt},
      {"/", std::nullopt},
      {"\\", std::nullopt},
      {"C:", std::nullopt},
      {"C:\\", std::nullopt},
  };
  for (const auto& [path, stem] : cases) EXPECT_EQ(file_stem(path), stem) << path;
}

TEST(TempPrintPath, NamesAFreshFileInThePrintFolderAndCreatesNothingElse) {
  test::TempDir dir;
  const fs::path folder = dir / "velquorn-print";
  // The wished name is first cut to its stem and then sanitized: "Check 1001 Acme, Inc..pdf" loses
  // ".pdf", and its comma, spaces and final dot become hyphens. A name without a stem falls back
  // to "print". Folder parts are dropped, so "..\..\escape.pdf" still lands in the print folder.
  const std::pair<std::string, std::string> cases[] = {
      {"Checks.pdf", "Checks"},
      {"Check alignment test.pdf", "Check-alignment-test"},
      {"Check 1001 Acme, Inc..pdf", "Check-1001-Acme--Inc-"},
      {"Café_Ünïcode.pdf", "Café_Ünïcode"},
      {"", "print"},
      {"..", "print"},
      {"/home/ann/Desktop/Paychecks.pdf", "Paychecks"},
      {"..\\..\\escape.pdf", "escape"},
  };
  for (const auto& [name, stem] : cases) {
    auto path = temp_print_path(dir.path(), name);
    ASSERT_TRUE(path) << name << ": " << path.error().to_string();
    EXPECT_EQ(fs::path(*path).parent_path(), folder) << name;
    EXPECT_TRUE(is_print_file_name(fs::path(*path).filename().string(), stem))
        << name << " gave " << *path;
    // Only a name is handed out; writing the file is left to the caller.
    EXPECT_FALSE(fs::exists(*path)) << *path;
  }
  EXPECT_TRUE(fs::is_directory(folder));
  // The folder is open to its owner alone, since it holds documents on their way to the printer.
  EXPECT_EQ(mode_of(folder), 0700u);
  // This count comes after all the calls above, so it also catches a placeholder left under some
  // other name.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0);
  // The same wished name twice must give two paths, which differ in their hexadecimal digits, so
  // two jobs with one title do not overwrite each other.
  EXPECT_NE(temp_print_path(dir.path(), "Checks.pdf"), temp_print_path(dir.path(), "Checks.pdf"));
}

TEST(TempPrintPath, APlantedLinkIsNotAPrintFolder) {
  test::TempDir dir, elsewhere;
  // The link points to a real folder that could be written to, so following it would work without
  // any error. The call must notice the link itself, and it leaves the link in place.
  fs::create_directory_symlink(elsewhere.path(), dir / "velquorn-print");
  auto path = temp_print_path(dir.path(), "Checks.pdf");
  ASSERT_FALSE(path);
  // The failure's phrase alone, no kind prefix.
  EXPECT_EQ(path.error().to_string(), "The path, or a part of it, is not a folder");
  EXPECT_TRUE(fs::is_symlink(dir / "velquorn-print"));

  // An ordinary file stands where the parent folder should be, so no print folder can be created
  // below it.
  std::ofstream(dir / "plain") << "x";
  EXPECT_FALSE(temp_print_path(dir / "plain", "Checks.pdf"));  // the folder cannot be made
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder and an
// empty list of opened paths.
class PrintFiles : public ::testing::Test {
 protected:
  test::TempDir dir;
  // This platform records the paths it is asked to open, which lets the tests check what a viewer
  // would have been given.
  HeadlessPlatform platform{DataFolders{"/data", "/data/company"}};
  fs::path print_folder() const { return dir / "velquorn-print"; }

  // A print file written as the caller's PDF command would.
  std::string written_print_file(const std::string& wished, const std::string& bytes) {
    // The path has to be asked for before anything is written, because that call is what creates
    // the print folder.
    auto path = temp_print_path(dir.path(), wished);
    // This is EXPECT and not ASSERT because a fatal assertion returns without a value, which a
    // function returning a string does not allow.
    EXPECT_TRUE(path);
    spit(*path, bytes);
    return *path;
  }
};

TEST_F(PrintFiles, APrintFileGoesToTheViewerUnderItsStemAndIsRemoved) {
  const std::string path = written_print_file("Checks.pdf", "%PDF-1.4 checks");
  // The stem keeps the hexadecimal digits, so the preview of "Checks-0123abcd.pdf" is
  // "velquorn-Checks-0123abcd.pdf" and two jobs with one title get separate previews.
  const std::string stem = fs::path(path).stem().string();
  auto answer = print_pdf_file(platform, dir.path(), path);
  ASSERT_TRUE(answer) << answer.error().to_string();
  EXPECT_EQ(*answer, "viewer");
  // The preview lies beside the print folder, not in it, so it remains for the viewer after the
  // print file is removed.
  const fs::path preview = dir / ("velquorn-" + stem + ".pdf");
  // Comparing the whole list shows that exactly one file was opened and that it was the preview,
  // not the print file.
  EXPECT_EQ(platform.opened(), std::vector<std::string>{preview.string()});
  EXPECT_EQ(slurp(preview), "%PDF-1.4 checks");
  EXPECT_EQ(mode_of(preview), 0600u);  // never executable, whatever the bytes are
  EXPECT_FALSE(fs::exists(path));

  // The program does not look inside: any content is handed over.
  const std::string odd = written_print_file("odd", "#!/bin/sh\necho not a pdf\n");
  ASSERT_TRUE(print_pdf_file(platform, dir.path(), odd));
  EXPECT_EQ(slurp(dir / ("velquorn-" + fs::path(odd).stem().string() + ".pdf")),
            "#!/bin/sh\necho not a pdf\n");
}

TEST_F(PrintFiles, EquivalentSpellingsOfThePrintFolderAreAccepted) {
  const std::string path = written_print_file("Checks.pdf", "%PDF");
  const std::string name = fs::path(path).filename().string();
  // A doubled slash, a "." component and a backslash used as a separator all still name a file
  // directly in the print folder.
  const std::string spellings[] = {
      dir.path().string() + "//velquorn-print/./" + name,
      dir.path().string() + "/velquorn-print\\" + name,
  };
  for (const auto& spelling : spellings) {
    // A successful print removes the file, so it is written again before each spelling is tried.
    spit(path, "%PDF");
    auto answer = print_pdf_file(platform, dir.path(), spelling);
    EXPECT_TRUE(answer) << spelling << ": " << (answer ? "" : answer.error().to_string());
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST_F(PrintFiles, AnythingOutsideThePrintFolderIsRefusedAndUntouched) {
  const std::string made = written_print_file("Checks.pdf", "%PDF");
  // The copies elsewhere all carry this valid print-file name, so a refusal can be due only to
  // where the path leads, not to the name or to a missing file.
  const std::string name = fs::path(made).filename().string();
  fs::create_directory(print_folder() / "sub");
  spit(print_folder() / "sub" / name, "%PDF");
  spit(dir / name, "%PDF");
  test::TempDir desktop;
  spit(desktop / name, "%PDF");
  // The path through "sub/../" leads back to the genuine print file and is refused all the same,
  // so a ".." component is enough for refusal wherever it ends. Relative paths are refused even
  // when they name the print folder.
  const std::string refused[] = {
      (desktop / name).string(),                    // somewhere else
      (dir / name).string(),                        // the private folder itself
      (print_folder() / "sub" / name).string(),     // a subfolder
      print_folder().string() + "/../" + name,      // climbing out
      print_folder().string() + "/sub/../" + name,  // even back in
      "velquorn-print/" + name,                     // relative
      name,                                         // a bare file name
      print_folder().string(),                      // the folder itself
      "",
  };
  for (const auto& path : refused) {
    auto answer = print_pdf_file(platform, dir.path(), path);
    ASSERT_FALSE(answer) << path;
    EXPECT_EQ(answer.error().to_string(), "Only a PDF made for printing can be printed this way.")
        << path;
  }
  EXPECT_TRUE(platform.opened().empty());
  // Removal belongs to a successful print, so after these refusals the real print file and its
  // three copies must all still be there.
  for (const fs::path& p :
       {fs::path(made), print_folder() / "sub" / name, dir / name, desktop / name})
    EXPECT_TRUE(fs::exists(p)) << p;
}

TEST_F(PrintFiles, AFileThatCannotBeReadSaysWhy) {
  // The returned path passes the folder check although no file was written to it, so the error
  // comes from reading and not from the refusal.
  auto never_written = temp_print_path(dir.path(), "Checks.pdf");
  ASSERT_TRUE(never_written);
  auto missing = print_pdf_file(platform, dir.path(), *never_written);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "The file or folder does not exist");

  fs::create_directory(print_folder() / "folder.pdf");
  // "folder.pdf" has no hexadecimal digits and still gets as far as the file-type check, so
  // acceptance depends on the place and not on the pattern of the name.
  auto folder = print_pdf_file(platform, dir.path(), (print_folder() / "folder.pdf").string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().to_string(), "it is not a regular file");

  // A link in the print folder is not followed, and neither it nor its target is removed.
  test::TempDir outside;
  spit(outside / "secret.pdf", "private");
  fs::create_symlink(outside / "secret.pdf", print_folder() / "link.pdf");
  // The link itself lies directly in the print folder and so passes the place check; it is stopped
  // only when the file is read.
  auto linked = print_pdf_file(platform, dir.path(), (print_folder() / "link.pdf").string());
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().to_string(), "The path is a link, which is not followed");
  EXPECT_TRUE(fs::is_symlink(print_folder() / "link.pdf"));
  EXPECT_EQ(slurp(outside / "secret.pdf"), "private");
  // This covers all three failures above: no viewer is started for a file that could not be read.
  EXPECT_TRUE(platform.opened().empty());
}

TEST_F(PrintFiles, WhenNoViewerOpensThePrintFileStays) {
  const std::string path = written_print_file("Checks.pdf", "%PDF");
  // The platform is told to fail its open call, and its reason must appear after the fixed prefix
  // in the answer.
  platform.script_open_failure("No application is registered as handling this file");
  auto answer = print_pdf_file(platform, dir.path(), path);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().to_string(),
            "Could not open a PDF viewer: No application is registered as handling this file");
  // The print file is removed only once a viewer has opened the preview, so a failed opening does
  // not cost the user the document.
  EXPECT_TRUE(fs::exists(path));
  // The preview file was written and stays.
  EXPECT_TRUE(fs::exists(dir / ("velquorn-" + fs::path(path).stem().string() + ".pdf")));
}

TEST_F(PrintFiles, PreviewFilesAreReplacedNeverWrittenThrough) {
  ASSERT_TRUE(open_pdf_preview_in(platform, dir.path(), "first", "invoice-1001"));
  // The same name gives the same path, so the second call must replace the first content, and both
  // openings are recorded.
  ASSERT_TRUE(open_pdf_preview_in(platform, dir.path(), "second", "invoice-1001"));
  EXPECT_EQ(slurp(dir / "velquorn-invoice-1001.pdf"), "second");
  EXPECT_EQ(platform.opened(),
            (std::vector<std::string>{(dir / "velquorn-invoice-1001.pdf").string(),
                                      (dir / "velquorn-invoice-1001.pdf").string()}));

  // An empty name is accepted and leaves just the prefix and the extension. This differs from
  // temp_print_path, which puts "print" in its place.
  ASSERT_TRUE(open_pdf_preview_in(platform, dir.path(), "x", ""));
  EXPECT_TRUE(fs::exists(dir / "velquorn-.pdf"));
  // The six characters "../../" become six hyphens after the one that ends the prefix, seven in a
  // row, so the file stays directly in this folder.
  ASSERT_TRUE(open_pdf_preview_in(platform, dir.path(), "x", "../../etc/x"));
  EXPECT_TRUE(fs::exists(dir / "velquorn-------etc-x.pdf"));

  // A link planted under the preview name is replaced; its target keeps its content.
  test::TempDir outside;
  spit(outside / "victim", "untouched");
  fs::create_symlink(outside / "victim", dir / "velquorn-statement-7.pdf");
  // Writing straight to the preview name would go through the link and change the victim file. The
  // checks below show that the link gave way to a regular file with the new bytes.
  ASSERT_TRUE(open_pdf_preview_in(platform, dir.path(), "%PDF statement", "statement-7"));
  EXPECT_EQ(slurp(outside / "victim"), "untouched");
  EXPECT_FALSE(fs::is_symlink(dir / "velquorn-statement-7.pdf"));
  EXPECT_EQ(slurp(dir / "velquorn-statement-7.pdf"), "%PDF statement");

  // Something that cannot be replaced is reported, and nothing is opened for it.
  fs::create_directory(dir / "velquorn-busy.pdf");
  // A folder now holds the preview's name, and a file cannot take its place. Earlier previews have
  // already been recorded as opened, so the count is compared with its value here and not with
  // zero.
  const auto before = platform.opened().size();
  auto busy = open_pdf_preview_in(platform, dir.path(), "x", "busy");
  ASSERT_FALSE(busy);
  // Only the prefix is compared, so the test does not depend on how the underlying reason is
  // worded.
  EXPECT_TRUE(busy.error().to_string().starts_with("Could not write the preview file: "))
      << busy.error().to_string();
  EXPECT_EQ(platform.opened().size(), before);

  // No scratch file is left behind by any of it.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".velquorn-preview-"))
        << entry.path();
}

}  // namespace
}  // namespace velquorn::print_service
