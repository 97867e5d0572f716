// The receipt inbox through its commands: both uploads, the list and one receipt, the review
// actions, edits, the stored image and deletion, and rows that name files outside the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "receipts/receipts_fixture.h"
#include "common/base64.h"
#include "common/file_bytes.h"
#include "common/text_cut.h"
#include "services/storage/stored_files.h"
#include "services/purchases/receipt_service.h"
#include "support/downloaded.h"

namespace velquorn::test {
namespace {

using ReceiptInbox = ReceiptsTest;

const std::string kUuidPattern = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";

// The table covers names where the extension is easy to misjudge. The suffix keeps the case it was
// given and starts at the last dot, so "archive.tar.gz" leaves ".gz" and "notes." leaves a lone
// ".". "README" and ".profile" leave nothing, because a leading dot does not begin an extension.
TEST_F(ReceiptInbox, PathUploadNamesStoredFileByExtensionRule) {
  // The webp text holds four NUL bytes, so its length of 16 is passed explicitly; built from the
  // bare literal, the string would end after "RIFF".
  const std::string jpeg("\xFF\xD8\xFF\xE0", 4), pdf = "%PDF-1.7\n", webp("RIFF\0\0\0\0WEBPVP8 ", 16);
  // The name gives the stored name; the content alone gives the media type.
  struct Case {
    std::string_view name;
    std::string bytes;
    std::string_view stored_suffix;  // after the UUID
    json mime;
  } cases[] = {
      {"Lunch.JPG", jpeg, ".JPG", "image/jpeg"}, {"scan.PDF", pdf, ".PDF", "application/pdf"},
      {"photo.Webp", webp, ".Webp", "image/webp"}, {"notes.txt", png(), ".txt", "image/png"},
      {"README", pdf, "", "application/pdf"},    {".profile", png(), "", "image/png"},
      {"archive.tar.gz", png(), ".gz", "image/png"}, {"notes.", jpeg, ".", "image/jpeg"},
  };
  for (const auto& c : cases) {
    const auto path = outside_file(c.name, c.bytes);
    const auto id = ok("upload_receipt_from_path", {{"filePath", path.string()}});
    // A fatal assertion, because the id is used at once to fetch the receipt and the remaining
    // checks mean nothing without it.
    ASSERT_TRUE(id.is_number_integer()) << c.name;
    const json r = ok("get_receipt", {{"id", id}});
    // A stored name is a 36-character UUID followed by the suffix, so substr(36) yields the suffix
    // alone. A name shorter than 36 characters would make substr throw and fail the test.
    const std::string file_name = r["file_name"];
    EXPECT_EQ(file_name.substr(36), c.stored_suffix) << c.name;
    EXPECT_TRUE(stored_files::is_stored_name(file_name)) << file_name;
    EXPECT_EQ(r["original_name"], c.name);
    EXPECT_EQ(r["mime_type"], c.mime) << c.name;
    EXPECT_EQ(r["status"], "pending");
    EXPECT_EQ(r["file_size"], c.bytes.size());
    EXPECT_EQ(r["file_path"], (dir.path() / "receipts" / file_name).string());
    // The keys are compared as an ordered list, so adding, dropping or moving a field of the
    // receipt fails here and this list has to change with it.
    EXPECT_EQ(keys_of(r), (std::vector<std::string>{"id", "file_name", "original_name", "file_path",
                                                    "file_size", "mime_type", "status", "vendor_name",
                                                    "amount", "receipt_date", "category", "notes",
                                                    "bill_id", "created_at", "updated_at"}));
  }
  EXPECT_EQ(count("audit_log"), 0);  // the path upload writes no audit entry
}

// The byte upload derives its suffix differently from the path upload. Without a dot the whole
// name serves, so "receipt" gives ".receipt" where the path upload gives "README" none, and an
// empty name gives ".". Of what follows the last dot, just the part after the last slash or
// backslash counts: "x./../../evil" ends in "/evil" and gives ".evil". A suffix with an unfit
// character is dropped whole, as "bad.ext!" shows.
TEST_F(ReceiptInbox, ByteUploadStoresInsideFolderWhateverTheName) {
  struct Case {
    std::string_view name;
    std::string_view stored_suffix;
  } cases[] = {
      {"Lunch.JPG", ".JPG"}, {"receipt", ".receipt"}, {".profile", ".profile"}, {"", "."},
      {"x./../../evil", ".evil"}, {"../../x", ".x"}, {"a/b", ".b"}, {"..\\x", ".x"},
      {"/etc/passwd", ".passwd"}, {"bad.ext!", ""},
  };
  for (const auto& c : cases) {
    const auto id = upload(c.name, png("xyz"), "image/jpeg");
    const json r = ok("get_receipt", {{"id", id}});
    const std::string file_name = r["file_name"];
    EXPECT_EQ(file_name.substr(36), c.stored_suffix) << c.name;
    EXPECT_EQ(r["original_name"], c.name);
    // Compares the parent as text, so one extra path component taken from the uploaded name would
    // fail here even if the path still resolved inside the folder.
    EXPECT_EQ(std::filesystem::path(std::string(r["file_path"])).parent_path(), dir.path() / "receipts");
  }
  // Nothing was written beside the company folder or above it.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "evil"));
  // Appended unchanged to a stored name in "receipts", "x./../../evil" would climb to the company
  // folder; this looks one level further up as well.
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "evil"));
  // The contents are identical in these uploads, so one file per case also shows that equal bytes
  // do not share or overwrite a file.
  EXPECT_EQ(files_in("receipts").size(), std::size(cases));
  // The lowest id belongs to the first upload of the loop, "Lunch.JPG". The audit entry records
  // the original name and nothing else of the receipt.
  EXPECT_EQ(text("SELECT new_values FROM audit_log WHERE table_name = 'receipts' ORDER BY id LIMIT 1"),
            R"({"original_name":"Lunch.JPG"})");
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE action = 'INSERT'"), std::ssize(cases));
}

