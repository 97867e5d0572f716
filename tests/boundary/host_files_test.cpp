// Receipts, attachments and custom reports through the host, on a table of calls by users of
// different grants: each call's answer, the notices it sent, the audit rows it added and the
// rows and files it left are compared with a recording (tests/data/host_files_calls.txt). The
// recording was made from the host's operations as they stood before they were drawn from the
// commands' contracts, so it holds them to the same answers, refusals, rows and notices. One
// answer was changed since, on purpose: an attachment whose content is not what its name says is
// refused in the words the page shows (the attachment command's plain sentence), where the
// host's own steps once put the validation prefix before them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "boundary/commands/outside_exchange.h"
#include "boundary/remote_company.h"
#include "common/base64.h"
#include "services/reports/report_catalogue.h"
#include "support/recorded_rows.h"

namespace velquorn::test {
namespace {

namespace outside = boundary::commands::outside;
using boundary::AreaGrants;

// Plain text without a zero byte, so the view's length covers the whole content. It is the body of
// most uploads that are meant to be accepted.
constexpr std::string_view kHostFilePdf = "%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n";
// The eight bytes a PNG file starts with, then a few of its header.
const std::string kHostFilePng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\rIHDR", 8);

// One area's bit as a mask. Masks for several areas are joined with `|`, which yields an int,
// hence the cast back where Eve's grants are built.
std::uint8_t host_file_grant(Area a) { return AreaGrants::bit(a); }

// Collects a single text over the whole test: each `call` appends what it caused, `settled`
// replaces what changes between runs, and the result is compared once at the end. The sessions
// differ in their grants so that the same operation can be tried by users who should get different
// answers.
class HostFiles : public RemoteCompanyTest {
 protected:
  void SetUp() override {
    RemoteCompanyTest::SetUp();
    // The first mask holds purchasing and the second nothing, which makes Ray the reader whose
    // changes are refused in the calls below.
    reader = session(10, "Ray", AreaGrants{false, host_file_grant(Area::purchasing), 0});
    // Banking in both masks and no other area, so Bea serves as the user from outside the areas
    // these files and reports belong to.
    bea = session(9, "Bea", AreaGrants{false, host_file_grant(Area::banking), host_file_grant(Area::banking)});
    root = session(1, "Root", AreaGrants{true, 0x1f, 0x1f});
    carol = session(21, "Carol", AreaGrants{false, host_file_grant(Area::books), 0});
    // Eve has payroll on top of Carol's books, so the two differ in one area when the same reports
    // are run for both.
    eve = session(23, "Eve", AreaGrants{false, static_cast<std::uint8_t>(host_file_grant(Area::books) | host_file_grant(Area::payroll)), 0});
  }
  void TearDown() override {
    // The limits live outside the fixture. If an ASSERT ends the test early, this still puts them
    // back before another test runs.
    outside::set_outside_limits_for_tests(std::nullopt);
    RemoteCompanyTest::TearDown();
  }

