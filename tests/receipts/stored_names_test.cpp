// The names kept files are stored under: the two rules for the extension, and the refusal of any
// name that would leave the folder, whether sent with an upload or read from a row.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "services/documents/attachment_service.h"
#include "services/storage/stored_files.h"

namespace velquorn {
namespace {

namespace sf = stored_files;
constexpr std::string_view kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

struct NameCase {
  std::string_view name;
  std::optional<std::string> after_last_dot;  // path uploads and attachments
  std::optional<std::string> last_dot_piece;  // byte uploads of receipts
};

TEST(StoredNames, ExtensionByBothRules) {
  const NameCase cases[] = {
      {"Lunch.JPG", "JPG", "JPG"},
      {"archive.tar.gz", "gz", "gz"},
      {"README", std::nullopt, "README"},
      {".profile", std::nullopt, "profile"},
      {"notes.", "", ""},
      {"", std::nullopt, ""},
      {"C:\\Receipts\\Lunch.JPG", "JPG", "JPG"},
      {"/home/a/scan.PDF", "PDF", "PDF"},
      // Only the last path component counts, and an extension that is not a short run of
      // letters and digits is dropped.
      {"x./../../evil", std::nullopt, "evil"},
      {"../../x", std::nullopt, "x"},
      {"a/b", std::nullopt, "b"},
      {"..\\x", std::nullopt, "x"},
      {"/etc/passwd", std::nullopt, "passwd"},
      {"..", std::nullopt, ""},
      {"a.b/c", std::nullopt, "c"},
      {"photo.j pg", std::nullopt, std::nullopt},
      {"photo.jpg%00", std::nullopt, std::nullopt},
      {"x.abcdefghijklmnop", "abcdefghijklmnop", "abcdefghijklmnop"},
      {"x.abcdefghijklmnopq", std::nullopt, std::nullopt},
      {"caf\xc3\xa9.p\xc3\xa9", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sf::stored_extension(c.name, sf::ExtensionRule::after_last_dot), c.after_last_dot)
        << c.name;
    EXPECT_EQ(sf::stored_extension(c.name, sf::ExtensionRule::last_dot_piece), c.last_dot_piece)
        << c.name;
  }
}

TEST(StoredNames, RowNamesAcceptedOnlyAsMade) {
  const std::filesystem::path folder = "/company/receipts";
  struct Case {
    std::string name;
    bool accepted;
  } cases[] = {
      {std::string(kUuid), true},
      {std::string(kUuid) + ".", true},
      {std::string(kUuid) + ".JPG", true},
      {std::string(kUuid) + ".abcdefghijklmnop", true},
      {std::string(kUuid) + ".abcdefghijklmnopq", false},
      {std::string(kUuid) + "/../../x", false},
      {std::string(kUuid) + ".tar.gz", false},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E.jpg", false},
      {"../../x", false},
      {"a/b", false},
      {"..\\x", false},
      {"/etc/passwd", false},
      {"", false},
      {"..", false},
  };
  for (const auto& c : cases) {
    const auto path = sf::file_in(folder, c.name);
    EXPECT_EQ(path.has_value(), c.accepted) << c.name;
    if (path) {
      EXPECT_EQ(path->parent_path(), folder) << c.name;
    }
  }
}

TEST(StoredNames, AttachmentMediaTypeFromLastDotPieceOfWholeName) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"Scan.PDF", "application/pdf"},
      {"Photo.JPG", "image/jpeg"},
      {"txt", "text/plain"},
      {"archive.tar.gz", std::nullopt},
      {".profile", std::nullopt},
      {"notes.", std::nullopt},
      {"book.XLSX", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"a.zip/b", std::nullopt},
  };
  for (const auto& [name, type] : cases)
    EXPECT_EQ(attachment_service::mime_type_for_extension(name), type) << name;
}

}  // namespace
}  // namespace velquorn
