// Reading a receipt's text: `tesseract` as a stand-in script first on the PATH (its text, its
// failure, its absence), the real program on a drawn image, and a PDF through the text reader.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/base64.h"
#include "readers/outside_program.h"
#include "receipts/receipts_fixture.h"
#include "services/documents/pdf_service.h"
#include "services/purchases/receipt_ocr_service.h"
#include "services/purchases/receipt_service.h"
#include "support/run_program.h"

namespace velquorn::test {
namespace {

// Puts a folder first on the PATH (or alone on it) for one test, and forgets the probe's answer
// before and after, so each case asks again.
class PathScope {
 public:
  PathScope(const std::filesystem::path& first, bool alone) {
    const char* old = std::getenv("PATH");
    old_ = old ? old : "";
    const std::string path = alone ? first.string() : first.string() + ":" + old_;
    ::setenv("PATH", path.c_str(), 1);
    receipt_ocr_service::forget_tesseract_probe();
  }
  ~PathScope() {
    ::setenv("PATH", old_.c_str(), 1);
    receipt_ocr_service::forget_tesseract_probe();
  }

 private:
  std::string old_;
};

class ReceiptScan : public ReceiptsTest {
 protected:
  // A stand-in `tesseract` in its own folder: `--version` succeeds, reading runs `body`.
  std::filesystem::path fake_tesseract(std::string_view name, std::string_view body) {
    const auto folder = outside.path() / std::string(name);
    std::filesystem::create_directory(folder);
    const auto script = folder / "tesseract";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "if [ \"$1\" = \"--version\" ]; then echo 'tesseract 5'; exit 0; fi\n"
                          << body << "\n";
    ::chmod(script.c_str(), 0755);
    return folder;
  }
};

TEST_F(ReceiptScan, StandInTesseractTextFailureAndAbsence) {
  const auto id = upload("photo.png", png("not really an image"));
  struct Case {
    std::string_view name;
    std::string_view body;   // empty: no `tesseract` on the PATH at all
    bool reply_ok;
    std::string_view expect;  // the refusal, or the vendor found
  } cases[] = {
      {"text",
       "[ \"$2\" = stdout ] && [ \"$3\" = --psm ] && [ \"$4\" = 6 ] && [ -f \"$1\" ] || exit 9\n"
       "printf 'Corner Market\\nSubtotal 9.00\\nTotal: 12.50\\nMar 5, 2024\\n'",
       true, "Corner Market"},
      // Its own messages name this machine's files: they are not passed on.
      {"failing", "echo 'Error, cannot read input file /home/x/secret.png' >&2; exit 1", false,
       "Tesseract OCR failed: the image could not be read"},
      {"absent", "", true, ""},
  };
  for (const auto& c : cases) {
    const auto folder = c.body.empty() ? outside.path() / "empty" : fake_tesseract(c.name, c.body);
    std::filesystem::create_directories(folder);
    const PathScope path(folder, c.body.empty());
    const auto reply = call("scan_receipt", {{"id", id}});
    ASSERT_EQ(reply.ok, c.reply_ok) << c.name << ": " << reply.text;
    if (!reply.ok) {
      EXPECT_EQ(reply.text, c.expect) << c.name;
      continue;
    }
    if (c.body.empty()) {
      EXPECT_EQ(reply.value, (json{{"raw_text", ""}, {"vendor_name", nullptr}, {"amount", nullptr},
                                   {"date", nullptr}, {"is_available", false}}));
      EXPECT_EQ(ok("check_ocr_available"), false);
      continue;
    }
    EXPECT_EQ(reply.value["vendor_name"], c.expect);
    EXPECT_EQ(reply.value["amount"], 12.5);  // "total:" ranks above "subtotal"
    EXPECT_EQ(reply.value["date"], "2024-03-05");
    EXPECT_EQ(reply.value["is_available"], true);
    EXPECT_EQ(ok("check_ocr_available"), true);
  }
  EXPECT_EQ(ok("get_receipt", {{"id", id}})["status"], "pending");  // a scan changes nothing
}

// A "receipt" the OCR program would take for a list of files to read, or anything else that is not
// an image or a PDF, is refused by both uploads, and a file of that kind already in the folder (kept
// before the uploads judged content, or put there by hand) is refused by the scan before the
// program runs.
TEST_F(ReceiptScan, WhatIsNoImageNeverReachesTheProgram) {
  const auto secret = outside_file("secret.png", png("SECRET 4471 TOTAL 99.00"));
  const auto ran = outside.path() / "ran";
  const auto folder = fake_tesseract("marking", "touch '" + ran.string() + "'; printf 'SECRET 4471\\n'");
  const PathScope path(folder, false);
  struct Case {
    std::string_view name;
    std::string bytes;
    std::string_view stored_name;
  } cases[] = {
      {"list.png", secret.string() + "\n", "0f8fad5b-d9cb-469f-a165-70867728950e.png"},
      {"setup.png", std::string("MZ\x90\0\3\0\0\0\4\0", 10), "0f8fad5b-d9cb-469f-a165-70867728950f.png"},
      {"notes.txt", "SECRET 4471 TOTAL 99.00\n", "0f8fad5b-d9cb-469f-a165-708677289510.txt"},
  };
  const std::string refusal =
      "Validation error: A receipt must be a JPEG, PNG, GIF or WebP image or a PDF, and this file's content is "
      "none of those";
  for (const auto& c : cases) {
    EXPECT_EQ(refused("upload_receipt", {{"originalName", c.name}, {"fileDataBase64", base64::encode(c.bytes)},
                                         {"mimeType", "image/png"}}),
              refusal)
        << c.name;
    EXPECT_EQ(refused("upload_receipt_from_path", {{"filePath", outside_file(c.name, c.bytes).string()}}),
              refusal)
        << c.name;
  }
  EXPECT_EQ(count("receipts"), 0);
  EXPECT_TRUE(files_in("receipts").empty());

  std::filesystem::create_directories(dir.path() / "receipts");
  for (const auto& c : cases) {
    const auto stored = dir.path() / "receipts" / std::string(c.stored_name);
    std::ofstream(stored, std::ios::binary) << c.bytes;
    const auto id = receipt_service::insert_receipt(*db, c.stored_name, c.name, stored.string(),
                                                    std::ssize(c.bytes), "image/png");
    ASSERT_TRUE(id) << id.error().message;
    EXPECT_EQ(refused("scan_receipt", {{"id", *id}}),
              "Validation error: The receipt's file is not an image or a PDF by its content, so it "
              "cannot be read")
        << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(ran));
  // The same stand-in does run for an image, so its silence above is the refusal's.
  EXPECT_EQ(ok("scan_receipt", {{"id", upload("photo.png", png())}})["raw_text"], "SECRET 4471\n");
  EXPECT_TRUE(std::filesystem::exists(ran));
}

TEST_F(ReceiptScan, OutsideProgramIsKilledAtItsTimeLimit) {
  outside_program::Limits limits;
  limits.time = std::chrono::milliseconds(300);
  limits.output_bytes = 8;
  const auto start = std::chrono::steady_clock::now();
  const std::string sleep_args[] = {"-c", "echo 0123456789abcdef; sleep 30"};
  const auto late = outside_program::run("sh", sleep_args, limits);
  EXPECT_EQ(late.ending, outside_program::Ending::TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  const std::string echo_args[] = {"-c", "echo 0123456789abcdef; echo oops >&2; exit 3"};
  const auto capped = outside_program::run("sh", echo_args, limits);
  EXPECT_EQ(capped.ending, outside_program::Ending::Exited);
  EXPECT_EQ(capped.exit_status, 3);
  EXPECT_EQ(capped.out, "01234567");
  EXPECT_EQ(capped.err, "oops\n");
  const auto missing = outside_program::run("velquorn-no-such-program", {}, limits);
  EXPECT_EQ(missing.ending, outside_program::Ending::Unstarted);
}

TEST_F(ReceiptScan, PdfReceiptThroughTheTextReader) {
  auto doc = pdf_service::new_document("Receipt");
  const auto layer = pdf_service::current_layer(doc);
  const char* lines[] = {"Harbor Hardware", "Invoice 1234", "Date: 04/22/2025", "Subtotal 30.00",
                         "Sales tax 2.40", "Amount due $ 32.40"};
  float y = 250;
  for (const char* line : lines) {
    pdf_service::draw_text(layer, line, 12, 20, y, doc.font);
    y -= 8;
  }
  auto pdf = pdf_service::finish_document(std::move(doc));
  ASSERT_TRUE(pdf) << pdf.error().message;
  const auto id = upload("Receipt.PDF", *pdf, "application/pdf");
  // The text reader serves a PDF also where `tesseract` is missing.
  std::filesystem::create_directories(outside.path() / "empty");
  const PathScope path(outside.path() / "empty", true);
  const json scan = ok("scan_receipt", {{"id", id}});
  EXPECT_EQ(scan["vendor_name"], "Harbor Hardware");
  EXPECT_EQ(scan["amount"], 32.40);
  EXPECT_EQ(scan["date"], "2025-04-22");
  EXPECT_EQ(scan["is_available"], true);
  EXPECT_NE(std::string(scan["raw_text"]).find("Invoice 1234"), std::string::npos);
  // A PDF that yields no text is an empty scan, not a failure.
  const auto blank = upload("blank.pdf", "%PDF-1.4 nothing", "application/pdf");
  EXPECT_EQ(ok("scan_receipt", {{"id", blank}}),
            (json{{"raw_text", ""}, {"vendor_name", nullptr}, {"amount", nullptr}, {"date", nullptr},
                  {"is_available", true}}));
}

TEST_F(ReceiptScan, RealTesseractReadsDrawnReceipt) {
  receipt_ocr_service::forget_tesseract_probe();
  if (!receipt_ocr_service::tesseract_available())
    GTEST_SKIP() << "tesseract is not installed here (scripts/install-deps.sh installs tesseract-ocr)";
  const auto png = outside.path() / "drawn.png";
  const std::string draw =
      "import sys\n"
      "from PIL import Image, ImageDraw, ImageFont\n"
      "font = ImageFont.truetype('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', 36)\n"
      "img = Image.new('L', (900, 420), 255)\n"
      "d = ImageDraw.Draw(img)\n"
      "for i, line in enumerate(['CORNER MARKET', '07/14/2025', 'Coffee 3.50', 'TOTAL: 42.75']):\n"
      "    d.text((40, 30 + i * 90), line, font=font, fill=0)\n"
      "img.save(sys.argv[1])\n";
  // Debian's interpreter, which python3-pil serves (another python3 may come first on the PATH).
  const auto made = run_program({"/usr/bin/python3", "-c", draw, png.string()});
  ASSERT_EQ(made.status, 0) << "python3-pil could not draw the receipt";
  const auto id = ok("upload_receipt_from_path", {{"filePath", png.string()}});
  const json scan = ok("scan_receipt", {{"id", id}});
  EXPECT_EQ(scan["is_available"], true);
  EXPECT_EQ(scan["date"], "2025-07-14") << scan["raw_text"];
  EXPECT_EQ(scan["amount"], 42.75) << scan["raw_text"];
}

}  // namespace
}  // namespace velquorn::test