// The third argument is the media type the caller claims. It is missing, contradicts the bytes, or
// is empty, and in these three cases the receipt ends up with the type found in the content.
TEST_F(ReceiptInbox, ByteUploadKeepsTheContentsMediaType) {
  const auto none = upload("r.pdf", "%PDF-1.4", nullptr);
  const auto wrong = upload("r.pdf", png(), "application/pdf");
  const auto empty = upload("r.png", png(), "");
  EXPECT_EQ(ok("get_receipt", {{"id", none}})["mime_type"], "application/pdf");
  EXPECT_EQ(ok("get_receipt", {{"id", wrong}})["mime_type"], "image/png");
  EXPECT_EQ(ok("get_receipt", {{"id", empty}})["mime_type"], "image/png");
  // png() with no argument is 8 bytes long, and a receipt that short is still accepted as an
  // image.
  EXPECT_EQ(ok("get_receipt", {{"id", empty}})["file_size"], 8);
}

// The refusals come from different stages: reading the path, parsing the arguments, decoding the
// base64, the size limit and the content check. The database and folder are examined once at the
// end, so a single case that left a row or file behind fails the whole test.
TEST_F(ReceiptInbox, RefusalsWriteNothing) {
  // One byte over the limit, the smallest size that has to be refused.
  const auto big = std::string(stored_files::kMaxFileBytes + 1, 'x');
  const auto big_path = outside_file("big.png", big);
  // A directory with an image's name, so the refusal must come from what the path is and not from
  // its extension.
  const auto folder_path = outside.path() / "folder.png";
  std::filesystem::create_directory(folder_path);
  // Refusals are matched by their beginning, which lets a case leave out a tail such as the
  // parser's own wording after "expected ". "/dev/zero" never ends when read, so it has to be
  // refused by its file type before reading starts. "AQ" is valid base64 text except for its
  // missing padding.
  struct Case {
    std::string_view command;
    json args;
    std::string_view refusal_start;
  } cases[] = {
      {"upload_receipt_from_path", {{"filePath", (outside.path() / "missing.png").string()}},
       "Failed to read file: The file or folder does not exist"},
      {"upload_receipt_from_path", {{"filePath", big_path.string()}},
       "Failed to read file: The file is larger than 16 MB"},
      {"upload_receipt_from_path", {{"filePath", folder_path.string()}},
       "Failed to read file: The path is not a regular file"},
      {"upload_receipt_from_path", {{"filePath", "/dev/zero"}},
       "Failed to read file: The path is not a regular file"},
      {"upload_receipt", {{"originalName", "a.png"}, {"fileDataBase64", json::array({1, 2})}},
       "invalid args `fileDataBase64` for command `upload_receipt`: expected "},
      {"upload_receipt", {{"originalName", "a.png"}, {"fileDataBase64", "AQ"}}, "Invalid padding"},
      // Refused by its length alone, before a byte is decoded: the text is not even base64.
      {"upload_receipt",
       {{"originalName", "a.png"}, {"fileDataBase64", std::string(file_bytes::kMaxBase64 + 4, '!')}},
       "The file is larger than 16 MB, the most Velquorn keeps"},
      {"upload_attachment",
       {{"entityType", "bill"}, {"entityId", 1}, {"originalName", "c.pdf"},
        {"fileDataBase64", std::string(file_bytes::kMaxBase64 + 4, 'A')}},
       "The file is larger than 16 MB, the most Velquorn keeps"},
      // Nothing but an image or a PDF by its content, whatever its name.
      {"upload_receipt", {{"originalName", "a.png"}, {"fileDataBase64", ""}}, "Validation error: A receipt must be "},
      {"upload_receipt_from_path", {{"filePath", outside_file("tool.png", "MZ\x90").string()}},
       "Validation error: A receipt must be a JPEG, PNG, GIF or WebP image or a PDF, and this file's content is "
       "none of those"},
  };
  for (const auto& c : cases) {
    const std::string refusal = refused(c.command, c.args);
    EXPECT_TRUE(refusal.starts_with(c.refusal_start)) << c.command << ": " << refusal;
  }
  // The byte upload's bound on the service itself, which the host's operation shares.
  const auto over = receipt_service::store_receipt_bytes(*db, dir.path(), "big.png", big, "image/png");
  // Must be fatal: error() may be read only when the call has failed.
  ASSERT_FALSE(over);
  // Called directly, the service puts "Failed to save receipt: " before the size message, while
  // the upload command, stopped earlier by the length of the text, returns the message without
  // that prefix.
  EXPECT_EQ(over.error().message, "Failed to save receipt: The file is larger than 16 MB, the most Velquorn keeps");
  EXPECT_EQ(count("receipts"), 0);
  EXPECT_EQ(count("audit_log"), 0);
  EXPECT_TRUE(files_in("receipts").empty());
}

