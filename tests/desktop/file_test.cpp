// Whole files as base64 across the page boundary: the strict decoder's four messages, writing
// and reading, and where the blank tax-form templates are looked for.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/base64.h"
#include "services/desktop/file_service.h"
#include "support/company_fixture.h"

namespace velquorn::file_service {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened also gives an empty string, so a comparison with "" does not prove
// that the file exists. Binary mode keeps every byte as stored.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Parent folders are made first because the templates sit in nested folders such as
// src-desktop/forms. The stream is a temporary that closes at the end of its statement, so the
// bytes can be read back straight afterwards.
void spit(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A stand-in for an official form: enough of a PDF to be recognised, and marked with its origin.
std::string stand_in_pdf(const std::string& mark) {
  // The mark makes each form's bytes different, which lets a test tell which of several candidates
  // was read.
  return "%PDF-1.4\n% stand-in " + mark + "\n1 0 obj << /Type /Catalog >> endobj\n%%EOF\n";
}

TEST(Base64Payload, EveryFaultHasTheDecodersMessageAndNothingIsWritten) {
  // Offsets count bytes from zero, so a two-byte "é" is reported by its first byte, 195, at offset
  // 0. A symbol's spare low bits must be zero: in "QR==" the R stands for 17, binary 010001, and
  // its last four bits are not all zero. In "Zm9=" the 9 stands for 61, binary 111101, and its
  // last two bits are 01.
  const std::pair<std::string, std::string> cases[] = {
      {"QUJD\nRUY=", "Invalid symbol 10, offset 4."},  // a line break
      {"Zm9v YmFy", "Invalid symbol 32, offset 4."},   // a space
      {"QUJ-", "Invalid symbol 45, offset 3."},        // URL-safe alphabet
      {"QUJ_", "Invalid symbol 95, offset 3."},
      {"\xC3\xA9QUJD", "Invalid symbol 195, offset 0."},  // not ASCII
      {"=QUJ", "Invalid symbol 61, offset 0."},           // "=" in a first place
      {"Q===", "Invalid symbol 61, offset 1."},           // ... or a second place
      {"QQ=Q", "Invalid symbol 61, offset 2."},           // data after padding
      {"QQ==QUJD", "Invalid symbol 61, offset 2."},       // padding inside
      {"QUI==", "Invalid symbol 61, offset 3."},          // padding past the group
      {"QUJD====", "Invalid symbol 61, offset 4."},       // a group of padding
      {"QUJDR", "Invalid input length: 5"},               // one character cannot hold a byte
      {"QUJDREU", "Invalid padding"},                     // "ABCDE" with its "=" cut off
      {"QQ", "Invalid padding"},
      {"QQ=", "Invalid padding"},
      {"QR==", "Invalid last symbol 82, offset 1."},  // unused bits set
      {"Zm9=", "Invalid last symbol 57, offset 2."},
  };
  test::TempDir dir;
  for (const auto& [text, message] : cases) {
    auto decoded = decode_payload(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error().to_string(), "Invalid data: " + message) << text;
    // Every case shares this one path, so a file left by any refused payload would show up in that
    // case's own check.
    const fs::path target = dir / "out.bin";
    // The same text goes through the writer as well, which must pass on the decoder's message
    // unchanged and fail before it creates the target.
    auto written = write_file_bytes(target, text);
    ASSERT_FALSE(written) << text;
    EXPECT_EQ(written.error().to_string(), "Invalid data: " + message) << text;
    EXPECT_FALSE(fs::exists(target)) << text;
  }
}

TEST(Base64Payload, CanonicalTextDecodes) {
  // The last case uses both non-alphanumeric symbols: + is 62, / is 63 and 8 is 60, giving the
  // bits 111110 111111 111100. The first sixteen are FB FF and the two left over are zero, as the
  // strict rule demands.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"QQ==", "A"}, {"QUI=", "AB"}, {"QUJD", "ABC"}, {"+/8=", "\xFB\xFF"}};
  // A refused payload turns into "<error>", which no case expects, so a failure cannot pass for
  // the empty result of the first case.
  for (const auto& [text, bytes] : cases)
    EXPECT_EQ(decode_payload(text).value_or("<error>"), bytes);
}

TEST(FileBytes, WriteThenReadGivesTheSameBytes) {
  test::TempDir dir;
  std::string all;
  // The counter is an int because a char could not reach 256. The 256 bytes include null and
  // line-break values, and as 256 is 85 groups of three plus one, the encoded text ends in two
  // padding signs.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  const fs::path file = dir / "Filled W-2.pdf";
  ASSERT_TRUE(write_file_bytes(file, base64::encode(all)));
  EXPECT_EQ(slurp(file), all);
  EXPECT_EQ(read_file_base64(file).value_or("<error>"), base64::encode(all));

  // An existing file is replaced whole; an empty payload leaves it empty.
  ASSERT_TRUE(write_file_bytes(file, "QUJD"));
  // Three bytes now stand where 256 did, so any tail left from the longer content would show here.
  EXPECT_EQ(slurp(file), "ABC");
  ASSERT_TRUE(write_file_bytes(file, ""));
  // Existence and size are checked apart from the content, since an empty payload must still leave
  // a file behind.
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(read_file_base64(file).value_or("<error>"), "");
}

TEST(FileBytes, FailuresSayWhy) {
  test::TempDir dir;
  fs::create_directory(dir / "folder");
  struct Case {
    fs::path path;
    // The two directions have separate texts because a folder is reported in different words when
    // it is written to and when it is read.
    std::string write_error, read_error;
  };
  const Case cases[] = {
      {dir / "missing" / "x.pdf", "Failed to write file: The file or folder does not exist",
       "Failed to read file: The file or folder does not exist"},
      {dir / "folder", "Failed to write file: The path names a folder, not a file",
       "Failed to read file: it is not a regular file"},
  };
  for (const auto& c : cases) {
    // The payload is valid base64, so the failure can come only from the path and not from the
    // decoder.
    auto written = write_file_bytes(c.path, "QUJD");
    ASSERT_FALSE(written) << c.path;
    EXPECT_EQ(written.error().to_string(), c.write_error);
    auto read = read_file_base64(c.path);
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error().to_string(), c.read_error);
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));  // the folder is not created
}

