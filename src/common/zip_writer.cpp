#include "common/zip_writer.h"

#include <zip.h>

#include <memory>

namespace velquorn::zip {

namespace {

constexpr zip_uint16_t kDosDate = 0x0021;  // 1980-01-01
constexpr zip_uint16_t kDosTime = 0;       // 00:00:00
// zlib's own default: a report of many rows packs well at it, and level 9 costs far more time for
// a few bytes.
constexpr zip_uint32_t kDeflateLevel = 6;

std::unexpected<AppError> failed(zip_error_t* error) {
  return fail(AppError::other(zip_error_strerror(error)));
}

struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceFree>;

// An archive that is not closed is discarded, which frees its hold on the buffer.
struct ArchiveDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;

Status add_entry(zip_t* archive, const Entry& entry) {
  zip_source_t* data = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
  if (data == nullptr) return failed(zip_get_error(archive));
  const std::string name(entry.name);
  const zip_int64_t index = zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(data);  // not taken on failure
    return failed(zip_get_error(archive));
  }
  const auto at = static_cast<zip_uint64_t>(index);
  const bool stored = entry.method == Method::Stored;
  if (zip_set_file_compression(archive, at, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                               stored ? 0 : kDeflateLevel) != 0 ||
      zip_file_set_dostime(archive, at, kDosTime, kDosDate, 0) != 0)
    return failed(zip_get_error(archive));
  return {};
}

}  // namespace

Result<std::string> write_archive(std::span<const Entry> entries) {
  if (entries.empty()) return fail(AppError::other("A ZIP archive needs at least one entry"));
  zip_error_t error;
  zip_error_init(&error);
  const std::unique_ptr<zip_error_t, decltype(&zip_error_fini)> error_guard(&error, zip_error_fini);

  // The archive is written into this buffer; one hold is ours, so the bytes outlive the archive.
  Source buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!buffer) return failed(&error);
  zip_source_keep(buffer.get());
  Archive archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
  if (!archive) {
    zip_source_free(buffer.get());  // the hold the archive would have taken
    return failed(&error);
  }
  for (const Entry& entry : entries)
    if (auto added = add_entry(archive.get(), entry); !added) return fail(added.error());
  if (zip_close(archive.get()) != 0) return failed(zip_get_error(archive.get()));
  (void)archive.release();  // closed, and freed by the close

  if (zip_source_open(buffer.get()) != 0) return failed(zip_source_error(buffer.get()));
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(buffer.get(), &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
    zip_source_close(buffer.get());
    return failed(zip_source_error(buffer.get()));
  }
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    const zip_int64_t got = zip_source_read(buffer.get(), bytes.data() + have, bytes.size() - have);
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  zip_source_close(buffer.get());
  if (have != bytes.size()) return failed(zip_source_error(buffer.get()));
  return bytes;
}

}  // namespace velquorn::zip
