// Reading a receipt's text: `tesseract` as a stand-in script first on the PATH (its text, its
// failure, its absence), the real program on a drawn image, and a PDF through the text reader.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "readers/outside_program.h"
#include "receipts/receipts_fixture.h"
#include "services/documents/pdf_service.h"
#include "services/purchases/receipt_ocr_service.h"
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
  const auto id = upload("photo.png", "not really an image");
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
      {"failing", "echo 'cannot read image' >&2; exit 1", false, "Tesseract OCR failed: cannot read image\n"},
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