  // One call and what it left: the answer, the notices, the audit rows, and for a call that may
  // write, the receipts' and attachments' rows and the files kept beside the company (when they
  // differ from the last ones written).
  void call(std::string_view label, boundary::RemoteSession& who, std::string_view operation, const json& args) {
    // The count of notices and the highest audit id are both taken before the call, so that what
    // is traced afterwards belongs to this call alone.
    const std::size_t seen = notices().size();
    // An empty log has no highest id; COALESCE turns that into 0, and the first row written is
    // still picked up.
    const std::int64_t audited = query_int(*db, "SELECT COALESCE(MAX(id), 0) FROM audit_log");
    const json reply = ask(who, operation, args);
    trace_ += fmt::format("== {} ({} by {})\n", label, operation, who.display_name);
    trace_ += "answer: " + plain_json(reply).dump() + "\n";
    const auto sent = notices_since(seen);
    // Written only when something was sent, so a call without this line in the recording announced
    // nothing.
    if (!sent.empty()) trace_ += "notices: " + sent.dump() + "\n";
    const std::string audit = rows_as_text(
        *db,
        fmt::format("SELECT table_name, record_id, action, user_id, old_values, new_values FROM audit_log WHERE id > {} "
                    "ORDER BY id",
                    audited),
        {});
    if (!audit.empty()) trace_ += "audit:\n" + audit;
    // Decided by the operation's name. An operation that changes these tables under another prefix
    // would go unnoticed until the next upload or deletion is traced.
    if (operation.starts_with("upload_") || operation.starts_with("delete_")) {
      std::string kept = "receipts:\n" + rows_as_text(*db, "SELECT * FROM receipts ORDER BY id");
      kept += "attachments:\n" + rows_as_text(*db, "SELECT * FROM attachments ORDER BY id");
      kept += "files:";
      for (const char* folder : {"receipts", "attachments"}) {
        std::vector<std::string> names;
        const auto dir = db->path().parent_path() / folder;
        // Iterating a folder that does not exist throws, and before the first upload it may not be
        // there. It then counts as 0.
        if (std::filesystem::exists(dir))
          for (const auto& f : std::filesystem::directory_iterator(dir)) names.push_back(f.path().filename().string());
        std::ranges::sort(names);
        // Only the number of files goes into the trace. It shows whether a refused upload left a
        // file behind or a deletion took one away.
        kept += fmt::format(" {}={}", folder, names.size());
      }
      kept += "\n";
      // Compared with the last state before that state is replaced below; moving first would lose
      // what is needed here. A refused call then adds one short line instead of repeating the
      // tables, and the first write is given in full because `kept_` starts empty.
      trace_ += kept == kept_ ? std::string("rows as they were\n") : kept;
      kept_ = std::move(kept);
    }
  }
  // The trace with what differs from one run to the next put in words: the company's folder, the
  // names the host drew for stored files, and the clock's readings.
  std::string settled(std::string text) {
    const std::string folder = db->path().parent_path().string();
    // Goes on from the place just replaced, where the shorter text now stands, so several paths in
    // one trace are found one after another.
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
      text.replace(at, folder.size(), "<company>");
    // Matches 32 hex digits in groups of 8, 4, 4, 4 and 12, with the file's ending if there is
    // one. The ending is part of the match, so the same digits with and without it count as two
    // names.
    const std::regex stored_name(R"re([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}(\.[A-Za-z0-9]+)?)re");
    std::string out;
    std::vector<std::string> seen_names;
    // The iterator reads from `text` while it runs, so `text` must not change in this loop. That
    // is why the result is put together in `out`.
    auto it = std::sregex_iterator(text.begin(), text.end(), stored_name);
    std::size_t last = 0;
    for (; it != std::sregex_iterator(); ++it) {
      const std::string found = it->str();
      // Names are numbered in the order they first appear, and a repeated name keeps its number.
      // Three matches A, B, A become stored 1, stored 2, stored 1, so the recording still shows
      // that a reply and a row speak of the same file.
      auto place = std::ranges::find(seen_names, found);
      if (place == seen_names.end()) {
        seen_names.push_back(found);
        // push_back may move the vector's storage and leave the old iterator dangling, so the
        // place is taken again.
        place = seen_names.end() - 1;
      }
      // Copies the stretch between the previous match and this one, which keeps everything that is
      // not a stored name.
      out += text.substr(last, static_cast<std::size_t>(it->position()) - last);
      out += fmt::format("<stored {}>", place - seen_names.begin() + 1);
      last = static_cast<std::size_t>(it->position() + it->length());
    }
    // The rest after the last match, or the whole text when nothing matched.
    out += text.substr(last);
    // Needs a date and a time together: 2024-06-03 10:20:30 is replaced, while a bare date such as
    // 2024-05-01 stays and is compared. Whatever follows the seconds also stays.
    return std::regex_replace(out, std::regex(R"(\d{4}-\d{2}-\d{2}[ T]\d{2}:\d{2}:\d{2})"), "<time>");
  }