// Both kinds of upload leave a file on disk only if its row goes in. The triggers make the insert
// fail after the input has passed its checks, and the folders must then be empty, since a file
// without a row could not be reached through any receipt or attachment.
TEST_F(ReceiptInbox, FileOfRowThatCannotBeInsertedIsRemoved) {
  // A TEMP trigger belongs to the SQLite connection that created it, so it fires only because the
  // commands run on the same connection as exec. RAISE(ABORT) undoes the insert and returns an
  // error.
  exec("CREATE TEMP TRIGGER no_receipts BEFORE INSERT ON receipts BEGIN SELECT RAISE(ABORT, 'full'); END");
  // Any non-empty refusal will do here; the wording is left open because the point is what remains
  // on disk.
  EXPECT_NE(refused("upload_receipt", {{"originalName", "a.png"}, {"fileDataBase64", base64::encode(png())}}), "");
  EXPECT_NE(refused("upload_receipt_from_path", {{"filePath", outside_file("b.png", png("b")).string()}}), "");
  exec("CREATE TEMP TRIGGER no_attachments BEFORE INSERT ON attachments BEGIN SELECT RAISE(ABORT, 'full'); END");
  EXPECT_NE(refused("upload_attachment", {{"entityType", "bill"}, {"entityId", 1}, {"originalName", "c.pdf"},
                                          {"fileDataBase64", base64::encode("%PDF-1.4")}}),
            "");
  EXPECT_TRUE(files_in("receipts").empty());
  EXPECT_TRUE(files_in("attachments").empty());
  EXPECT_EQ(count("audit_log"), 0);
}

