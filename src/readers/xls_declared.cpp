#include "readers/xls_declared.h"

#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <vector>

namespace velquorn::xls_declared {

namespace {

constexpr std::string_view kSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::size_t kHeaderBytes = 512;
constexpr std::size_t kDirectoryEntryBytes = 128;
constexpr std::size_t kMiniSectorBytes = 64;
constexpr std::size_t kHeaderFatEntries = 109;
// Sector numbers from here up mark the end of a chain, a free sector or a table's own sector.
constexpr std::uint32_t kFirstMarker = 0xFFFFFFFA;

// Far more cells than any worksheet holds, and far from wrapping when a record's count is added.
constexpr std::uint64_t kEnough = std::uint64_t{1} << 60;
// A workbook has one workbook stream; a damaged directory may name many, and only so many are
// followed, each at most the file's size.
constexpr std::size_t kMostStreams = 16;

constexpr std::uint16_t kDimension = 0x0200;
constexpr std::uint16_t kOldDimension = 0x0000;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kBeginning = 0x0809;
constexpr std::uint16_t kBiff8 = 0x0600;
// The fields of a DIMENSION record: BIFF8's, and the older workbooks'.
constexpr std::size_t kDimensionBytes = 14;
constexpr std::size_t kOldDimensionBytes = 10;

std::uint16_t le16(std::string_view s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                    (static_cast<unsigned char>(s[at + 1]) << 8));
}

std::uint32_t le32(std::string_view s, std::size_t at) {
  return std::uint32_t{le16(s, at)} | (std::uint32_t{le16(s, at + 2)} << 16);
}

// The sectors of a compound file and the chains its sector table links them into.
class Container {
 public:
  // Nothing when the header is not one a compound file has.
  static std::optional<Container> open(std::string_view file) {
    if (file.size() < kHeaderBytes || !file.starts_with(kSignature)) return std::nullopt;
    const std::uint16_t shift = le16(file, 0x1E);
    if (shift != 9 && shift != 12) return std::nullopt;
    return Container(file, std::size_t{1} << shift);
  }

  // The bytes of the chain from `first`, at most `limit` of them. A chain ends at its end mark, at
  // a sector the file does not have, or where it comes back to a sector it has already passed,
  // which sets `looped` when it is short of `limit` there.
  std::string chain(std::uint32_t first, std::uint64_t limit, bool* looped = nullptr) const {
    std::string out;
    std::vector<bool> seen(sectors_, false);
    for (std::uint32_t at = first; at < sectors_ && out.size() < limit;) {
      if (seen[at]) {
        if (looped) *looped = true;
        break;
      }
      seen[at] = true;
      const std::string_view bytes = sector(at);
      out.append(bytes.substr(0, static_cast<std::size_t>(
                                     std::min<std::uint64_t>(bytes.size(), limit - out.size()))));
      const auto next = follow(at);
      if (!next) break;
      at = *next;
    }
    return out;
  }

  std::string_view file() const { return file_; }
  // The chain of further sector table lists comes round again before the header's count of them.
  bool lists_loop() const { return lists_loop_; }