  boundary::RemoteSession reader, bea, root, carol, eve;
  // Grows through the whole test and is compared as one text, so a difference in one call leaves
  // the others readable beside it.
  std::string trace_;
  std::string kept_;  // the rows and files as last written into the trace
};

// The smallest complete upload: a name and base64 content, with no type given. Calls that test a
// missing or wrong member write their arguments out instead.
json host_receipt_upload(std::string_view name, std::string_view bytes) {
  return json{{"original_name", name}, {"file_data_base64", base64::encode(bytes)}};
}
// Each upload made here carries the same PDF for record 1, so the calls that use it differ only in
// the record's kind and the file's name.
json host_attachment_upload(std::string_view type, std::string_view name) {
  return json{{"entity_type", type}, {"entity_id", 1}, {"original_name", name}, {"file_data_base64", base64::encode(kHostFilePdf)}};
}
// A query of a source's first field, or of none for a source the catalogue lacks.
json host_report_query(std::string_view source) {
  json columns = json::array();
  // Taking the first field from the catalogue gives a column that exists for the source, without
  // naming fields here. A source that isn't found leaves the list empty, and the query is still
  // sent.
  for (const auto& s : report_catalogue::sources())
    if (s.key == source && !s.fields.empty()) columns.push_back(s.fields.front().key);
  return json{{"data_source", source}, {"columns", columns}, {"filters", json::array()}};
}

// One long sequence, not a set of separate cases. Later calls refer to ids handed out by earlier
// ones, so inserting, moving or dropping a call can shift those ids and change much of the
// recording after it.
TEST_F(HostFiles, ReceiptsAttachmentsAndReportsAnswerStoreAndAnnounceAsRecorded) {
  // Gives the sales side one customer with one sent invoice, which the attachments for invoice 1
  // refer to.
  exec_sql(*db,
           "INSERT INTO customers (company_name) VALUES ('Alder');"
           "INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status, subtotal, tax_amount, "
           "total, amount_paid, balance_due) SELECT 'INV-1', id, '2024-05-01', '2024-05-31', 'sent', 100, 0, 100, 0, "
           "100 FROM customers");

  // Receipts: uploaded by their content, read back, deleted.
  const json bytes_list = json::array({'%', 'P', 'D', 'F', '-', '1'});
  // Each character in the list becomes a JSON number, '%' being 37. The name tries to climb two
  // folders up; the stored file is looked up further down by the name in its row, in the receipts
  // folder.
  call("a receipt as a list of byte values", ann, "upload_receipt",
       {{"original_name", "../../scan.pdf"}, {"file_data", bytes_list}});
  // The content is a PNG while the sender calls it a GIF, so the recorded row shows which of the
  // two was kept.
  call("a receipt as base64, with the sender's type", ann, "upload_receipt",
       {{"original_name", "shot.png"}, {"file_data_base64", base64::encode(kHostFilePng)}, {"mime_type", "image/gif"}});
  call("a receipt with a null type", ann, "upload_receipt",
       {{"original_name", "b.pdf"}, {"file_data_base64", base64::encode(kHostFilePdf)}, {"mime_type", nullptr}});
  // Seven characters cannot be complete base64, which comes in groups of four once padded.
  call("broken base64", ann, "upload_receipt", {{"original_name", "a.pdf"}, {"file_data_base64", "JVBERi0"}});
  // Both ways of sending bytes are present here, and the base64 member has the wrong type.
  call("base64 that is not a text falls back to the list", ann, "upload_receipt",
       {{"original_name", "a.pdf"}, {"file_data_base64", 5}, {"file_data", bytes_list}});
  call("arguments by position", ann, "upload_receipt", json::array({"a.pdf"}));
  call("no arguments", ann, "upload_receipt", nullptr);
  call("no bytes", ann, "upload_receipt", {{"original_name", "a.pdf"}});
  call("bytes as a text list", ann, "upload_receipt", {{"original_name", "a.pdf"}, {"file_data", "JVBE"}});
  // The first value, 37, is a valid byte, so the answer has to come from the second one. The
  // negative byte below is built the same way.
  call("a byte over 255", ann, "upload_receipt", {{"original_name", "a.pdf"}, {"file_data", json::array({37, 300})}});
  call("a negative byte", ann, "upload_receipt", {{"original_name", "a.pdf"}, {"file_data", json::array({37, -1})}});
  call("no name", ann, "upload_receipt", {{"file_data_base64", base64::encode(kHostFilePdf)}});
  call("a name that is a number", ann, "upload_receipt", {{"original_name", 5}, {"file_data_base64", base64::encode(kHostFilePdf)}});
  call("a type that is a number", ann, "upload_receipt",
       {{"original_name", "a.pdf"}, {"file_data_base64", base64::encode(kHostFilePdf)}, {"mime_type", 7}});
  // The name claims a PDF and the content is plain text, which separates judging by name from
  // judging by content.
  call("content of no receipt's kind", ann, "upload_receipt", host_receipt_upload("notes.pdf", "hello, world"));
  call("empty content", ann, "upload_receipt", host_receipt_upload("empty.pdf", ""));
  // A well-formed upload, as is Bea's below, so the grants alone can account for the answers.
  call("a reader may not upload", reader, "upload_receipt", host_receipt_upload("r.pdf", kHostFilePdf));
  call("banking may not upload", bea, "upload_receipt", host_receipt_upload("r.pdf", kHostFilePdf));

  // Images are read here because receipts 1 to 3 are changed or deleted further down.
  call("the image", ann, "get_receipt_image", {{"id", 1}});
  call("the image by position", reader, "get_receipt_image", json::array({2}));
  call("the image without an id", ann, "get_receipt_image", json::object());
  call("the image of a text id", ann, "get_receipt_image", {{"id", "1"}});
  call("the image of no receipt", ann, "get_receipt_image", {{"id", 999}});
  call("the image for banking", bea, "get_receipt_image", {{"id", 1}});

  // The deletions that should fail come before those that succeed, while receipt 3 still exists.
  // Its row staying in place is then part of what the trace shows.
  call("a receipt that is not there", ann, "delete_receipt", {{"id", 999}});
  call("deleting without an id", ann, "delete_receipt", json::object());
  call("deleting a text id", ann, "delete_receipt", {{"id", "3"}});
  call("a reader may not delete", reader, "delete_receipt", {{"id", 3}});
  call("a receipt deleted", ann, "delete_receipt", {{"id", 3}});
  call("a receipt deleted by position", ann, "delete_receipt", json::array({2}));
  // Repeats the id deleted two calls earlier, to record how a deleted receipt is answered.
  call("the image once deleted", ann, "get_receipt_image", {{"id", 3}});
  // The host chose the stored name, so it has to be read from the row. If there is no such row,
  // "none" leads to a path that does not exist.
  const auto scan = db->path().parent_path() / "receipts" /
                    query_text(*db, "SELECT file_name FROM receipts WHERE id = 1").value_or("none");
  // remove returns false when there was nothing to remove. The test stops there, because the next
  // two calls mean something only when the row remains and its file is gone.
  ASSERT_TRUE(std::filesystem::remove(scan)) << scan;
  call("the image whose file is gone", ann, "get_receipt_image", {{"id", 1}});
  // The row is still there without its file, so this records whether such a receipt can be cleared
  // away.
  call("a receipt whose file is gone, deleted", ann, "delete_receipt", {{"id", 1}});
  call("another receipt", ann, "upload_receipt", host_receipt_upload("last.pdf", kHostFilePdf));

  // Attachments: shared by the area of the record they are attached to.
  call("an invoice's file", root, "upload_attachment", host_attachment_upload("invoice", "../x.pdf"));
  // Later calls know the first four attachments by number: 1 the invoice's, 2 this bill's, 3 the
  // employee's and 4 the one of no shared kind.
  call("a bill's file, described", ann, "upload_attachment",
       {{"entity_type", "bill"}, {"entity_id", 1}, {"original_name", "bill.pdf"}, {"description", "May"},
        {"file_data_base64", base64::encode(kHostFilePdf)}});
  // Sent by Root, because the same upload by Ann is one of the refusals recorded below. The file
  // then exists for her attempts to read and delete it.
  call("an employee's file", root, "upload_attachment", host_attachment_upload("employee", "w4.pdf"));
  call("a file on no shared kind", root, "upload_attachment", host_attachment_upload("widget", "w.pdf"));
  call("a file as a list of byte values", ann, "upload_attachment",
       {{"entity_type", "invoice"}, {"entity_id", 1}, {"original_name", "l.txt"}, {"file_data", bytes_list}});
  call("a null description", ann, "upload_attachment",
       {{"entity_type", "invoice"}, {"entity_id", 1}, {"original_name", "n.pdf"}, {"description", nullptr},
        {"file_data_base64", base64::encode(kHostFilePdf)}});
  call("a description that is a number", ann, "upload_attachment",
       {{"entity_type", "invoice"}, {"entity_id", 1}, {"original_name", "n.pdf"}, {"description", 4},
        {"file_data_base64", base64::encode(kHostFilePdf)}});
  call("a text record id", ann, "upload_attachment",
       {{"entity_type", "invoice"}, {"entity_id", "1"}, {"original_name", "n.pdf"}, {"file_data_base64", base64::encode(kHostFilePdf)}});
  call("no kind of record", ann, "upload_attachment",
       {{"entity_id", 1}, {"original_name", "n.pdf"}, {"file_data_base64", base64::encode(kHostFilePdf)}});
  call("a file by position", ann, "upload_attachment", json::array({"invoice", 1, "p.pdf"}));
  // Neither character belongs to the base64 alphabet, so this fails in decoding, unlike the
  // receipt whose text was cut short.
  call("a broken file", ann, "upload_attachment",
       {{"entity_type", "invoice"}, {"entity_id", 1}, {"original_name", "n.pdf"}, {"file_data_base64", "!!"}});
  call("an empty name", ann, "upload_attachment", host_attachment_upload("invoice", ""));
  // The content begins with MZ, the mark of a Windows program, under a picture's name.
  call("a program named as a picture", ann, "upload_attachment",
       {{"entity_type", "invoice"}, {"entity_id", 1}, {"original_name", "tool.png"},
        {"file_data_base64", base64::encode("MZ\x90\x00")}});
  // The next four uploads are complete and correctly formed. What varies is who sends them and the
  // kind of record, so the answers show how the area is chosen for each kind.
  call("a reader may not attach", reader, "upload_attachment", host_attachment_upload("bill", "r.pdf"));
  call("a reader on no shared kind", reader, "upload_attachment", host_attachment_upload("widget", "r.pdf"));
  call("sales may not attach to pay", ann, "upload_attachment", host_attachment_upload("employee", "r.pdf"));
  call("books may not attach to an account", carol, "upload_attachment", host_attachment_upload("account", "r.pdf"));

  // Shared by the calls of three users, so a difference between their answers comes from the user
  // or from how the arguments are passed.
  const json bill_list = {{"entity_type", "bill"}, {"entity_id", 1}};
  call("a bill's files", ann, "get_attachments", bill_list);
  call("a bill's files for a reader", reader, "get_attachments", bill_list);
  call("a bill's files by position", reader, "get_attachments", json::array({"bill", 1}));
  call("a bill's files for banking", bea, "get_attachments", bill_list);
  call("an employee's files for sales", ann, "get_attachments", {{"entity_type", "employee"}, {"entity_id", 1}});
  call("files of no shared kind", ann, "get_attachments", {{"entity_type", "widget"}, {"entity_id", 1}});
  // Asked by Root with the same arguments Ann sent just before, which sets the administrator's
  // answer beside hers.
  call("files of no shared kind for the administrator", root, "get_attachments", {{"entity_type", "widget"}, {"entity_id", 1}});
  call("files without a record id", ann, "get_attachments", {{"entity_type", "invoice"}});
  call("files without arguments", ann, "get_attachments", nullptr);
  call("files of a number kind", ann, "get_attachments", {{"entity_type", 3}, {"entity_id", 1}});
  call("an invoice's files", ann, "get_attachments", {{"entity_type", "invoice"}, {"entity_id", 1}});

  // Downloads run before any attachment is deleted, so ids 1 to 4 still lead to the files uploaded
  // above.
  call("a bill's file downloaded", reader, "download_attachment", {{"attachment_id", 2}});
  call("downloaded by position", ann, "download_attachment", json::array({1}));
  call("an employee's file for sales", ann, "download_attachment", {{"attachment_id", 3}});
  call("a file of no shared kind", ann, "download_attachment", {{"attachment_id", 4}});
  call("a file of no shared kind for the administrator", root, "download_attachment", {{"attachment_id", 4}});
  call("no such file", ann, "download_attachment", {{"attachment_id", 999}});
  // The same missing id as in the call before, from a user with other grants. The pair records
  // whether a user outside the area gets a different answer for a file that does not exist.
  call("no such file for banking", bea, "download_attachment", {{"attachment_id", 999}});
  call("download without an id", ann, "download_attachment", json::object());
  call("download of a text id", ann, "download_attachment", {{"attachment_id", "2"}});
  call("a bill's file for banking", bea, "download_attachment", {{"attachment_id", 2}});

  // As with the receipts, refused deletions come first. Attachments 2 and 4 have to survive them,
  // since they are deleted for real a few calls later.
  call("a reader may not delete a file", reader, "delete_attachment", {{"attachment_id", 2}});
  call("sales may not delete pay's file", ann, "delete_attachment", {{"attachment_id", 3}});
  call("deleting a file of no shared kind", ann, "delete_attachment", {{"attachment_id", 4}});
  call("deleting without an id", ann, "delete_attachment", json::object());
  call("deleting no such file", ann, "delete_attachment", {{"attachment_id", 999}});
  call("a bill's file deleted", ann, "delete_attachment", {{"attachment_id", 2}});
  call("a file of no shared kind deleted", root, "delete_attachment", json::array({4}));
  // The id was removed by the call just before, so this records the answer to a second deletion.
  call("deleted twice", root, "delete_attachment", {{"attachment_id", 4}});
  // Unlike a receipt, whose row gives a file name to join to its folder, an attachment's row holds
  // a path that is used as it stands.
  const auto invoice_file = query_text(*db, "SELECT file_path FROM attachments WHERE id = 1").value_or("none");
  ASSERT_TRUE(std::filesystem::remove(invoice_file)) << invoice_file;
  // Bea asks while the row exists and the file does not, so her answer shows whether the grant or
  // the missing file is looked at first. Ann's call below gives the other answer.
  call("a file that is gone, refused first", bea, "download_attachment", {{"attachment_id", 1}});
  call("a file that is gone", ann, "download_attachment", {{"attachment_id", 1}});
  // Comes last of the three, since it takes away the row the two downloads need.
  call("a file that is gone, deleted", ann, "delete_attachment", {{"attachment_id", 1}});

  // While another user holds maintenance, changes wait; reads and the holder's own go on.
  call("maintenance", root, "enter_maintenance", {{"force", true}});
  call("an upload in maintenance", ann, "upload_attachment", host_attachment_upload("invoice", "m.pdf"));
  call("a reader's upload in maintenance", reader, "upload_attachment", host_attachment_upload("bill", "m.pdf"));
  call("an unshared upload in maintenance", ann, "upload_attachment", host_attachment_upload("widget", "m.pdf"));
  // Attachment 5 has to outlast this attempt: it is downloaded during maintenance and again under
  // the small reply limit.
  call("a deletion in maintenance", ann, "delete_attachment", {{"attachment_id", 5}});
  // Two reasons to refuse meet here, a missing record and maintenance, and the recording fixes
  // which one is told. The reader's and the unshared upload above do the same with grants and
  // kinds.
  call("a missing file deleted in maintenance", ann, "delete_attachment", {{"attachment_id", 999}});
  call("a download in maintenance", ann, "download_attachment", {{"attachment_id", 5}});
  call("a receipt in maintenance", ann, "upload_receipt", host_receipt_upload("m.pdf", kHostFilePdf));
  call("a receipt deleted in maintenance", ann, "delete_receipt", {{"id", 4}});
  // The same operations that were tried by others, now by the user who entered maintenance.
  call("the holder's upload", root, "upload_attachment", host_attachment_upload("invoice", "h.pdf"));
  call("the holder's receipt", root, "upload_receipt", host_receipt_upload("h.pdf", kHostFilePdf));
  call("maintenance over", root, "leave_maintenance", nullptr);

  // Stored files larger than a reply are refused before they are read.
  outside::set_outside_limits_for_tests(outside::OutsideLimits{.reply_bytes = 4096});
  call("a receipt image too large", ann, "get_receipt_image", {{"id", 4}});
  call("an attachment too large", ann, "download_attachment", {{"attachment_id", 5}});
  call("an attachment too large for banking", bea, "download_attachment", {{"attachment_id", 5}});
  // Put back before the reports, whose answers would otherwise be held to the small limit as well.
  outside::set_outside_limits_for_tests(std::nullopt);

  // Custom reports: the source's area asks its own grant.
  for (auto* who : {&carol, &eve, &ann, &root})
    for (const char* source : {"transactions", "invoices", "bills", "payroll", "employees", "time_entries"})
      call(fmt::format("a report on {}", source), *who, "run_custom_report", {{"query", host_report_query(source)}});
  // A source with no entry among those tried above leaves no area to ask a grant of. It is sent by
  // two users with different grants to record both answers.
  call("a report on no source", carol, "run_custom_report", {{"query", {{"data_source", "ledgers"}}}});
  call("a report on no source, for sales", ann, "run_custom_report", {{"query", {{"data_source", "ledgers"}}}});
  call("a report without its source", carol, "run_custom_report", {{"query", json::object()}});
  call("a report with a source that is a number", carol, "run_custom_report", {{"query", {{"data_source", 4}}}});
  // The operator is written in capitals, while the calls below use the lower-case `gt`. The
  // filter's field is also not among the columns asked for.
  call("a report with a bad filter", carol, "run_custom_report",
       {{"query", {{"data_source", "transactions"},
                   {"columns", json::array({"date"})},
                   {"filters", json::array({{{"field", "amount"}, {"op", "EQ"}, {"value", "5"}}})}}}});
  // Differs from the next call in one thing: the filter's value is the number 5 here and the text
  // "5" there.
  call("a report with a filter of a number", carol, "run_custom_report",
       {{"query", {{"data_source", "transactions"},
                   {"columns", json::array({"date", "amount"})},
                   {"filters", json::array({{{"field", "amount"}, {"op", "gt"}, {"value", 5}}})}}}});
  call("a report with columns and a filter", carol, "run_custom_report",
       {{"query", {{"data_source", "transactions"},
                   {"columns", json::array({"date", "amount"})},
                   {"filters", json::array({{{"field", "amount"}, {"op", "gt"}, {"value", "5"}}})}}}});
  // An empty list of columns is given explicitly, which is a different case from the query above
  // that has no source or columns at all.
  call("a report of no columns", carol, "run_custom_report",
       {{"query", {{"data_source", "transactions"}, {"columns", json::array()}}}});
  // From here to the call without arguments, the user stays the same and the shape around the
  // query changes: by position, missing, null, a text, and nothing at all.
  call("a report by position", carol, "run_custom_report", json::array({host_report_query("transactions")}));
  call("a report without a query", carol, "run_custom_report", json::object());
  call("a report of a null query", carol, "run_custom_report", {{"query", nullptr}});
  call("a report of a text query", carol, "run_custom_report", {{"query", "transactions"}});
  call("a report without arguments", carol, "run_custom_report", nullptr);
  // A query that Carol has already sent in full, so Bea's grants are what is being tested.
  call("a report for banking", bea, "run_custom_report", {{"query", host_report_query("transactions")}});

  // The trace is settled once as a whole, so the numbers given to stored names run through the
  // entire test. A name first seen earlier or later than before therefore renumbers those after it
  // in the comparison.
  expect_recorded("host_files_calls.txt", settled(trace_));
}

}  // namespace
}  // namespace velquorn::test
