// The logo preview: the order of its checks, the size limit at its exact boundary, and the format
// decided by the first bytes alone.
#include <gtest/gtest.h>

#include "common/base64.h"
#include "company_test_support.h"
#include "services/company/logo_service.h"

namespace velquorn::test {
namespace {

namespace fs = std::filesystem;
using logo_service::kMaxLogoBytes;

// Checks the logo preview by calling the service directly on files in a temporary directory, and
// at the end through its command. A file goes through opening, the size limit and the detection of
// its format, and comes out as a base64 data URL or as one sentence of refusal. A helper folds
// both outcomes into one text, so that a single comparison covers either. The signature here is
// given its length so that exactly eight bytes count.
const std::string kPngHead("\x89PNG\r\n\x1a\n", 8);

// A file of exactly `size` bytes that begins with `head` (the rest is a hole: nothing is written).
void sized_file(const fs::path& file, std::string_view head, std::uintmax_t size) {
  // The head goes in first and the resize then fills up with zeros; a size below the head's length
  // would cut it off.
  write_bytes(file, head);
  fs::resize_file(file, size);
}

std::string preview_text(const fs::path& path) {
  auto r = logo_service::read_logo_preview(path);
  return r ? *r : "refused: " + r.error().to_string();
}

TEST(LogoPreview, TheFormatIsDecidedByTheFirstBytes) {
  struct Case {
    std::string bytes;
    std::optional<std::string_view> media_type;
  };
  // Signatures must be complete: seven of the eight PNG bytes are refused, while "BM" needs just
  // its two bytes and any text may follow. Two literals with zero bytes inside carry a length, as
  // they would otherwise end at the first zero.
  const std::vector<Case> cases = {
      {kPngHead + "rest", "image/png"},
      {kPngHead, "image/png"},
      {kPngHead.substr(0, 7), std::nullopt},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"\xFF\xD8\xFE", std::nullopt},
      {"GIF89a...", "image/gif"},
      {"GIF87a", "image/gif"},
      {"GIF88a", std::nullopt},
      {"BM", "image/bmp"},
      {"BM and then anything at all", "image/bmp"},
      {"bm", std::nullopt},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), std::nullopt},
      {"II*\0", std::nullopt},
      {std::string("\0\0\1\0", 4), std::nullopt},
      {"", std::nullopt},
      {"just text, named logo.png", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(logo_service::detect_image_media_type(c.bytes), c.media_type);
  }
}

TEST(LogoPreview, AnswersADataUrlOfTheWholeFile) {
  TempDir dir;
  const std::string bytes = kPngHead + std::string("\0\1\2\xff", 4) + "IEND";
  write_bytes(dir / "logo.png", bytes);
  EXPECT_EQ(preview_text(dir / "logo.png"), "data:image/png;base64," + base64::encode(bytes));

  // The name does not matter: a JPEG named .gif is a JPEG.
  write_bytes(dir / "logo.gif", "\xFF\xD8\xFF\xDB");
  // FF D8 FF becomes "/9j/", and the single byte left over gives "2w==" with its padding.
  EXPECT_EQ(preview_text(dir / "logo.gif"), "data:image/jpeg;base64,/9j/2w==");
}

TEST(LogoPreview, TheSizeLimitHoldsAtItsExactBoundary) {
  TempDir dir;
  sized_file(dir / "exact.png", kPngHead, kMaxLogoBytes);
  auto at_limit = logo_service::read_logo_preview(dir / "exact.png");
  ASSERT_TRUE(at_limit) << at_limit.error().message;
  EXPECT_TRUE(at_limit->starts_with("data:image/png;base64,iVBORw0KGgo"));
  // The whole file is encoded, zeros included, so the length follows from the limit alone.
  EXPECT_EQ(at_limit->size(), std::string("data:image/png;base64,").size() +
                                  base64::encoded_size(kMaxLogoBytes));

  sized_file(dir / "over.png", kPngHead, kMaxLogoBytes + 1);
  EXPECT_EQ(preview_text(dir / "over.png"),
            "refused: That image is larger than 8 MB. Please use a smaller file.");
}

TEST(LogoPreview, RefusalsComeInTheOrderOfTheChecks) {
  TempDir dir;
  write_bytes(dir / "empty.png", "");
  write_bytes(dir / "text.png", "not an image");
  fs::create_directories(dir / "folder.png");
  struct Case {
    fs::path path;
    std::string text;
  };
  // A path that leads nowhere is told apart from one that exists but holds no image; a folder
  // belongs to the second group.
  const std::vector<Case> cases = {
      {dir / "moved.png", "That file could not be opened. Has it been moved or deleted?"},
      {"", "That file could not be opened. Has it been moved or deleted?"},
      {dir / "missing" / "x.png", "That file could not be opened. Has it been moved or deleted?"},
      {dir / "empty.png", "That file isn't an image Velquorn can print. Use a PNG or JPEG."},
      {dir / "text.png", "That file isn't an image Velquorn can print. Use a PNG or JPEG."},
      {dir / "folder.png", "That file isn't an image Velquorn can print. Use a PNG or JPEG."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(preview_text(c.path), "refused: " + c.text);  // plain sentences, no kind prefix
  }
}

TEST_F(SettingsCommandsTest, TheLogoCommandTakesItsPathAndAnswersText) {
  TempDir files;
  write_bytes(files / "l.bmp", "BMxx");
  auto r = call("read_logo_preview", {{"path", (files / "l.bmp").string()}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.value, "data:image/bmp;base64,Qk14eA==");
  r = call("read_logo_preview", {{"path", (files / "none.png").string()}});
  // "refused: " is missing here because that prefix is added by the helper above, not by the
  // service.
  EXPECT_EQ(r.text, "That file could not be opened. Has it been moved or deleted?");
}

}  // namespace
}  // namespace velquorn::test
