#include "readers/reader_work.h"

#include <memory>
#include <string>

#include <freexl.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include "common/file_io.h"
#include "readers/reader_protocol.h"
#include "readers/xls_declared.h"

namespace velquorn::reader_work {

namespace {

namespace rp = reader_protocol;

// The answer, sent in pieces as it grows. Once the listener has gone, nothing more is built.
class Answer {
 public:
  explicit Answer(const Send& send) : send_(send) {}
  template <class T>
  void put(T v) {
    out_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void put_text(std::string_view text) {
    put(static_cast<std::uint32_t>(text.size()));
    out_ += text;
    if (out_.size() >= (std::size_t{64} << 10)) flush();
  }
  void tag(rp::Tag t) { out_ += static_cast<char>(t); }
  void finish() {
    tag(rp::kDone);
    flush(true);
  }
  void refuse(rp::Refusal r) {
    tag(rp::kRefused);
    out_ += static_cast<char>(r);
    flush(true);
  }
  // False once the listener has stopped listening.
  bool flush(bool last = false) {
    if (gone_) return false;
    if (!send_(out_, last)) gone_ = true;
    out_.clear();
    return !gone_;
  }
  bool gone() const { return gone_; }
  std::size_t pending() const { return out_.size(); }

 private:
  const Send& send_;
  std::string out_;
  bool gone_ = false;
};

// Poppler reports damaged objects on the standard error stream; the caller reports the file's
// faults, once.
void quiet(const std::string&, void*) {}

}  // namespace

std::optional<rp::Refusal> declared_size_refusal(std::string_view file, std::uint64_t max_cells) {
  const auto declared = xls_declared::declared_cells(file);
  if (!declared) return std::nullopt;
  if (declared->damaged) return rp::kUnreadable;
  if (declared->cells > max_cells * 4) return rp::kTooManyCells;
  return std::nullopt;
}

void read_xls(const char* path, std::uint64_t max_cells, const Send& send) {
  Answer answer(send);
  // The declared sizes are checked from the file's own records before FreeXL opens it. The
  // caller has already bounded the file's size.
  {
    const auto bytes = file_io::read_whole_file(path);
    if (!bytes) return answer.refuse(rp::kUnreadable);
    if (const auto refusal = declared_size_refusal(*bytes, max_cells))
      return answer.refuse(*refusal);
  }
  const void* handle = nullptr;
  if (freexl_open(path, &handle) != FREEXL_OK) return answer.refuse(rp::kUnreadable);
  if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK) return answer.refuse(rp::kNoSheet);
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
    return answer.refuse(rp::kSheetUnreadable);
  // The grid is walked cell by cell, so a sheet declaring far more cells than may be sent is
  // refused before the walk rather than after it.
  if (std::uint64_t{rows} * columns > max_cells * 4) return answer.refuse(rp::kTooManyCells);
  std::uint64_t cells = 0;
  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue v;
      if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) continue;
      std::uint8_t kind = 0;
      switch (v.type) {
        case FREEXL_CELL_INT: kind = rp::kInteger; break;
        case FREEXL_CELL_DOUBLE: kind = rp::kFloat; break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
          if (v.value.text_value && *v.value.text_value) kind = rp::kText;
          break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME: kind = rp::kDateTime; break;
        default: break;
      }
      if (kind == 0) continue;
      if (++cells > max_cells) return answer.refuse(rp::kTooManyCells);
      answer.tag(rp::kCell);
      answer.put(std::uint32_t{r});
      answer.put(std::uint16_t{c});
      answer.put(kind);
      if (kind == rp::kInteger) answer.put(std::int64_t{v.value.int_value});
      if (kind == rp::kFloat) answer.put(v.value.double_value);
      if (kind == rp::kText) answer.put_text(v.value.text_value);
      if (answer.pending() >= (std::size_t{64} << 10)) answer.flush();
      if (answer.gone()) return;
    }
  }
  answer.finish();
}

void read_pdf(const char* path, std::uint64_t max_text_bytes, const Send& send) {
  Answer answer(send);
  poppler::set_debug_error_function(&quiet, nullptr);
  // The caller has already bounded the file's size.
  auto bytes = file_io::read_whole_file(path);
  if (!bytes) return answer.refuse(rp::kUnreadable);
  // Poppler may keep pointers into the data for the document's life.
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(bytes->data(), static_cast<int>(bytes->size())));
  if (!doc) return answer.refuse(rp::kUnreadable);
  if (doc->is_locked()) return answer.refuse(rp::kLocked);
  std::uint64_t sent = 0;
  const int pages = doc->pages();
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (!page) continue;
    const auto utf8 = page->text().to_utf8();
    sent += utf8.size();
    if (sent > max_text_bytes) return answer.refuse(rp::kTooMuchText);
    answer.tag(rp::kPage);
    answer.put_text(std::string_view(utf8.data(), utf8.size()));
    if (answer.gone()) return;
  }
  answer.finish();
}

}  // namespace velquorn::reader_work