// Four receipts with different vendors, dates and statuses are filtered in turn. Results are
// compared as ordered lists, so every expectation checks the newest-first order along with the
// selection.
TEST_F(ReceiptInbox, ListFiltersAndOrder) {
  const auto a = upload("a.png", png("1")), b = upload("b.png", png("2")), c = upload("c.png", png("3")),
             d = upload("d.png", png("4"));
  // Uploads made within one moment could share a creation time and leave the order undefined.
  // Building the day from the id gives distinct times, id 1 becoming 2024-01-01; the pattern
  // yields real dates only for ids 1 to 9.
  exec("UPDATE receipts SET created_at = '2024-01-0' || id");
  // Fetches the whole receipt and sends it back changed, because update_receipt takes a complete
  // record. A null pointer is turned into JSON null explicitly, as building a JSON string from a
  // null char pointer is undefined behaviour.
  auto set = [&](std::int64_t id, const char* vendor, const char* date, const char* status) {
    json r = ok("get_receipt", {{"id", id}});
    r["vendor_name"] = vendor ? json(vendor) : json(nullptr);
    r["receipt_date"] = date ? json(date) : json(nullptr);
    r["status"] = status;
    ok("update_receipt", {{"receipt", r}});
  };
  set(a, "Walmart", "2024-03-01", "reviewed");
  set(b, "MARTIN", "2024-03-15", "pending");
  set(c, "abc", "2024-04-01", "pending");
  set(d, nullptr, nullptr, "pending");
  // Written by SQL because update_receipt refuses a status with a capital letter.
  exec("UPDATE receipts SET status = 'Processed' WHERE id = " + std::to_string(c));
  auto ids = [&](json filter) {
    std::vector<std::int64_t> out;
    for (const auto& row : ok("get_receipts", {{"filter", filter}})) out.push_back(row["id"]);
    return out;
  };
  using V = std::vector<std::int64_t>;
  EXPECT_EQ(ids(nullptr), (V{d, c, b, a}));
  EXPECT_EQ(ids(json::object()), (V{d, c, b, a}));
  // Receipt c was set to pending but its stored status is now "Processed", so d and b remain.
  EXPECT_EQ(ids({{"status", "pending"}}), (V{d, b}));
  EXPECT_EQ(ids({{"status", "Pending"}}), V{});
  // The filter compares with the stored text, so c is not found by "processed", although the list
  // shows its status in lower case further down.
  EXPECT_EQ(ids({{"status", "processed"}}), V{});  // a stored "Processed" reads as processed only
  // The vendor filter finds a part of the name without regard to case: "mart" is in both "Walmart"
  // and "MARTIN".
  EXPECT_EQ(ids({{"vendor_name", "mart"}}), (V{b, a}));
  // An empty vendor filter is still applied: it matches any vendor that is set, and d drops out
  // because its vendor is null.
  EXPECT_EQ(ids({{"vendor_name", ""}}), (V{c, b, a}));
  // The underscore works as a LIKE wildcard for one character, so "a_c" finds "abc".
  EXPECT_EQ(ids({{"vendor_name", "a_c"}}), (V{c}));
  // Both ends are inclusive: a is dated exactly the first day and b exactly the last.
  EXPECT_EQ(ids({{"date_from", "2024-03-01"}, {"date_to", "2024-03-15"}}), (V{b, a}));
  // An unknown filter key is ignored. Receipt d has no date, so even a single, generous bound
  // leaves it out.
  EXPECT_EQ(ids({{"date_to", "2024-12-31"}, {"other", 1}}), (V{c, b, a}));
  const json rows = ok("get_receipts");
  EXPECT_EQ(rows[1]["status"], "processed");
  // List rows carry fewer fields than get_receipt; file name, path, category and notes are among
  // those left out.
  EXPECT_EQ(keys_of(rows[0]), (std::vector<std::string>{"id", "original_name", "file_size", "mime_type",
                                                        "status", "vendor_name", "amount",
                                                        "receipt_date", "bill_id", "created_at"}));
}