 private:
  Container(std::string_view file, std::size_t sector_bytes)
      : file_(file), sector_bytes_(sector_bytes),
        sectors_((file.size() - std::min(file.size(), sector_bytes) + sector_bytes - 1) /
                 sector_bytes) {
    // The sector table's own sectors: the header's list, then the chain of further lists, each
    // ending with the number of the next. Each list sector is read once.
    for (std::size_t i = 0; i < kHeaderFatEntries; ++i)
      table_sectors_.push_back(le32(file_, 0x4C + 4 * i));
    std::vector<bool> seen(sectors_, false);
    const std::size_t per_list = sector_bytes_ / 4 - 1;
    // No more table sectors than it takes to cover every sector the file has.
    const std::size_t needed = sectors_ / (sector_bytes_ / 4) + 1;
    for (std::uint32_t at = le32(file_, 0x44);
         at < sectors_ && !seen[at] && table_sectors_.size() < needed;) {
      seen[at] = true;
      const std::string_view bytes = sector(at);
      if (bytes.size() < sector_bytes_) break;
      for (std::size_t i = 0; i < per_list; ++i) table_sectors_.push_back(le32(bytes, 4 * i));
      at = le32(bytes, 4 * per_list);
    }
    // FreeXL reads as many further lists as the header counts, wherever their chain leads: one
    // that comes round again before the count has it adding the same sector table sectors over
    // and over, up to 4 billion lists of them.
    std::vector<bool> passed(sectors_, false);
    const std::uint32_t lists = le32(file_, 0x48);
    for (std::uint32_t at = le32(file_, 0x44), read = 0; read < lists && at < sectors_; ++read) {
      if (passed[at]) {
        lists_loop_ = true;
        break;
      }
      passed[at] = true;
      const std::string_view bytes = sector(at);
      if (bytes.size() < sector_bytes_) break;
      at = le32(bytes, 4 * per_list);
    }
  }

  // A sector's bytes; the last one may be cut short by the file's end.
  std::string_view sector(std::uint32_t n) const {
    const std::size_t at = (std::size_t{n} + 1) * sector_bytes_;
    return file_.substr(at, sector_bytes_);
  }

  std::optional<std::uint32_t> follow(std::uint32_t n) const {
    const std::size_t per_sector = sector_bytes_ / 4;
    const std::size_t table = n / per_sector;
    if (table >= table_sectors_.size()) return std::nullopt;
    const std::uint32_t holder = table_sectors_[table];
    if (holder >= sectors_) return std::nullopt;
    const std::string_view bytes = sector(holder);
    const std::size_t at = 4 * (n % per_sector);
    if (at + 4 > bytes.size()) return std::nullopt;
    const std::uint32_t next = le32(bytes, at);
    if (next >= kFirstMarker) return std::nullopt;
    return next;
  }

  std::string_view file_;
  std::size_t sector_bytes_;
  std::size_t sectors_;
  std::vector<std::uint32_t> table_sectors_;
  bool lists_loop_ = false;
};

struct Entry {
  std::uint8_t type = 0;
  std::uint32_t start = 0;
  std::uint64_t size = 0;
};

constexpr std::uint8_t kStream = 2;
constexpr std::uint8_t kRoot = 5;

Entry entry_at(std::string_view directory, std::size_t at) {
  return Entry{static_cast<std::uint8_t>(directory[at + 0x42]), le32(directory, at + 0x74),
               le32(directory, at + 0x78)};
}

// "Workbook" (BIFF8) or "Book" (BIFF5), in any case, from a name in UTF-16.
bool names_a_workbook(std::string_view directory, std::size_t at) {
  const std::size_t name_bytes = std::min<std::size_t>(le16(directory, at + 0x40), 64);
  std::string name;
  for (std::size_t i = 0; i + 1 < name_bytes; i += 2) {
    const std::uint16_t c = le16(directory, at + i);
    if (c == 0) break;
    if (c > 0x7F) return false;
    name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return name == "workbook" || name == "book";
}

// The chain of 64-byte sectors from `first` inside the mini stream, through the mini table.
std::string mini_chain(std::string_view mini_stream, std::string_view mini_table,
                       std::uint32_t first, std::uint64_t limit, bool& looped) {
  std::string out;
  const std::size_t sectors = mini_stream.size() / kMiniSectorBytes;
  std::vector<bool> seen(sectors, false);
  for (std::uint32_t at = first; at < sectors && out.size() < limit;) {
    if (seen[at]) {
      looped = true;
      break;
    }
    seen[at] = true;
    const auto bytes = mini_stream.substr(std::size_t{at} * kMiniSectorBytes, kMiniSectorBytes);
    out.append(bytes.substr(
        0, static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), limit - out.size()))));
    if (std::size_t{at} * 4 + 4 > mini_table.size()) break;
    at = le32(mini_table, std::size_t{at} * 4);
  }
  return out;
}

