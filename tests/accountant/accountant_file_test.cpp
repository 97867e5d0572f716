// The sealed file both ways: the readers' refusals by shape, the manifest's types, the seal bound
// to its header (one byte changed anywhere and the passphrase no longer opens it), the passphrase
// rule in characters, the suggestion's alphabet, and files that an independent Python
// implementation writes and reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <array>
#include <optional>
#include <random>
#include <set>
#include <string>

#include <fmt/format.h>

#include "app_startup/startup_test_support.h"
#include "services/accountant_copy/accountant_file.h"
#include "services/accountant_copy/accountant_seal.h"
#include "support/company_fixture.h"
#include "support/run_program.h"
#include "support/test_paths.h"

namespace velquorn::test {
namespace {

namespace af = accountant_file;
namespace seal = accountant_seal;
namespace fs = std::filesystem;

// It is 114 bytes long, the M in the sizes and offsets of the tests below.
constexpr std::string_view kManifest =
    R"({"format":1,"company_name":"Acme Books","exported_at":"2025-03-01 10:15","schema_version":7,"app_version":"2.2.3"})";
constexpr std::string_view kPassphrase = "correct horse battery";

// Makes a file of the right shape with filler in place of real encryption: the 28 bytes are a salt
// of 16 and a nonce of 12, and sealed counts the ciphertext with its tag. That is enough for the
// reader, which judges shape and manifest and takes no passphrase.
std::string file_with(std::string_view magic, std::string_view manifest, std::size_t sealed) {
  return af::container_header(magic, manifest) + std::string(28 + sealed, 'x');
}

TEST(AccountantFileReader, RefusesWhatIsNotACopyByItsShape) {
  const std::string good = file_with(af::kCopyMagic, kManifest, 16);
  // The unchanged file must pass first; otherwise the refusals below could all come from a fault
  // in the sample.
  ASSERT_TRUE(af::read_copy_container(good));
  std::string no_zero = good;
  no_zero[15] = '!';
  struct Case {
    const char* what;
    std::string bytes;
  };
  // 19 bytes is one short of the 20 that hold magic and length. The length bytes ff ff ff 7f, low
  // byte first, mean 2147483647, far beyond the file. The format 4294967297 is 2^32 + 1, which cut
  // to 32 bits would pass as 1. A repeated key is refused because parsers commonly keep just one
  // of the values, so two programs could show different company names for the same file.
  const Case cases[] = {
      {"19 bytes", good.substr(0, 19)},
      {"16th byte not zero", no_zero},
      {"one byte shorter than M + 64", good.substr(0, good.size() - 1)},
      {"a changes file", file_with(af::kChangesMagic, kManifest, 16)},
      {"manifest length past the end", af::container_header(af::kCopyMagic, kManifest).substr(0, 16) +
                                           std::string("\xff\xff\xff\x7f", 4) + good.substr(20)},
      {"missing app_version",
       file_with(af::kCopyMagic,
                 R"({"format":1,"company_name":"A","exported_at":"x","schema_version":7})", 16)},
      {"schema_version as text",
       file_with(af::kCopyMagic,
                 R"({"format":1,"company_name":"A","exported_at":"x","schema_version":"7","app_version":"2"})",
                 16)},
      {"repeated key",
       file_with(af::kCopyMagic,
                 R"({"format":1,"company_name":"A","company_name":"B","exported_at":"x","schema_version":7,"app_version":"2"})",
                 16)},
      {"format past 32 bits",
       file_with(af::kCopyMagic,
                 R"({"format":4294967297,"company_name":"A","exported_at":"x","schema_version":7,"app_version":"2"})",
                 16)},
      {"negative format",
       file_with(af::kCopyMagic,
                 R"({"format":-1,"company_name":"A","exported_at":"x","schema_version":7,"app_version":"2"})",
                 16)},
      {"a number as the name",
       file_with(af::kCopyMagic,
                 R"({"format":1,"company_name":5,"exported_at":"x","schema_version":7,"app_version":"2"})",
                 16)},
      {"trailing text", file_with(af::kCopyMagic, std::string(kManifest) + "x", 16)},
      {"an array", file_with(af::kCopyMagic, "[1]", 16)},
  };
  for (const auto& c : cases) {
    auto r = af::read_copy_container(c.bytes);
    ASSERT_FALSE(r) << c.what;
    // One message serves all these shapes, so the answer does not depend on which check failed.
    EXPECT_EQ(r.error().to_string(),
              "Validation error: That file is not an accountant's copy from Velquorn.")
        << c.what;
  }
}

TEST(AccountantFileReader, GivesTheRangesAndAcceptsMoreKeysAndWhiteSpace) {
  const std::string manifest =
      R"(  {"app_version":"2.2.3","extra":[1,2],"format":1,"company_name":"Ä B","exported_at":"e","schema_version":-3} )";
  // Kept in a named variable because the parts returned point into it; with a temporary they would
  // dangle before the checks below.
  const std::string file = file_with(af::kCopyMagic, manifest, 16);
  auto r = af::read_copy_container(file);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->manifest.company_name, "Ä B");
  // A negative schema_version passes the reader, unlike a negative format: the reader settles its
  // type here, not whether the number makes sense.
  EXPECT_EQ(r->manifest.schema_version, -3);
  EXPECT_EQ(r->parts.header.size(), 20 + manifest.size());
  EXPECT_EQ(r->parts.salt.size(), 16u);
  EXPECT_EQ(r->parts.nonce.size(), 12u);
  EXPECT_EQ(r->parts.sealed.size(), 16u);  // M + 64 bytes: the tag alone
  EXPECT_EQ(r->parts.header.data(), file.data());  // ranges of the file, not copies
}

TEST(AccountantFileReader, AnotherFormatIsRefusedByNumberBeforeAnyPassphrase) {
  auto r = af::read_copy_container(file_with(
      af::kCopyMagic,
      R"({"format":2,"company_name":"A","exported_at":"x","schema_version":7,"app_version":"9"})",
      16));
  ASSERT_FALSE(r);
  // The file is well formed, so it gets its own message, which tells the user to update, instead
  // of the one for files that are no copy at all. The sealed part is filler, which no passphrase
  // could open.
  EXPECT_EQ(r.error().to_string(),
            "Business rule violation: This copy uses format 2 of the accountant's-copy file, which "
            "this app does not read. Update Velquorn, then open it again.");
}

TEST(AccountantPassphrase, CountsCharactersNotBytes) {
  const std::string refusal =
      "Validation error: The passphrase needs at least 12 characters \u2014 this file may travel "
      "over the internet, and the passphrase is its only lock.";
  struct Case {
    std::string passphrase;
    bool accepted;
  };
  // In UTF-8 this letter takes two bytes, so a check that counted bytes would see 22 and accept a
  // passphrase of 11 characters.
  std::string eleven_two_byte;
  for (int i = 0; i < 11; ++i) eleven_two_byte += "\u00e9";
  const Case cases[] = {{"abcdefghijk", false},
                        {"abcdefghijkl", true},
                        {eleven_two_byte, false},  // 22 bytes, 11 characters
                        {eleven_two_byte + "\u00e9", true},
                        {"", false}};
  for (const auto& c : cases) {
    auto r = af::ensure_passphrase_length(c.passphrase);
    EXPECT_EQ(r.has_value(), c.accepted) << c.passphrase;
    if (!r) {
      EXPECT_EQ(r.error().to_string(), refusal);
    }
  }
}

TEST(AccountantPassphrase, SuggestionIsFourGroupsOfTheAlphabet) {
  // 200 suggestions of 20 letters give 4000 draws, about 129 for each of the 31 letters, so a
  // letter missing from the set points to a fault and not to chance.
  std::set<std::string> seen;
  std::set<char> letters;
  for (int n = 0; n < 200; ++n) {
    const std::string p = af::suggest_passphrase();
    ASSERT_EQ(p.size(), 23u) << p;
    for (std::size_t i = 0; i < p.size(); ++i) {
      // Groups of five at 0-4, 6-10, 12-16 and 18-22 leave the hyphens at 5, 11 and 17.
      if (i == 5 || i == 11 || i == 17) {
        EXPECT_EQ(p[i], '-') << p;
      } else {
        EXPECT_NE(af::kPassphraseAlphabet.find(p[i]), std::string_view::npos) << p;
        letters.insert(p[i]);
      }
    }
    EXPECT_TRUE(af::ensure_passphrase_length(p));
    seen.insert(p);
  }
  EXPECT_EQ(seen.size(), 200u);
  // The set can match this size only if the alphabet has no letter twice, since a repeated one
  // would be counted once here and twice there.
  EXPECT_EQ(letters.size(), af::kPassphraseAlphabet.size());  // 4000 draws reach every letter
}

TEST(AccountantPassphrase, EachLetterOwnsAnEqualShareOfTheDraws) {
  // The first draw of each letter's stretch gives that letter; the very top draws are redrawn.
  for (unsigned k = 0; k < 31; ++k) {
    // This is k * 2^64 / 31 rounded up: adding 30 before the division does the rounding. For k = 1
    // it gives 595056260442243601, and for k = 0 it gives 0. The shift by 64 needs the 128-bit
    // type, as the product does not fit in 64 bits.
    const auto first = static_cast<std::uint64_t>(((static_cast<unsigned __int128>(k) << 64) + 30) / 31);
    EXPECT_EQ(af::passphrase_letter(first), std::optional<std::size_t>(k)) << k;
  }
  EXPECT_EQ(af::passphrase_letter(~0ull), std::nullopt);
  // A thirty-second of all draws is redrawn, and the rest fall evenly on the letters.
  std::mt19937_64 gen(20250301);
  std::array<int, 31> hits{};
  int redrawn = 0;
  // 320000 / 32 = 10000 draws should be redrawn, and the other 310000 / 31 = 10000 should fall on
  // each letter. The tolerances are about four standard deviations wide, and the fixed seed of the
  // generator makes every run give the same counts.
  constexpr int kDraws = 320000;
  for (int i = 0; i < kDraws; ++i) {
    if (auto k = af::passphrase_letter(gen())) ++hits[*k];
    else ++redrawn;
  }
  EXPECT_NEAR(redrawn, kDraws / 32, 400);
  for (int h : hits) EXPECT_NEAR(h, (kDraws - kDraws / 32) / 31, 450);
}

TEST(AccountantSeal, AnyChangedByteStopsThePassphrase) {
  // The zero byte in the middle shows that the payload is handled by its length and not as text
  // that ends at the first zero.
  const std::string payload = "SQLite format 3" + std::string(1, '\0') + "books";
  auto file = seal::seal_file(af::kCopyMagic, kManifest, payload, kPassphrase);
  ASSERT_TRUE(file) << file.error().message;
  const std::size_t m = kManifest.size();
  {
    auto parts = af::read_copy_container(*file);
    ASSERT_TRUE(parts);
    auto opened = seal::open_container(parts->parts, kPassphrase);
    ASSERT_TRUE(opened && *opened);
    EXPECT_EQ(**opened, payload);
    // Two layers are told apart here: the outer result says whether the work could be done, the
    // inner one whether the passphrase fitted. A wrong passphrase is a success with nothing
    // inside, not an error.
    auto wrong = seal::open_container(parts->parts, "correct horse batterY");
    ASSERT_TRUE(wrong);
    EXPECT_FALSE(*wrong);
  }
  // One byte in each region: magic, length, manifest, salt, nonce, ciphertext, tag. A length one
  // longer takes the salt's first byte into the manifest: the reader refuses that unless the byte
  // (drawn at random) is white space, which leaves the manifest readable; the passphrase then
  // opens nothing, as the whole header is bound to the ciphertext.
  enum class Outcome : std::uint8_t { reader_refuses, either, passphrase_fails };
  // The field at is an offset into the whole file. The layout is magic at 0, length at 16,
  // manifest at 20, salt at 20 + m, nonce at 36 + m and ciphertext at 48 + m, with the tag in the
  // last 16 bytes.
  struct Region {
    const char* name;
    std::size_t at;
    Outcome outcome;
  };
  // The manifest offset is chosen so that the file stays readable: byte 30 of the manifest is the
  // m of "Acme", and flipping its lowest bit turns the name into "Acle Books". The JSON is still
  // valid, so only the seal can notice. A flip in a quote or brace would end at the reader and
  // prove nothing about the seal.
  const Region regions[] = {{"magic", 3, Outcome::reader_refuses},
                            {"length", 16, Outcome::either},
                            {"manifest", 20 + 30, Outcome::passphrase_fails},
                            {"salt", 20 + m + 5, Outcome::passphrase_fails},
                            {"nonce", 36 + m + 2, Outcome::passphrase_fails},
                            {"ciphertext", 48 + m + 1, Outcome::passphrase_fails},
                            {"tag", file->size() - 1, Outcome::passphrase_fails}};
  for (const auto& r : regions) {
    std::string changed = *file;
    // Flipping one bit guarantees a different byte, which writing a fixed value would not. At the
    // length it turns 114 into 115.
    changed[r.at] = static_cast<char>(changed[r.at] ^ 0x01);
    auto parts = af::read_copy_container(changed);
    if (r.outcome == Outcome::reader_refuses || (r.outcome == Outcome::either && !parts)) {
      ASSERT_FALSE(parts) << r.name;
      EXPECT_EQ(parts.error().message, af::kNotACopy) << r.name;
      continue;
    }
    ASSERT_TRUE(parts) << r.name;
    auto opened = seal::open_container(parts->parts, kPassphrase);
    ASSERT_TRUE(opened) << r.name;
    EXPECT_FALSE(*opened) << r.name;
  }
}

// Salt and nonce are made anew for each seal, so equal payloads under an equal passphrase give
// unrelated bytes. If either were reused, the comparisons of those ranges would fail.
TEST(AccountantSeal, TwoSealsOfOnePayloadShareNothingButTheHeader) {
  auto a = seal::seal_file(af::kChangesMagic, kManifest, "same payload", kPassphrase);
  auto b = seal::seal_file(af::kChangesMagic, kManifest, "same payload", kPassphrase);
  ASSERT_TRUE(a && b);
  // With a manifest of 114 bytes h is 134: the salt runs from 134 to 149, the nonce from 150 to
  // 161, and the sealed bytes start at 162.
  const std::size_t h = 20 + kManifest.size();
  EXPECT_EQ(a->substr(0, h), b->substr(0, h));
  EXPECT_NE(a->substr(h, 16), b->substr(h, 16));
  EXPECT_NE(a->substr(h + 16, 12), b->substr(h + 16, 12));
  EXPECT_NE(a->substr(h + 28), b->substr(h + 28));
  // An empty payload seals to the tag alone, and opens.
  auto empty = seal::seal_file(af::kCopyMagic, kManifest, "", kPassphrase);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), kManifest.size() + af::kFixedBytes);
  auto parts = af::read_copy_container(*empty);
  ASSERT_TRUE(parts);
  auto opened = seal::open_container(parts->parts, kPassphrase);
  // The inner result is set even though the payload is empty. Callers must therefore test whether
  // it is present, and not whether it is empty, to tell an empty payload from a wrong passphrase.
  ASSERT_TRUE(opened && *opened);
  EXPECT_EQ(**opened, "");
}