// Follows three receipts through the review actions. The steps build on each other: r1 is
// processed twice and then discarded, r2 is processed, and r3 has to stay pending through a
// refused action.
TEST_F(ReceiptInbox, ReviewActionsAndCount) {
  const auto bill_a = bill(), bill_b = bill();
  const auto r1 = upload("1.png", png("1")), r2 = upload("2.png", png("2")), r3 = upload("3.png", png("3"));
  EXPECT_EQ(ok("get_pending_receipts_count"), 3);
  ok("mark_receipt_processed", {{"receiptId", r1}, {"billId", bill_a}});
  // Processing a receipt that is already processed is allowed and replaces its bill; the second
  // call wins.
  ok("mark_receipt_processed", {{"receiptId", r1}, {"billId", bill_b}});
  EXPECT_EQ(ok("get_receipt", {{"id", r1}})["bill_id"], bill_b);
  EXPECT_EQ(ok("get_receipt", {{"id", r1}})["status"], "processed");
  ok("discard_receipt", {{"id", r1}});
  // Discarding also clears the link to the bill, so a discarded receipt does not go on pointing at
  // bill_b.
  EXPECT_EQ(ok("get_receipt", {{"id", r1}})["bill_id"], nullptr);
  EXPECT_EQ(ok("get_receipt", {{"id", r1}})["status"], "discarded");
  ok("mark_receipt_processed", {{"receiptId", r2}, {"billId", bill_a}});
  // r1 is discarded and r2 processed, which leaves r3 as the one pending.
  EXPECT_EQ(ok("get_pending_receipts_count"), 1);
  // Discarding an unknown receipt succeeds and does nothing, while get_receipt with the same id is
  // refused below.
  EXPECT_EQ(ok("discard_receipt", {{"id", 999}}), nullptr);
  // The bill must exist. rfind with position 0 tests for a prefix, and the following check shows
  // that the refusal left the receipt's status alone.
  EXPECT_EQ(refused("mark_receipt_processed", {{"receiptId", r3}, {"billId", 999}}).rfind("Validation error: ", 0), 0u);
  EXPECT_EQ(ok("get_receipt", {{"id", r3}})["status"], "pending");
  EXPECT_EQ(refused("get_receipt", {{"id", 999}}), "Not found: Receipt 999 not found");
  EXPECT_EQ(count("audit_log"), 3);  // the three uploads only
}

// An edit sends the complete receipt back, file fields included. Those are required in the
// arguments but their values are not taken over, so a caller cannot point a receipt at another
// file; the review fields are saved.
TEST_F(ReceiptInbox, UpdateKeepsFileParticulars) {
  const auto id = upload("a.png", png("abc"));
  json r = ok("get_receipt", {{"id", id}});
  // A copy taken before the edits below, used to show that the file fields did not change.
  const json stored = r;
  r["file_name"] = "other.png";
  r["file_path"] = "/etc/passwd";
  r["file_size"] = 1;
  r["vendor_name"] = "Shop";
  r["amount"] = -3.5;
  r["receipt_date"] = "2024-07-04";
  r["status"] = "discarded";
  r["bill_id"] = bill();
  EXPECT_EQ(ok("update_receipt", {{"receipt", r}}), nullptr);
  const json after = ok("get_receipt", {{"id", id}});
  for (const char* key : {"file_name", "original_name", "file_path", "file_size", "mime_type"})
    EXPECT_EQ(after[key], stored[key]) << key;
  EXPECT_EQ(after["vendor_name"], "Shop");
  EXPECT_EQ(after["amount"], -3.5);
  EXPECT_EQ(after["receipt_date"], "2024-07-04");
  EXPECT_EQ(after["status"], "discarded");

  // From here r is broken and repaired one field at a time, so each refusal has a single cause. A
  // repair left out would let an earlier fault answer for a later one.
  r["id"] = nullptr;
  EXPECT_EQ(refused("update_receipt", {{"receipt", r}}), "Validation error: Receipt ID required");
  r["id"] = id;
  r["receipt_date"] = "not a date";  // a receipt's date is a day, never stored as other text
  EXPECT_EQ(refused("update_receipt", {{"receipt", r}}),
            "invalid args `receipt` for command `update_receipt`: Receipt date must be a date written "
            "YYYY-MM-DD, not \"not a date\".");
  r["receipt_date"] = "2024-07-04";
  r["status"] = "Reviewed";
  EXPECT_TRUE(refused("update_receipt", {{"receipt", r}}).starts_with("invalid args "));
  // The path must be present although its value is ignored, which is why any text, "x" below,
  // satisfies the parser.
  r.erase("file_path");
  r["status"] = "reviewed";
  EXPECT_NE(refused("update_receipt", {{"receipt", r}}).find("file_path"), std::string::npos);
  r["file_path"] = "x";
  r["id"] = 999;
  // Updating an id that does not exist is accepted silently and creates no row, as the count
  // confirms.
  EXPECT_EQ(ok("update_receipt", {{"receipt", r}}), nullptr);
  EXPECT_EQ(count("receipts"), 1);
  // The one entry is from the upload; neither the saved edit nor the refused ones are audited.
  EXPECT_EQ(count("audit_log"), 1);
}

