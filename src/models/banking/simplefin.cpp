/*
 * Turns what the bank feed sends into typed records and refuses what does not fit.
 * read_account_set parses the body, then walks it through read_value overloads chosen by the type
 * of the target, while Members looks up the fields of one object. A path text is handed down the
 * walk so that a refusal can name the spot, and the first failure comes back up as a Status, upon
 * which the partly filled set is dropped. decode_setup_token and utc_date_of stand apart from this
 * walk and share no state with it.
 */
#include "models/banking/simplefin.h"

#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "common/base64.h"
#include "common/text.h"
#include "models/json_io.h"
#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(SimplefinConnection);
VQ_RECORD_DEFINE(SimplefinAccountMapping)
VQ_REPLY_DEFINE(SimplefinAccountSummary);
VQ_REPLY_DEFINE(SimplefinSyncResult);

std::optional<std::string> utc_date_of(std::int64_t unix_seconds) {
  // 0000-01-01 and 9999-12-31 23:59:59: the days a "YYYY-MM-DD" text can name.
  constexpr std::int64_t kFirst = -62'167'219'200;
  constexpr std::int64_t kLast = 253'402'300'799;
  // Tested before the conversion, because the chrono year type ends at 32767 and the format below
  // needs a year of four digits without a sign. A time given in milliseconds, such as
  // 1'700'000'000'000, is above kLast and gives none.
  if (unix_seconds < kFirst || unix_seconds > kLast) return std::nullopt;
  // Floor, not a truncating cast: -1 belongs to 1969-12-31, while rounding toward zero would give
  // 1970-01-01.
  const auto day = std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{
      std::chrono::seconds{unix_seconds}});
  const std::chrono::year_month_day ymd{day};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

namespace {

// Where a UTF-8 text first goes wrong, as the token's refusal describes it.
std::optional<std::string> utf8_fault(std::string_view text) {
  // The index moves by the size of each decoded character, so it counts bytes: a fault right after
  // a leading "é" is reported from index 2.
  for (std::size_t at = 0; at < text.size();) {
    const auto c = unicode::decode_utf8_at(text, at);
    if (!c.well_formed) {
      if (c.truncated) return fmt::format("incomplete utf-8 byte sequence from index {}", at);
      return fmt::format("invalid utf-8 sequence of {} bytes from index {}", c.size, at);
    }
    at += c.size;
  }
  return std::nullopt;
}

}  // namespace

// Trims first, so that a line end copied along with the token does not reach the decoder. UTF-8 is
// checked on the decoded bytes, since base64 can carry any byte values.
Result<std::string> decode_setup_token(std::string_view token) {
  auto bytes = base64::decode(unicode::trim_white_space(token));
  if (!bytes)
    return fail(AppError::validation(fmt::format("Invalid setup token: {}", bytes.error().message)));
  if (auto fault = utf8_fault(*bytes))
    return fail(AppError::validation(fmt::format("Invalid setup token encoding: {}", *fault)));
  // *bytes is not a plain local name, so without std::move the text would be copied into the
  // result.
  return std::move(*bytes);
}

// --- the strict reader of the server's answer ----------------------------------------------------

namespace {

// A refusal naming the member's path.
std::unexpected<AppError> refuse(const std::string& path, std::string what) {
  return fail(AppError::validation(fmt::format("{}: {}", path, std::move(what))));
}

// The top object has an empty path, which gives "accounts" and not ".accounts"; further down,
// "accounts[0]" and "id" give "accounts[0].id".
std::string member_path(const std::string& parent, std::string_view key) {
  return parent.empty() ? std::string(key) : fmt::format("{}.{}", parent, key);
}

Status read_value(const json& v, const std::string& path, std::string& out) {
  if (!v.is_string()) return refuse(path, json_words::expected_found("a string", v));
  out = v.get_ref<const std::string&>();
  return {};
}

Status read_value(const json& v, const std::string& path, std::int64_t& out) {
  // is_number_integer is true of unsigned values too, so those are left to the next branch, where
  // 9223372036854775808 is refused instead of wrapping to a negative time. A value written 1.0 is
  // floating point and is refused as well.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<std::int64_t>();
    return {};
  }
  if (v.is_number_unsigned() &&
      v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    out = static_cast<std::int64_t>(v.get<std::uint64_t>());
    return {};
  }
  return refuse(path, json_words::expected_found("a whole number of seconds", v));
}

Status read_value(const json& v, const std::string& path, bool& out) {
  if (!v.is_boolean()) return refuse(path, json_words::expected_found("true or false", v));
  out = v.get<bool>();
  return {};
}