// The Python reference of tests/data, run by Debian's interpreter (python3-argon2 and
// python3-cryptography).
ProgramRun reference(std::vector<std::string> args) {
  // Interpreter and script go in front, so callers pass only the command and its arguments. If the
  // interpreter or its packages are absent, the tests that use this fail; they are not skipped.
  args.insert(args.begin(),
              {"/usr/bin/python3", std::string(test_data_dir()) + "/accountant_file_reference.py"});
  return run_program(std::move(args));
}

TEST(AccountantSeal, FilesInteroperateWithAnIndependentImplementation) {
  TempDir dir;
  const std::string passphrase = "p\u00e4ssphrase \u00fcber alles";
  std::string payload = "SQLite format 3";
  payload.push_back('\0');
  // As 7 and 256 have no common factor, 5000 steps run through all 256 byte values, so zeros, line
  // ends and bytes that are not valid UTF-8 all cross between the two programs.
  for (int i = 0; i < 5000; ++i) payload.push_back(static_cast<char>(i * 7));
  // The passphrase travels in a file, so its non-ASCII letters reach Python as the same bytes that
  // are used here, whatever the locale.
  write_bytes(dir / "pass", passphrase);
  write_bytes(dir / "manifest", kManifest);
  write_bytes(dir / "payload", payload);

  for (const char* kind : {"copy", "changes"}) {
    // Python seals, this program opens.
    const fs::path sealed = dir / fmt::format("{}.py", kind);
    auto made = reference({"seal", kind, (dir / "manifest").string(), (dir / "payload").string(),
                           (dir / "pass").string(), sealed.string()});
    ASSERT_EQ(made.status, 0) << "the Python reference could not seal";
    const std::string bytes = read_bytes(sealed);
    // The conversion to string_view makes this a comparison of text; two const char pointers would
    // be compared by address.
    const auto magic = std::string_view(kind) == "copy" ? af::kCopyMagic : af::kChangesMagic;
    // The general splitter is used because read_copy_container refuses a changes file. It takes
    // the magic to expect and the error to return on a mismatch, and its parts point into bytes,
    // which has to outlive them.
    auto parts = af::split_container(bytes, magic, AppError::validation("no"));
    ASSERT_TRUE(parts) << kind;
    auto opened = seal::open_container(*parts, passphrase);
    ASSERT_TRUE(opened && *opened) << kind;
    EXPECT_EQ(**opened, payload) << kind;

    // This program seals, Python opens.
    auto ours = seal::seal_file(magic, kManifest, payload, passphrase);
    ASSERT_TRUE(ours);
    write_bytes(dir / "ours", *ours);
    auto read = reference({"open", (dir / "ours").string(), (dir / "pass").string(),
                           (dir / "back").string()});
    // This must stop the test on failure: "back" still holds the same payload from the round
    // before, so a failed second run would otherwise pass the last check.
    ASSERT_EQ(read.status, 0) << kind;
    EXPECT_EQ(read.output, kManifest);
    EXPECT_EQ(read_bytes(dir / "back"), payload) << kind;
  }
}

}  // namespace
}  // namespace velquorn::test