TEST_F(ReceiptInbox, ImageAndDeletion) {
  // A NUL and bytes outside ASCII show that the content survives storage and download unchanged.
  // The explicit length of 3 is needed because the literal begins with the NUL.
  const std::string image = png(std::string("\x00\xff\x10", 3));
  const auto id = upload("a.png", image);
  EXPECT_EQ(downloaded(ok("get_receipt_image", {{"id", id}})), image);
  const auto empty = upload("e.png", png());
  EXPECT_EQ(downloaded(ok("get_receipt_image", {{"id", empty}})), png());
  EXPECT_EQ(refused("get_receipt_image", {{"id", 999}}), "Not found: Receipt 999 not found");

  EXPECT_EQ(ok("delete_receipt", {{"id", id}}), nullptr);
  // The remaining file belongs to the second upload, so deletion removed the file of its own row
  // and no other.
  EXPECT_EQ(files_in("receipts").size(), 1u);
  EXPECT_EQ(text("SELECT old_values FROM audit_log WHERE action = 'DELETE'"), R"({"original_name":"a.png"})");
  // nullopt stands for SQL NULL: a deletion records old values and has no new ones.
  EXPECT_EQ(text("SELECT new_values FROM audit_log WHERE action = 'DELETE'"), std::nullopt);
  EXPECT_EQ(refused("delete_receipt", {{"id", id}}), fmt::format("Not found: Receipt {} not found", id));
  // The refused second deletion added no audit entry.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE action = 'DELETE'"), 1);

  // A file removed by hand: the image cannot be read, the deletion still goes through.
  std::filesystem::remove(dir.path() / "receipts" / std::string(ok("get_receipt", {{"id", empty}})["file_name"]));
  EXPECT_EQ(refused("get_receipt_image", {{"id", empty}}),
            "Failed to read receipt file: The file or folder does not exist");
  EXPECT_EQ(ok("delete_receipt", {{"id", empty}}), nullptr);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE action = 'DELETE'"), 2);
}

// A row from a copy made on another machine, or edited by hand, names a file by a path or name
// outside the folder: it counts as its file missing, and the outside file is never read or removed.
TEST_F(ReceiptInbox, RowPointingOutsideFolderCountsAsMissing) {
  const auto victim = outside_file("victim.png", png("secret"));
  const auto id = upload("a.png", png("abc"));
  // The names try an absolute path, a climb out of the folder, a plain name that exists only
  // outside, and one that begins like a stored name and then climbs. The last shows that a UUID at
  // the start is not enough. These names go into the SQL text as they are, so they must not
  // contain a single quote.
  struct Case {
    std::string file_name;
  } cases[] = {{victim.string()}, {"../../" + victim.filename().string()}, {"victim.png"},
               {"0f8fad5b-d9cb-469f-a165-70867728950e/../../victim.png"}};
  for (const auto& c : cases) {
    exec("UPDATE receipts SET file_name = '" + c.file_name + "', file_path = '" + victim.string() +
         "' WHERE id = " + std::to_string(id));
    EXPECT_EQ(refused("get_receipt_image", {{"id", id}}),
              "Failed to read receipt file: The file or folder does not exist") << c.file_name;
    // The path is repeated as every stored value a refusal quotes: cut past its first characters,
    // which a temporary folder's long name reaches.
    EXPECT_EQ(refused("scan_receipt", {{"id", id}}),
              "Not found: Receipt file not found: " + unicode::echoed(victim.string()))
        << c.file_name;
  }
  EXPECT_EQ(ok("delete_receipt", {{"id", id}}), nullptr);
  // Deleting the row succeeded although its file counted as missing, and the file it pointed at is
  // still there.
  EXPECT_TRUE(std::filesystem::exists(victim));
  // The upload's own file has no row now; it is the one the row named before it was changed.
  for (const auto& f : files_in("receipts")) std::filesystem::remove(dir.path() / "receipts" / f);
}