// Keeps the value whatever its type, so this overload cannot fail and needs no path.
Status read_value(const json& v, const std::string&, json& out) {
  out = v;
  return {};
}

// Declared ahead because the list template and Members call read_value for these types before the
// bodies appear.
Status read_value(const json& v, const std::string& path, SimplefinOrganization& out);
Status read_value(const json& v, const std::string& path, SimplefinTransaction& out);
Status read_value(const json& v, const std::string& path, SimplefinAccount& out);

// Stops at the first bad item and leaves the earlier ones in out, so after a failure out must not
// be used.
template <class T>
Status read_value(const json& v, const std::string& path, std::vector<T>& out) {
  if (!v.is_array()) return refuse(path, json_words::expected_found("a list", v));
  out.clear();
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    T item{};
    if (auto r = read_value(v[i], fmt::format("{}[{}]", path, i), item); !r) return r;
    out.push_back(std::move(item));
  }
  return {};
}

// The members of one object, found by name; unknown members are passed over.
class Members {
 public:
  // Holds the object by reference, so a Members must not outlive it; the readers below use one
  // within a single expression.
  Members(const json& object, std::string path) : object_(object), path_(std::move(path)) {}

  template <class T>
  Members& required(std::string_view key, T& out) {
    // After one failure the later calls do nothing, so the refusal names the first bad member in
    // the order of the calls, not in that of the body.
    if (!status_) return *this;
    const auto it = object_.find(key);
    if (it == object_.end()) {
      status_ = refuse(member_path(path_, key), "missing");
      return *this;
    }
    // A null is passed on here and refused by the typed overloads, whereas optional() takes it as
    // absent.
    status_ = read_value(*it, member_path(path_, key), out);
    return *this;
  }

  template <class T>
  Members& optional(std::string_view key, std::optional<T>& out) {
    if (!status_) return *this;
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) {
      out.reset();
      return *this;
    }
    // Read into a local first, so that a refused value leaves out as it was.
    T value{};
    status_ = read_value(*it, member_path(path_, key), value);
    if (status_) out = std::move(value);
    return *this;
  }

  Status status() const { return status_; }

 private:
  const json& object_;
  std::string path_;
  Status status_;
};

// Must run before Members: a key lookup on a value that is not an object finds nothing, so an
// organization sent as plain text, whose members are all optional, would pass as an empty one.
Status must_be_object(const json& v, const std::string& path) {
  if (v.is_object()) return {};
  return refuse(path.empty() ? std::string("the answer") : path,
                json_words::expected_found("an object", v));
}

Status read_value(const json& v, const std::string& path, SimplefinOrganization& out) {
  if (auto r = must_be_object(v, path); !r) return r;
  return Members(v, path)
      .optional("domain", out.domain)
      .optional("name", out.name)
      .optional("sfin-url", out.sfin_url)
      .optional("url", out.url)
      .optional("id", out.id)
      .status();
}

Status read_value(const json& v, const std::string& path, SimplefinTransaction& out) {
  if (auto r = must_be_object(v, path); !r) return r;
  return Members(v, path)
      .required("id", out.id)
      .required("posted", out.posted)
      .required("amount", out.amount)
      .required("description", out.description)
      .optional("payee", out.payee)
      .optional("memo", out.memo)
      .optional("transacted_at", out.transacted_at)
      .optional("pending", out.pending)
      .optional("extra", out.extra)
      .status();
}

Status read_value(const json& v, const std::string& path, SimplefinAccount& out) {
  if (auto r = must_be_object(v, path); !r) return r;
  return Members(v, path)
      .required("org", out.org)
      .required("id", out.id)
      .required("name", out.name)
      .required("currency", out.currency)
      .required("balance", out.balance)
      .optional("available-balance", out.available_balance)
      .required("balance-date", out.balance_date)
      .optional("transactions", out.transactions)
      .optional("extra", out.extra)
      .status();
}

}  // namespace

Result<SimplefinAccountSet> read_account_set(std::string_view body) {
  // Repeated keys have to be caught while parsing, because a finished JSON object holds one value
  // per key.
  auto parsed = parse_json_without_repeated_keys(body);
  if (!parsed.value) return fail(AppError::validation(parsed.problem));
  const json& v = *parsed.value;
  SimplefinAccountSet set;
  if (auto r = must_be_object(v, ""); !r) return fail(r.error());
  // The errors may be missing or null; accounts must be present, though its list may be empty.
  auto r = Members(v, "")
               .optional("errors", set.errors)
               .required("accounts", set.accounts)
               .status();
  if (!r) return fail(r.error());
  return set;
}

}  // namespace velquorn::models
