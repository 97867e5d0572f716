// The accountant's sealed files as they arrive: whatever the bytes, the copy's and the changes
// file's readers give the parts of the file or one of their two refusals, never read past the end,
// and the ranges they give tile the file exactly; the same bytes read as a decrypted changes
// payload (object or array form, a repeated key refused) read back the same once written.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "services/accountant_copy/accountant_file.h"

namespace af = velquorn::accountant_file;

namespace {

void check_tiling(std::string_view file, const af::Container& c) {
  if (c.header.data() != file.data()) std::abort();
  if (c.header.size() + c.salt.size() + c.nonce.size() + c.sealed.size() != file.size()) std::abort();
  if (c.salt.size() != af::kSaltBytes || c.nonce.size() != af::kNonceBytes) std::abort();
  if (c.sealed.size() < af::kTagBytes) std::abort();
  if (c.manifest.data() != file.data() + 20 || c.manifest.size() + 20 != c.header.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks how the rest is dressed: as it is, behind a copy's magic and a fitting
  // length, or behind a changes file's.
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string file;
  switch (data[0] % 3) {
    case 0: file.assign(rest); break;
    case 1: case 2: {
      const auto magic = data[0] % 3 == 1 ? af::kCopyMagic : af::kChangesMagic;
      // The manifest is the text up to the first zero byte; the rest follows it.
      const auto cut = rest.find('\0');
      const auto manifest = rest.substr(0, cut);
      file = af::container_header(magic, manifest);
      if (cut != std::string_view::npos) file.append(rest.substr(cut + 1));
      break;
    }
  }
  const velquorn::AppError no = velquorn::AppError::validation("no");
  if (auto parts = af::split_container(file, af::kChangesMagic, no)) {
    check_tiling(file, *parts);
    (void)af::read_manifest_object(parts->manifest);
  }
  auto changes = af::read_changes_container(file);
  if (changes) {
    check_tiling(file, changes->parts);
    if (changes->manifest.format != af::kChangesFormatVersion) std::abort();
  } else if (changes.error().message != af::kNotAChangesFile &&
             !changes.error().message.starts_with("This changes file is from a newer")) {
    std::abort();
  }
  // The same bytes as a decrypted payload, in object or array form: what is read writes back as
  // text that reads to the same entries.
  if (auto payload = af::read_changes_payload(rest)) {
    const std::string again = velquorn::json(*payload).dump(-1, ' ', false,
                                                            velquorn::json::error_handler_t::replace);
    auto reread = af::read_changes_payload(again);
    if (!reread || reread->copy_id != payload->copy_id ||
        reread->entries.size() != payload->entries.size())
      std::abort();
    for (std::size_t i = 0; i < payload->entries.size(); ++i)
      if (reread->entries[i].entry_number != payload->entries[i].entry_number ||
          reread->entries[i].lines.size() != payload->entries[i].lines.size())
        std::abort();
  }
  auto copy = af::read_copy_container(file);
  if (copy) {
    check_tiling(file, copy->parts);
    if (copy->manifest.format != af::kCopyFormatVersion) std::abort();
    // What was read writes back as a manifest the reader takes again, to the same record.
    const std::string again = af::container_header(af::kCopyMagic, af::manifest_text(copy->manifest)) +
                              std::string(af::kFixedBytes - 20, 'x');
    auto reread = af::read_copy_container(again);
    if (!reread || reread->manifest.company_name != copy->manifest.company_name ||
        reread->manifest.schema_version != copy->manifest.schema_version ||
        reread->manifest.exported_at != copy->manifest.exported_at ||
        reread->manifest.app_version != copy->manifest.app_version)
      std::abort();
  } else if (copy.error().message != af::kNotACopy &&
             !copy.error().message.starts_with("This copy uses format ")) {
    std::abort();
  }
  return 0;
}