// Attachments hang on a pair of record type and id. In this test no invoice 7 or bill 3 is created
// first, and the uploads still succeed.
TEST_F(ReceiptInbox, AttachmentsOnAnyRecord) {
  auto add = [&](std::string type, std::int64_t owner, std::string name, std::string bytes) {
    return ok("upload_attachment", {{"entityType", type}, {"entityId", owner}, {"originalName", name},
                                    {"fileDataBase64", base64::encode(bytes)}, {"description", nullptr}})
        .get<std::int64_t>();
  };
  const auto scan = add("invoice", 7, "Scan.PDF", "%PDF-1.4");
  // Only the first attachment exists at this point, so it alone is moved into the past. The next
  // upload is then certain to be newer, which fixes the order checked below.
  exec("UPDATE attachments SET created_at = '2020-01-01 00:00:00'");
  const auto readme = add("invoice", 7, "README", "");
  // The type is matched with its case: this one belongs to "Invoice" and must not appear in the
  // list for "invoice".
  add("Invoice", 7, "other.txt", "t");
  add("bill", 3, "x./../../evil", "e");
  // Row ids are counted per table, so the table name is needed along with the record id to pick
  // the right audit entry.
  EXPECT_EQ(text("SELECT new_values FROM audit_log WHERE record_id = " + std::to_string(scan) +
                 " AND table_name = 'attachments'"),
            R"({"entity_type":"invoice","original_name":"Scan.PDF"})");
  const json list = ok("get_attachments", {{"entityType", "invoice"}, {"entityId", 7}});
  // Fatal because the following lines index both elements.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], readme);
  EXPECT_EQ(list[1]["mime_type"], "application/pdf");
  EXPECT_EQ(list[0]["mime_type"], nullptr);
  EXPECT_EQ(keys_of(list[0]), (std::vector<std::string>{"id", "original_name", "file_size", "mime_type",
                                                         "description", "created_at"}));
  // A length of 36 is the UUID alone: a name without a dot adds no suffix.
  EXPECT_EQ(text("SELECT file_name FROM attachments WHERE id = " + std::to_string(readme))->size(), 36u);
  EXPECT_EQ(ok("get_attachments", {{"entityType", "bill"}, {"entityId", 4}}), json::array());

  const json down = ok("download_attachment", {{"attachmentId", scan}});
  EXPECT_EQ(keys_of(down), (std::vector<std::string>{"original_name", "mime_type", "data_base64"}));
  EXPECT_EQ(downloaded(down["data_base64"]), "%PDF-1.4");
  EXPECT_EQ(refused("download_attachment", {{"attachmentId", 999}}), "Attachment not found");

  ok("update_attachment_description", {{"attachmentId", scan}, {"description", ""}});
  // An empty description is kept as empty text and not turned into null.
  EXPECT_EQ(ok("get_attachments", {{"entityType", "invoice"}, {"entityId", 7}})[1]["description"], "");
  EXPECT_EQ(ok("update_attachment_description", {{"attachmentId", 999}, {"description", "x"}}), nullptr);

  EXPECT_EQ(ok("delete_attachment", {{"attachmentId", scan}}), nullptr);
  // For an attachment the deletion entry holds an empty text as old values, not NULL and not the
  // name, unlike the deletion of a receipt.
  EXPECT_EQ(text("SELECT old_values FROM audit_log WHERE action = 'DELETE'"), "");
  EXPECT_EQ(refused("delete_attachment", {{"attachmentId", scan}}), fmt::format("Attachment {} not found", scan));
  EXPECT_EQ(integer("SELECT COUNT(*) FROM audit_log WHERE action = 'DELETE'"), 1);

  // A foreign row: nothing outside the folder is read or removed.
  const auto victim = outside_file("victim.txt", "secret");
  // Read before the row is overwritten below; afterwards nothing in the table leads to the real
  // file, which the test has to remove itself.
  const std::string readme_file = *text("SELECT file_name FROM attachments WHERE id = " + std::to_string(readme));
  exec("UPDATE attachments SET file_name = '../../victim.txt', file_path = '" + victim.string() +
       "' WHERE id = " + std::to_string(readme));
  EXPECT_EQ(refused("download_attachment", {{"attachmentId", readme}}),
            "Failed to read attachment file: The file or folder does not exist");
  EXPECT_EQ(ok("delete_attachment", {{"attachmentId", readme}}), nullptr);
  EXPECT_TRUE(std::filesystem::exists(victim));
  // The README's file lost its row's name above: it goes by hand.
  std::filesystem::remove(dir.path() / "attachments" / readme_file);
}

