/*
 * Turns the bytes of an accountant's copy or changes file into typed records, and builds the
 * header and the suggested passphrase for a new file. Both container readers take the same path:
 * split_container cuts the file into ranges, the manifest is parsed, and the format number is
 * compared last. The decrypted payload of a changes file is read separately by
 * read_changes_payload, which works down from payload to entry to line. Shape errors inside the
 * JSON travel up as an empty optional, so one unreadable value voids the record around it. The
 * records own their text, but the container ranges still point into the caller's bytes.
 */
#include "services/accountant_copy/accountant_file.h"

#include <cstring>
#include <limits>
#include <initializer_list>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <openssl/rand.h>

#include "common/text.h"
#include "services/ledger/journal_entry_service.h"

namespace velquorn::accountant_file {

namespace {

// Starts from the last byte, the most significant one, so the result doesn't depend on the
// machine's byte order: 2C 01 00 00 gives 0x012C, or 300. The caller must pass at least four
// bytes. The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the
// higher bits.
std::uint32_t read_le32(std::string_view bytes) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  return v;
}

// Whole numbers only: -1, 1.0 and a quoted "1" all give none.
std::optional<std::uint64_t> as_unsigned(const json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return std::nullopt;
}

std::optional<std::int64_t> as_signed(const json& v) {
  // The unsigned test comes first because is_number_integer is true for unsigned values too.
  // Without it 9223372036854775808 would turn negative in the conversion instead of being refused.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

std::optional<Manifest> manifest_of(std::string_view text) {
  auto object = read_manifest_object(text);
  if (!object) return std::nullopt;
  // The pointers refer into `object`, so they hold only while it lives; the Manifest built at the
  // end copies the values out.
  const auto field = [&](const char* key) -> const json* {
    auto it = object->find(key);
    return it == object->end() ? nullptr : &*it;
  };
  const json* format = field("format");
  const json* name = field("company_name");
  const json* exported = field("exported_at");
  const json* schema = field("schema_version");
  const json* version = field("app_version");
  if (!format || !name || !exported || !schema || !version) return std::nullopt;
  if (!name->is_string() || !exported->is_string() || !version->is_string()) return std::nullopt;
  const auto f = as_unsigned(*format);
  const auto s = as_signed(*schema);
  // The range is tested before the cast below, which would otherwise cut 4294967297 down to 1 and
  // let it pass for a known format.
  if (!f || *f > std::numeric_limits<std::uint32_t>::max() || !s) return std::nullopt;
  return Manifest{static_cast<std::uint32_t>(*f), name->get<std::string>(),
                  exported->get<std::string>(), *s, version->get<std::string>()};
}

// The values of a record's keys, by position, from either of its written forms; none when the
// value is neither an object nor an array no longer than the record.
std::optional<std::vector<const json*>> record_fields(const json& v,
                                                      std::initializer_list<const char*> keys) {
  // Slots start as null, so a key missing from an object and a value missing from the end of a
  // short array look the same to the caller. The pointers refer into `v`, which must outlive them.
  std::vector<const json*> out(keys.size(), nullptr);
  if (v.is_object()) {
    std::size_t i = 0;
    for (const char* key : keys) {
      auto it = v.find(key);
      if (it != v.end()) out[i] = &*it;
      ++i;
    }
    return out;
  }
  if (v.is_array() && v.size() <= keys.size()) {
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = &v[i];
    return out;
  }
  return std::nullopt;
}

bool read_text(const json* v, std::string& out) {
  if (!v || !v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}
bool read_optional_text(const json* v, std::optional<std::string>& out) {
  // A missing or null value succeeds and leaves `out` as it was; only a value of another type
  // fails.
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}
bool read_number(const json* v, double& out) {
  // Accepts 100 as well as 100.5. Sign and size aren't judged here but by
  // check_changes_entry_lines.
  if (!v || !v->is_number()) return false;
  out = v->get<double>();
  return true;
}

std::optional<SentLine> line_of(const json& v) {
  auto f = record_fields(v, {"account_number", "account_name", "system_role", "description",
                             "debit", "credit", "class_name", "location_name"});
  if (!f) return std::nullopt;
  SentLine l;
  // The indexes follow the key list above, and the array form depends on the same order. Inserting
  // a key in the middle would shift the meaning of every later value in an array.
  const auto& x = *f;
  if (!read_text(x[0], l.account_number) || !read_text(x[1], l.account_name) ||
      !read_optional_text(x[2], l.system_role) || !read_optional_text(x[3], l.description) ||
      !read_number(x[4], l.debit) || !read_number(x[5], l.credit) ||
      !read_optional_text(x[6], l.class_name) || !read_optional_text(x[7], l.location_name))
    return std::nullopt;
  return l;
}

std::optional<SentEntry> entry_of(const json& v) {
  auto f = record_fields(v, {"id", "entry_number", "entry_date", "description", "is_adjusting",
                             "lines"});
  if (!f) return std::nullopt;
  SentEntry e;
  const auto& x = *f;
  // The id may be left out or null, but one that is present has to be a whole number that fits 64
  // signed bits.
  if (x[0] && !x[0]->is_null()) {
    auto id = as_signed(*x[0]);
    if (!id) return std::nullopt;
    e.id = *id;
  }
  // Each pointer is tested before it is followed, so the order of these conditions matters.
  if (!read_text(x[1], e.entry_number) || !read_text(x[2], e.entry_date) ||
      !read_optional_text(x[3], e.description) || !x[4] || !x[4]->is_boolean() || !x[5] ||
      !x[5]->is_array())
    return std::nullopt;
  e.is_adjusting = x[4]->get<bool>();
  e.lines.reserve(x[5]->size());
  for (const auto& l : *x[5]) {
    auto line = line_of(l);
    if (!line) return std::nullopt;
    e.lines.push_back(std::move(*line));
  }
  return e;
}

std::optional<ChangesManifest> changes_manifest_of(std::string_view text) {
  auto parsed = parse_json_without_repeated_keys(text);
  if (!parsed.value) return std::nullopt;
  auto f = record_fields(*parsed.value, {"format", "company_name", "copy_exported_at", "sent_at",
                                         "entry_count", "app_version"});
  if (!f) return std::nullopt;
  const auto& x = *f;
  ChangesManifest m;
  if (!x[0] || !x[4]) return std::nullopt;
  const auto format = as_unsigned(*x[0]);
  const auto count = as_unsigned(*x[4]);
  if (!format || *format > std::numeric_limits<std::uint32_t>::max() || !count) return std::nullopt;
  m.format = static_cast<std::uint32_t>(*format);
  m.entry_count = *count;
  if (!read_text(x[1], m.company_name) || !read_text(x[2], m.copy_exported_at) ||
      !read_text(x[3], m.sent_at) || !read_text(x[5], m.app_version))
    return std::nullopt;
  return m;
}

}  // namespace

Result<SealedChanges> read_changes_container(std::string_view file) {
  const AppError not_ours = AppError::validation(std::string(kNotAChangesFile));
  auto parts = split_container(file, kChangesMagic, not_ours);
  if (!parts) return fail(std::move(parts.error()));
  auto manifest = changes_manifest_of(parts->manifest);
  if (!manifest) return fail(not_ours);
  if (manifest->format != kChangesFormatVersion)
    return fail(AppError::business_rule(
        "This changes file is from a newer Velquorn. Update, then import it again."));
  // The parts are views into `file`, so the caller keeps those bytes alive until the sealed part
  // has been decrypted.
  return SealedChanges{std::move(*manifest), *parts};
}

std::optional<ChangesPayload> read_changes_payload(std::string_view text) {
  auto parsed = parse_json_without_repeated_keys(text);
  if (!parsed.value) return std::nullopt;
  auto f = record_fields(*parsed.value, {"copy_id", "entries"});
  if (!f) return std::nullopt;
  const auto& x = *f;
  ChangesPayload p;
  if (!read_text(x[0], p.copy_id) || !x[1] || !x[1]->is_array()) return std::nullopt;
  p.entries.reserve(x[1]->size());
  // One unreadable entry discards the whole payload, so a caller can't mistake part of the list
  // for all of it.
  for (const auto& e : *x[1]) {
    auto entry = entry_of(e);
    if (!entry) return std::nullopt;
    p.entries.push_back(std::move(*entry));
  }
  return p;
}

std::string manifest_text(const Manifest& m) {
  // The name comes from the books; a byte that is not UTF-8 is replaced rather than refused.
  return json(m).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<json> read_manifest_object(std::string_view text) {
  auto parsed = parse_json_without_repeated_keys(text);
  if (!parsed.value || !parsed.value->is_object()) return std::nullopt;
  return std::move(*parsed.value);
}

Result<Container> split_container(std::string_view file, std::string_view magic,
                                  const AppError& not_ours) {
  // Proves that the magic and the four length bytes are there before read_le32 indexes them.
  if (file.size() < kMagicBytes + 4 || file.substr(0, kMagicBytes) != magic) return fail(not_ours);
  const std::uint64_t m = read_le32(file.substr(kMagicBytes, 4));
  // The sum is done in 64 bits, so a stated length near 4294967295 can't wrap round and pass. With
  // M = 100 the file needs at least 164 bytes: salt at 120, nonce at 136, sealed part from 148,
  // which leaves room for the tag.
  if (file.size() < m + kFixedBytes) return fail(not_ours);
  Container c;
  const std::size_t header_end = kMagicBytes + 4 + static_cast<std::size_t>(m);
  c.header = file.substr(0, header_end);
  c.manifest = file.substr(kMagicBytes + 4, static_cast<std::size_t>(m));
  c.salt = file.substr(header_end, kSaltBytes);
  c.nonce = file.substr(header_end + kSaltBytes, kNonceBytes);
  c.sealed = file.substr(header_end + kSaltBytes + kNonceBytes);
  return c;
}

std::string container_header(std::string_view magic, std::string_view manifest_json) {
  std::string out;
  out.reserve(kMagicBytes + 4 + manifest_json.size());
  out.append(magic);
  const auto m = static_cast<std::uint32_t>(manifest_json.size());
  // Writes the low byte first, the order read_le32 expects: 300 becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((m >> (8 * i)) & 0xFF));
  out.append(manifest_json);
  return out;
}

Result<SealedCopy> read_copy_container(std::string_view file) {
  const AppError not_ours = AppError::validation(std::string(kNotACopy));
  auto parts = split_container(file, kCopyMagic, not_ours);
  if (!parts) return fail(std::move(parts.error()));
  auto manifest = manifest_of(parts->manifest);
  if (!manifest) return fail(not_ours);
  // Compared only once the manifest has been read, so a file lacking one of the five keys is
  // refused as not a copy, whatever format it states.
  if (manifest->format != kCopyFormatVersion)
    return fail(AppError::business_rule(fmt::format(
        "This copy uses format {} of the accountant's-copy file, which this app does not read. "
        "Update Velquorn, then open it again.",
        manifest->format)));
  return SealedCopy{std::move(*manifest), *parts};
}

Status ensure_passphrase_length(std::string_view passphrase) {
  // Counted in characters: a passphrase of accented or non-Latin letters is no weaker per letter.
  if (unicode::code_point_count(passphrase) < kMinPassphraseChars)
    return fail(AppError::validation(fmt::format(
        "The passphrase needs at least {} characters \u2014 this file may travel over the "
        "internet, and the passphrase is its only lock.",
        kMinPassphraseChars)));
  return {};
}

std::optional<std::size_t> passphrase_letter(std::uint64_t draw) {
  // The high half of draw * 31 is the index. Each index owns exactly 2^59 draws whose low half is
  // below 31 * 2^59, so a draw above that is drawn again and no letter is likelier than another.
  const unsigned __int128 product = static_cast<unsigned __int128>(draw) * kPassphraseAlphabet.size();
  // Keeps 31 of every 32 draws on average, so repeats are rare.
  if (static_cast<std::uint64_t>(product) > (31ull << 59) - 1) return std::nullopt;
  return static_cast<std::size_t>(product >> 64);
}

std::string suggest_passphrase() {
  std::string out;
  // Four groups of five letters and three hyphens make 23 characters.
  out.reserve(23);
  for (int group = 0; group < 4; ++group) {
    if (group > 0) out.push_back('-');
    // The counter moves only when a letter is taken, so a rejected draw costs another round and
    // never shortens a group.
    for (int i = 0; i < 5;) {
      std::uint64_t draw = 0;
      if (RAND_bytes(reinterpret_cast<unsigned char*>(&draw), sizeof draw) != 1) continue;
      if (auto at = passphrase_letter(draw)) {
        out.push_back(kPassphraseAlphabet[*at]);
        ++i;
      }
    }
  }
  return out;
}

std::vector<models::JournalEntryLine> changes_entry_lines(const SentEntry& entry) {
  std::vector<models::JournalEntryLine> lines;
  lines.reserve(entry.lines.size());
  for (const auto& l : entry.lines) {
    // The account is left at its default, so these lines serve to check amounts and can't be
    // posted as they are.
    models::JournalEntryLine line;
    line.debit_amount = l.debit;
    line.credit_amount = l.credit;
    lines.push_back(std::move(line));
  }
  return lines;
}

Status check_changes_entry_lines(const SentEntry& entry) {
  // Delegates to the rules for hand-made entries, so a change to those rules reaches imported
  // entries as well.
  return journal_entry_service::check_journal_entry_lines(changes_entry_lines(entry));
}

}  // namespace velquorn::accountant_file