// The room one DIMENSION record's worksheet takes: last row times last column, in whichever of
// the two layouts the record is long enough for (BIFF8's 32-bit rows, the older 16-bit ones).
std::uint64_t cells_of(std::string_view body) {
  std::uint64_t cells = 0;
  if (body.size() >= 14) cells = std::uint64_t{le32(body, 4)} * le16(body, 10);
  if (body.size() >= 8) cells = std::max<std::uint64_t>(cells, std::uint64_t{le16(body, 2)} *
                                                                   le16(body, 6));
  return cells;
}

// Every DIMENSION record met walking the stream's records from its start and from each
// worksheet's position as the workbook's sheet list gives it. A record is read once however many
// walks reach it.
Declared cells_in_stream(std::string_view stream) {
  Declared declared;
  // A BIFF8 workbook's first record says so; its DIMENSION records hold 32-bit rows.
  const bool biff8 = stream.size() >= 6 && le16(stream, 0) == kBeginning && le16(stream, 2) >= 2 &&
                     le16(stream, 4) == kBiff8;
  const std::size_t fields = biff8 ? kDimensionBytes : kOldDimensionBytes;
  std::vector<bool> read(stream.size(), false);
  std::deque<std::size_t> starts{0};
  while (!starts.empty()) {
    std::size_t at = starts.front();
    starts.pop_front();
    while (at + 4 <= stream.size() && !read[at]) {
      read[at] = true;
      const std::uint16_t type = le16(stream, at);
      const std::uint16_t length = le16(stream, at + 2);
      const std::string_view body = stream.substr(at + 4, length);
      if (type == kDimension && length < fields) declared.damaged = true;
      // Past the counts any caller compares with, the sum stays where it is rather than wrap.
      if (type == kDimension || type == kOldDimension)
        declared.cells = std::min(declared.cells + cells_of(body), kEnough);
      if (type == kBoundSheet && body.size() >= 4) starts.push_back(le32(body, 0));
      at += 4 + std::size_t{length};
    }
  }
  return declared;
}

}  // namespace

std::optional<Declared> declared_cells(std::string_view file) {
  const auto container = Container::open(file);
  if (!container) return std::nullopt;
  if (container->lists_loop()) return Declared{.cells = 0, .damaged = true};
  const std::string directory = container->chain(le32(file, 0x30), file.size());
  const std::size_t entries = directory.size() / kDirectoryEntryBytes;
  if (entries == 0) return std::nullopt;
  const Entry root = entry_at(directory, 0);
  const std::uint32_t mini_cutoff = le32(file, 0x38);
  std::optional<Declared> declared;
  std::string mini_stream, mini_table;
  bool mini_read = false;
  std::size_t streams = 0;
  for (std::size_t i = 0; i < entries && streams < kMostStreams; ++i) {
    const std::size_t at = i * kDirectoryEntryBytes;
    const Entry entry = entry_at(directory, at);
    if (entry.type != kStream || !names_a_workbook(directory, at)) continue;
    ++streams;
    std::string stream;
    // A chain that comes round again before the stream's size is read has FreeXL reading the
    // same sectors over and over until the size is reached, up to 4 GiB of them.
    bool looped = false;
    if (entry.size < mini_cutoff && root.type == kRoot) {
      if (!mini_read) {
        mini_stream = container->chain(root.start, root.size);
        mini_table = container->chain(le32(file, 0x3C), file.size());
        mini_read = true;
      }
      stream = mini_chain(mini_stream, mini_table, entry.start, entry.size, looped);
    } else {
      stream = container->chain(entry.start, entry.size, &looped);
    }
    const Declared in_stream = cells_in_stream(stream);
    declared = Declared{std::min(declared.value_or(Declared{}).cells + in_stream.cells, kEnough),
                        declared.value_or(Declared{}).damaged || in_stream.damaged || looped};
  }
  return declared;
}

}  // namespace velquorn::xls_declared