// An attachment is kept only as the kind its name says; an image or a PDF keeps its content's
// type, a name that says nothing keeps nothing and is not judged.
TEST_F(ReceiptInbox, AttachmentIsTheKindItsNameSays) {
  // These samples contain NUL bytes, so their lengths are given; otherwise they would be cut at
  // the first one.
  const std::string exe("MZ\x90\0\3\0\0\0", 8), ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0", 9);
  const std::string zip("PK\x03\x04\x14\0", 6), utf16("\xFF\xFEh\0i\0", 6);
  // An empty refusal marks a case that is kept, and a null mime there means that no type is
  // stored, as for "tool.exe". Any image will do for an image name, so PNG bytes in "photo.jpg"
  // are kept as image/png, but the same bytes in "scan.pdf" are refused. A NUL rules out plain
  // text, yet the utf16 sample passes with its byte order mark in front.
  struct Case {
    std::string_view name;
    std::string bytes;
    json mime;                 // what is kept, when it is
    std::string_view refusal;  // else the refusal
  } cases[] = {
      {"photo.png", exe, nullptr, "This file is not an image as its name says, so it was not saved"},
      {"photo.jpg", png(), "image/png", ""},
      {"scan.pdf", "SECRET 4471", nullptr, "This file is not a PDF as its name says, so it was not saved"},
      {"scan.pdf", png(), nullptr, "This file is not a PDF as its name says, so it was not saved"},
      {"notes.txt", std::string("a\0b", 3), nullptr, "This file is not a text file as its name says, so it was not saved"},
      {"notes.TXT", utf16, "text/plain", ""},
      {"data.csv", "a,b\n1,2\n", "text/csv", ""},
      {"report.docx", zip, "application/vnd.openxmlformats-officedocument.wordprocessingml.document", ""},
      {"report.docx", ole, nullptr, "This file is not a Word document as its name says, so it was not saved"},
      {"old.xls", ole, "application/vnd.ms-excel", ""},
      {"old.xls", exe, nullptr, "This file is not an Excel workbook as its name says, so it was not saved"},
      {"bundle.zip", zip, "application/zip", ""},
      {"tool.exe", exe, nullptr, ""},
  };
  std::size_t kept = 0;
  for (const auto& c : cases) {
    const json args = {{"entityType", "bill"}, {"entityId", 1}, {"originalName", c.name},
                       {"fileDataBase64", base64::encode(c.bytes)}, {"description", nullptr}};
    if (!c.refusal.empty()) {
      EXPECT_EQ(refused("upload_attachment", args), c.refusal) << c.name;
      continue;
    }
    const auto id = ok("upload_attachment", args);
    ++kept;
    // SQL NULL and a null mime are both mapped to the word "null", so one comparison serves typed
    // and untyped attachments.
    EXPECT_EQ(text("SELECT mime_type FROM attachments WHERE id = " + id.dump()).value_or("null"),
              c.mime.is_null() ? "null" : std::string(c.mime))
        << c.name;
  }
  // Seven of the thirteen cases are kept. The counts of rows, files and audit entries must all
  // agree with that, which shows that the six refusals left nothing behind.
  EXPECT_EQ(kept, 7u);
  EXPECT_EQ(count("attachments"), 7);
  EXPECT_EQ(files_in("attachments").size(), 7u);
  EXPECT_EQ(count("audit_log"), 7);
}

}  // namespace
}  // namespace velquorn::test
