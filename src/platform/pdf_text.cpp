#include "platform/pdf_text.h"

#include <memory>
#include <vector>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

namespace velquorn::pdf_text {

namespace {

// Poppler reports damaged objects on the standard error stream; an outside file's faults are
// the caller's to report, once.
void quiet(const std::string&, void*) {}

}  // namespace

std::expected<std::string, std::string> extract(std::string_view bytes) {
  if (bytes.size() > kMaxFileBytes) return std::unexpected("the file is larger than 16 MiB");
  static const bool silenced = [] {
    poppler::set_debug_error_function(&quiet, nullptr);
    return true;
  }();
  (void)silenced;
  // Poppler may keep pointers into the data for the document's life, so it gets a copy it owns
  // for exactly that long.
  std::vector<char> data(bytes.begin(), bytes.end());
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(data.data(), static_cast<int>(data.size())));
  if (!doc) return std::unexpected("the file is not a readable PDF document");
  if (doc->is_locked()) return std::unexpected("the document is protected by a password");
  std::string text;
  const int pages = doc->pages();
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (!page) continue;
    const auto utf8 = page->text().to_utf8();
    if (i > 0) text += '\n';
    text.append(utf8.begin(), utf8.end());
  }
  return text;
}

}  // namespace velquorn::pdf_text
