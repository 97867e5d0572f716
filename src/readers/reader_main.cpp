// velquorn-reader: reads one outside file with a library that may fail badly on it (FreeXL for
// XLS workbooks, poppler for PDF text) and sends what it found to the program that started it
// (reader_protocol.h). It holds nothing of the program's: no database, no files of its own, no
// settings. It puts its own limits on itself before it reads a byte, so whatever the file makes
// the library do, the reader ends within the memory and processor time it was given; the caller
// keeps a deadline of its own as well.
//
// Built without the sanitizers even in the sanitizer build: their shadow memory cannot live under
// an address-space limit, and the code that matters here is the libraries', not ours.
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <freexl.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include "common/file_io.h"
#include "readers/reader_protocol.h"

namespace rp = velquorn::reader_protocol;

namespace {

// Where the file is: standard input is a memory file, which FreeXL can open by name.
constexpr const char* kInputPath = "/proc/self/fd/0";

// The answer, sent in pieces as it grows.
class Answer {
 public:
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
  [[noreturn]] void finish() {
    tag(rp::kDone);
    flush();
    ::_exit(0);
  }
  [[noreturn]] void refuse(rp::Refusal r) {
    tag(rp::kRefused);
    out_ += static_cast<char>(r);
    flush();
    ::_exit(0);
  }
  void flush() {
    // A caller that stopped listening has given up on the answer.
    if (velquorn::file_io::write_all(STDOUT_FILENO, out_) != 0) ::_exit(1);
    out_.clear();
  }
  std::size_t pending() const { return out_.size(); }

 private:
  std::string out_;
};

// Running out of memory under the limit ends the libraries by abort(), as a damaged file can
// too: poppler's allocator says "Out of memory" on the standard error stream first, and C++
// allocations throw std::bad_alloc, which ends the reader through std::terminate saying so. The
// reader keeps its standard error stream in a memory file and, on an abort, tells the caller
// which of the two it was: a refusal for memory, or a crash like any other.
int g_errors = -1;

bool said(std::string_view word) {
  char text[4096];
  const ssize_t n = ::pread(g_errors, text, sizeof text, 0);
  return n > 0 && ::memmem(text, static_cast<std::size_t>(n), word.data(), word.size()) != nullptr;
}

void on_abort(int) {
  if (g_errors >= 0 && (said("Out of memory") || said("bad_alloc"))) {
    const char refusal[] = {rp::kRefused, static_cast<char>(rp::kOutOfMemory)};
    (void)!::write(STDOUT_FILENO, refusal, sizeof refusal);
    ::_exit(0);
  }
  ::signal(SIGABRT, SIG_DFL);
  ::raise(SIGABRT);
}

bool keep_errors() {
  g_errors = ::memfd_create("velquorn-reader-errors", MFD_CLOEXEC);
  if (g_errors < 0 || ::dup2(g_errors, STDERR_FILENO) < 0) return false;
  return ::signal(SIGABRT, &on_abort) != SIG_ERR;
}

bool limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit value{soft, hard};
  return ::setrlimit(resource, &value) == 0;
}

// The memory and processor time the reader may use, no core file (a crash on a hostile file is
// expected, and its memory may hold the file), and no file written beyond its own error text.
bool limit_self(std::uint64_t memory_bytes, std::uint64_t cpu_seconds) {
  constexpr rlim_t kErrorTextBytes = 64 << 10;
  // Past the limit a write fails rather than ending the reader.
  return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && limit(RLIMIT_AS, memory_bytes, memory_bytes) &&
         limit(RLIMIT_CPU, cpu_seconds, cpu_seconds + 1) && limit(RLIMIT_CORE, 0, 0) &&
         limit(RLIMIT_FSIZE, kErrorTextBytes, kErrorTextBytes);
}

[[noreturn]] void read_xls(std::uint64_t max_cells) {
  Answer answer;
  const void* handle = nullptr;
  if (freexl_open(kInputPath, &handle) != FREEXL_OK) answer.refuse(rp::kUnreadable);
  if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK) answer.refuse(rp::kNoSheet);
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
    answer.refuse(rp::kSheetUnreadable);
  // The grid is walked cell by cell, so a sheet declaring far more cells than may be sent is
  // refused before the walk rather than after it.
  if (std::uint64_t{rows} * columns > max_cells * 4) answer.refuse(rp::kTooManyCells);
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
      if (++cells > max_cells) answer.refuse(rp::kTooManyCells);
      answer.tag(rp::kCell);
      answer.put(std::uint32_t{r});
      answer.put(std::uint16_t{c});
      answer.put(kind);
      if (kind == rp::kInteger) answer.put(std::int64_t{v.value.int_value});
      if (kind == rp::kFloat) answer.put(v.value.double_value);
      if (kind == rp::kText) answer.put_text(v.value.text_value);
      if (answer.pending() >= (std::size_t{64} << 10)) answer.flush();
    }
  }
  answer.finish();
}

// Poppler reports damaged objects on the standard error stream; the caller reports the file's
// faults, once.
void quiet(const std::string&, void*) {}

[[noreturn]] void read_pdf(std::uint64_t max_text_bytes) {
  Answer answer;
  poppler::set_debug_error_function(&quiet, nullptr);
  // The caller has already bounded the file's size.
  auto bytes = velquorn::file_io::read_whole_file(kInputPath);
  if (!bytes) answer.refuse(rp::kUnreadable);
  // Poppler may keep pointers into the data for the document's life, which is the reader's.
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(bytes->data(), static_cast<int>(bytes->size())));
  if (!doc) answer.refuse(rp::kUnreadable);
  if (doc->is_locked()) answer.refuse(rp::kLocked);
  std::uint64_t sent = 0;
  const int pages = doc->pages();
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (!page) continue;
    const auto utf8 = page->text().to_utf8();
    sent += utf8.size();
    if (sent > max_text_bytes) answer.refuse(rp::kTooMuchText);
    answer.tag(rp::kPage);
    answer.put_text(std::string_view(utf8.data(), utf8.size()));
  }
  answer.finish();
}

bool read_number(const char* text, std::uint64_t& out) {
  const std::string_view s(text);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc{} && end == s.data() + s.size() && out > 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t memory = 0, cpu = 0, cap = 0;
  if (argc != 5 || !read_number(argv[2], memory) || !read_number(argv[3], cpu) ||
      !read_number(argv[4], cap) || !keep_errors() || !limit_self(memory, cpu))
    return rp::kBadCall;
  const std::string_view mode = argv[1];
  if (mode == rp::kXlsMode) read_xls(cap);
  if (mode == rp::kPdfMode) read_pdf(cap);
  return rp::kBadCall;
}
