/*
 * Writes the PDF bytes to a temporary file, runs a command-line tool on it and hands back the
 * tool's output, either as printed or parsed into facts and words. Each reading function makes its
 * own file, which lives until that function returns. Positions are turned from the tool's points,
 * measured from the top, into millimetres measured from the bottom of the page.
 */
#include "support/pdf_reading.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "support/run_program.h"

namespace velquorn::test {

namespace {

// 72 points to the inch over 25.4 mm to the inch: a 210 mm wide page is about 595.28 points.
constexpr double kPointsPerMm = 2.834646;

// The PDF in a file of its own, removed when the reading is done.
class PdfFile {
 public:
  explicit PdfFile(std::string_view pdf) {
    // The process id keeps test programs running at once apart, and the counter keeps files within
    // one process apart.
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("velquorn-pdf-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".pdf");
    // The stream closes when the constructor ends, so the tool started afterwards finds the whole
    // file on disk.
    std::ofstream out(path_, std::ios::binary);
    out.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
    if (!out) throw std::runtime_error("could not write " + path_.string());
  }
  ~PdfFile() { std::filesystem::remove(path_); }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

std::string xml_unescape(std::string text) {
  // "&amp;" must come last: "&amp;lt;" stands for the text "&lt;", and undoing the ampersand first
  // would turn it into "<".
  const std::pair<std::string_view, std::string_view> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

// The exit status is not looked at; a fact whose line is absent from the output keeps its default
// of 0 or an empty string.
PdfFacts pdf_facts(std::string_view pdf) {
  PdfFile file(pdf);
  const ProgramRun run = run_program({"pdfinfo", file.path()});
  PdfFacts facts;
  std::istringstream lines(run.output);
  std::string line;
  const std::regex size_re(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)");
  while (std::getline(lines, line)) {
    std::smatch m;
    if (line.rfind("Pages:", 0) == 0) facts.pages = std::stoi(line.substr(6));
    else if (line.rfind("Title:", 0) == 0) {
      // A title line with nothing but spaces after the colon gives an empty title.
      const auto start = line.find_first_not_of(' ', 6);
      facts.title = start == std::string::npos ? "" : line.substr(start);
    } else if (std::regex_search(line, m, size_re)) {
      facts.width_pt = std::stod(m[1]);
      facts.height_pt = std::stod(m[2]);
    }
  }
  return facts;
}

std::string pdf_fonts(std::string_view pdf) {
  PdfFile file(pdf);
  return run_program({"pdffonts", file.path()}).output;
}

std::string pdf_images(std::string_view pdf) {
  PdfFile file(pdf);
  return run_program({"pdfimages", "-list", file.path()}).output;
}

std::string pdf_text(std::string_view pdf, int page) {
  PdfFile file(pdf);
  std::vector<std::string> argv{"pdftotext", "-layout", "-enc", "UTF-8"};
  if (page > 0) {
    argv.insert(argv.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
  }
  // The final "-" sends the text to standard output, where run_program collects it.
  argv.insert(argv.end(), {file.path(), "-"});
  return run_program(argv).output;
}

std::vector<PdfWord> pdf_words(std::string_view pdf) {
  PdfFile file(pdf);
  const ProgramRun run = run_program({"pdftotext", "-bbox", "-enc", "UTF-8", file.path(), "-"});
  std::vector<PdfWord> words;
  const std::regex page_re(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
  const std::regex word_re(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">(.*)</word>)re");
  std::istringstream lines(run.output);
  std::string line;
  int page = 0;
  double height = 0;
  while (std::getline(lines, line)) {
    std::smatch m;
    // A page's line comes before its words, so the page number and height kept here belong to the
    // words that follow.
    if (std::regex_search(line, m, page_re)) {
      ++page;
      height = std::stod(m[2]);
    } else if (std::regex_search(line, m, word_re)) {
      // yMax is the box's lower edge measured from the top, so it is taken from the page height:
      // 841.89 - 813.54 = 28.35 points, about 10 mm above the bottom edge.
      words.push_back(PdfWord{page, std::stod(m[1]) / kPointsPerMm, std::stod(m[3]) / kPointsPerMm,
                              (height - std::stod(m[4])) / kPointsPerMm, xml_unescape(m[5])});
    }
  }
  return words;
}

std::string pdf_uncompressed(std::string_view pdf) {
  const PdfFile file(pdf);
  return run_program({"qpdf", "--stream-data=uncompress", "--object-streams=disable", file.path(), "-"}).output;
}

bool pdf_structure_ok(std::string_view pdf) {
  PdfFile file(pdf);
  // qpdf exits with a status other than 0 for warnings as well as errors, so a file with mere
  // warnings gives false.
  return run_program({"qpdf", "--check", file.path()}).status == 0;
}

// Page 0 searches all pages; the matches keep their order.
std::vector<PdfWord> words_named(const std::vector<PdfWord>& words, std::string_view text, int page) {
  std::vector<PdfWord> out;
  for (const auto& w : words)
    if (w.text == text && (page == 0 || w.page == page)) out.push_back(w);
  return out;
}

}  // namespace velquorn::test