TEST(FormTemplates, OnlyPlainNamesAreLookedFor) {
  test::TempDir dir;
  // This is where the name "fw2.pdf" would lead once ".pdf" is added to it. The file exists, so
  // the refusal below must come from the name rule and not from a failed search.
  spit(dir / "forms" / "fw2.pdf.pdf", stand_in_pdf("dotted"));
  const TemplateFolders folders{dir.path(), dir.path()};
  for (const char* name :
       {"", "fw2.pdf", "../fw2", "f 941", "forms/fw2", "f941\\", "fé", "f-941"}) {
    auto r = read_form_template(name, folders);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().to_string(), "Invalid template name") << name;
  }
  EXPECT_TRUE(is_template_name("f1099nec"));
  EXPECT_TRUE(is_template_name("W_3"));
  // The length limit is inclusive: a name of exactly kMaxTemplateName characters passes and one
  // more is refused.
  EXPECT_TRUE(is_template_name(std::string(kMaxTemplateName, 'f')));
  EXPECT_FALSE(is_template_name(std::string(kMaxTemplateName + 1, 'f')));
}

TEST(FormTemplates, TheFirstReadableCandidateWins) {
  test::TempDir resource, working;
  const TemplateFolders folders{resource.path(), working.path()};
  EXPECT_EQ(template_candidates("f941", folders),
            (std::vector<fs::path>{resource / "forms" / "f941.pdf", working / "forms" / "f941.pdf",
                                   working / "src-desktop" / "forms" / "f941.pdf"}));
  // A folder that is not given drops its own candidates: without the resource folder the two
  // working places remain, and without the working folder only the resource one.
  EXPECT_EQ(template_candidates("f941", {std::nullopt, working.path()}).size(), 2u);
  EXPECT_EQ(template_candidates("f941", {resource.path(), std::nullopt}).size(), 1u);

  // Beside the program first, then the working folder's two places.
  spit(working / "src-desktop" / "forms" / "f941.pdf", stand_in_pdf("development"));
  // The copies are added from the last candidate to the first, so each new one must take over from
  // the copy found before it. Adding them in search order would leave the first answer standing
  // and show nothing about precedence.
  EXPECT_EQ(read_form_template("f941", folders).value_or(""),
            base64::encode(stand_in_pdf("development")));
  spit(working / "forms" / "f941.pdf", stand_in_pdf("working"));
  EXPECT_EQ(read_form_template("f941", folders).value_or(""),
            base64::encode(stand_in_pdf("working")));
  spit(resource / "forms" / "f941.pdf", stand_in_pdf("installed"));
  EXPECT_EQ(read_form_template("f941", folders).value_or(""),
            base64::encode(stand_in_pdf("installed")));

  // A copy that cannot be read is passed over without a word.
  fs::create_directories(resource / "forms" / "fw3.pdf");
  spit(working / "forms" / "fw3.pdf", stand_in_pdf("fw3"));
  // The first candidate exists but is a folder, so a search that stopped at the first existing
  // path would fail here instead of reaching the working copy.
  EXPECT_EQ(read_form_template("fw3", folders).value_or(""), base64::encode(stand_in_pdf("fw3")));
}

TEST(FormTemplates, AMissingFormSaysWhereItBelongs) {
  test::TempDir resource, working;
  // The second set names no folders at all, so there is nothing to search, and the answer must
  // still be the same message.
  for (const TemplateFolders& folders :
       {TemplateFolders{resource.path(), working.path()}, TemplateFolders{}}) {
    auto r = read_form_template("f1099nec", folders);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(),
              "Form template 'f1099nec' not found. It should be bundled under "
              "src-desktop/forms/f1099nec.pdf.");
  }
}

}  // namespace
}  // namespace velquorn::file_service
