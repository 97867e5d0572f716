#include "services/mail/mail_message.h"

#include <unicode/uidna.h>

#include <array>
#include <cctype>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "common/base64.h"
#include "common/text.h"

namespace velquorn::mail_message {

namespace {

bool is_atext(unsigned char c) {
  if (c >= 0x80) return true;  // UTF-8 in a local part, for servers that speak SMTPUTF8
  if (std::isalnum(c)) return true;
  static constexpr std::string_view kSpecials = "!#$%&'*+-/=?^_`{|}~";
  return kSpecials.find(static_cast<char>(c)) != std::string_view::npos;
}

// Dot-separated atoms, or one quoted string; at most 64 characters.
bool valid_local_part(std::string_view local) {
  if (local.empty() || local.size() > 64 || !unicode::is_valid_utf8(local)) return false;
  if (local.size() >= 2 && local.front() == '"' && local.back() == '"') {
    for (std::size_t i = 1; i + 1 < local.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(local[i]);
      if (c == '\\') {
        if (++i + 1 >= local.size()) return false;
        continue;
      }
      if (c == '"' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
  }
  bool after_dot = true;
  for (const char ch : local) {
    if (ch == '.') {
      if (after_dot) return false;
      after_dot = true;
      continue;
    }
    if (!is_atext(static_cast<unsigned char>(ch))) return false;
    after_dot = false;
  }
  return !after_dot;
}

// A host name in ASCII: labels of letters, digits and hyphens, none starting or ending with a
// hyphen, each at most 63 characters, the whole at most 253.
bool valid_ascii_host(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    const std::string_view label = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (const char c : label)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// The ASCII form of a domain (an internationalised one through IDNA), or none when it is no
// host name.
std::optional<std::string> ascii_domain(std::string_view domain) {
  bool ascii = true;
  for (const char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return valid_ascii_host(domain) ? std::optional<std::string>(domain) : std::nullopt;
  if (!unicode::is_valid_utf8(domain)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI, &status);
  if (U_FAILURE(status)) return std::nullopt;
  std::array<char, 512> out{};
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const int32_t n = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                           out.data(), static_cast<int32_t>(out.size()), &info,
                                           &status);
  uidna_close(idna);
  if (U_FAILURE(status) || info.errors != 0 || n <= 0 || n >= static_cast<int32_t>(out.size()))
    return std::nullopt;
  std::string converted(out.data(), static_cast<std::size_t>(n));
  return valid_ascii_host(converted) ? std::optional<std::string>(converted) : std::nullopt;
}

bool printable_ascii(std::string_view text) {
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E) return false;
  }
  return true;
}

std::string display_name_text(std::string_view name) {
  if (printable_ascii(name)) {
    std::string quoted = "\"";
    for (const char c : name) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    return quoted + "\"";
  }
  return encode_header_text(name);
}

std::string mailbox_text(const Mailbox& m) {
  if (!m.display_name) return "<" + m.address + ">";
  return display_name_text(*m.display_name) + " <" + m.address + ">";
}

// A file name for a Content-Disposition: quoted when it is plain printable ASCII without quotes
// or backslashes, else in the RFC 2231 form.
std::string filename_parameter(std::string_view name) {
  bool plain = printable_ascii(name);
  for (const char c : name) plain = plain && c != '"' && c != '\\';
  if (plain) return fmt::format("filename=\"{}\"", name);
  std::string encoded = "filename*=utf-8''";
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || u == '.' || u == '-' || u == '_') encoded += c;
    else encoded += fmt::format("%{:02X}", u);
  }
  return encoded;
}

std::string date_text(std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm gmt{};
  ::gmtime_r(&t, &gmt);
  static constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return fmt::format("{}, {:02d} {} {} {:02d}:{:02d}:{:02d} +0000", kDays[gmt.tm_wday], gmt.tm_mday,
                     kMonths[gmt.tm_mon], gmt.tm_year + 1900, gmt.tm_hour, gmt.tm_min, gmt.tm_sec);
}

}  // namespace

Result<Mailbox> parse_mailbox(const std::optional<std::string>& display_name,
                              std::string_view address, std::string_view label) {
  const auto refuse = [&](std::string_view reason) {
    return fail(AppError::validation(
        fmt::format("{} is not a valid email address: {}", label, reason)));
  };
  const std::string_view trimmed = unicode::trim_white_space(address);
  const std::size_t at = trimmed.rfind('@');
  if (at == std::string_view::npos) return refuse("Missing domain or user");
  const std::string_view local = trimmed.substr(0, at);
  const std::string_view domain = trimmed.substr(at + 1);
  if (!valid_local_part(local)) return refuse("Invalid email user");
  const auto ascii = ascii_domain(domain);
  if (!ascii) return refuse("Invalid email domain");
  Mailbox m;
  m.address = std::string(local) + "@" + *ascii;
  if (display_name) {
    // A name is one line: line breaks typed or stored in it become single spaces, so no reader
    // ever meets one inside an address header, even encoded.
    std::string one_line;
    for (const char c : unicode::trim_white_space(*display_name)) {
      const bool line_break = c == '\r' || c == '\n';
      if (!line_break) one_line += c;
      else if (!one_line.empty() && one_line.back() != ' ') one_line += ' ';
    }
    if (!one_line.empty()) m.display_name = std::move(one_line);
  }
  return m;
}

std::string encode_header_text(std::string_view text) {
  if (printable_ascii(text) && text.size() <= 900) return std::string(text);
  // Encoded words carry at most 45 bytes each (60 base64 characters inside 75), split between
  // characters so that each decodes on its own.
  std::string out;
  std::string chunk;
  const auto flush = [&] {
    if (chunk.empty()) return;
    if (!out.empty()) out += "\r\n ";
    out += "=?utf-8?B?" + base64::encode(chunk) + "?=";
    chunk.clear();
  };
  const std::string repaired = unicode::repair_utf8(text);
  for (std::size_t i = 0; i < repaired.size();) {
    const auto c = unicode::decode_utf8_at(repaired, i);
    if (chunk.size() + c.size > 45) flush();
    chunk.append(repaired, i, c.size);
    i += c.size;
  }
  flush();
  return out;
}

namespace {

// A part whose content libcurl writes in base64, so that every line of the message stays 7-bit.
bool add_base64_part(curl_mime* mime, std::string_view bytes, const char* content_type,
                     curl_slist* headers = nullptr) {
  curl_mimepart* part = curl_mime_addpart(mime);
  return part && curl_mime_data(part, bytes.data(), bytes.size()) == CURLE_OK &&
         curl_mime_type(part, content_type) == CURLE_OK && curl_mime_encoder(part, "base64") == CURLE_OK &&
         (!headers || curl_mime_headers(part, headers, 1) == CURLE_OK);
}

bool add_alternative(curl_mime* mime, const Message& message) {
  return add_base64_part(mime, message.body_text, "text/plain; charset=utf-8") &&
         add_base64_part(mime, message.body_html, "text/html; charset=utf-8");
}

// The attachment's own header lines, after the type libcurl writes: its file name, and the
// encoding named here so that it stands after the name.
bool add_attachment(curl_mime* mime, const Attachment& attachment) {
  curl_slist* headers = nullptr;
  for (const std::string& line : {"Content-Disposition: attachment; " + filename_parameter(attachment.filename),
                                 std::string("Content-Transfer-Encoding: base64")}) {
    curl_slist* longer = curl_slist_append(headers, line.c_str());
    if (!longer) {
      curl_slist_free_all(headers);
      return false;
    }
    headers = longer;
  }
  if (add_base64_part(mime, attachment.bytes, attachment.content_type.c_str(), headers)) return true;
  curl_slist_free_all(headers);
  return false;
}

}  // namespace

Result<CurlMessage> to_curl(CURL* curl, const Message& message, std::chrono::system_clock::time_point now) {
  const auto refused = [] {
    return fail(AppError::validation("Failed to create SMTP transport: the message could not be assembled"));
  };
  CurlMessage out;
  std::vector<std::string> lines{"Date: " + date_text(now), "From: " + mailbox_text(message.from),
                                 "To: " + mailbox_text(message.to)};
  if (message.reply_to) lines.push_back("Reply-To: " + mailbox_text(*message.reply_to));
  lines.push_back("Subject: " + encode_header_text(message.subject));
  lines.push_back("MIME-Version: 1.0");
  // The message's own type; libcurl writes it first, with the boundary it chose.
  lines.push_back(message.attachment ? "Content-Type: multipart/mixed" : "Content-Type: multipart/alternative");
  for (const auto& line : lines) {
    curl_slist* longer = curl_slist_append(out.headers.get(), line.c_str());
    if (!longer) return refused();
    out.headers.release();
    out.headers.reset(longer);
  }
  out.body.reset(curl_mime_init(curl));
  if (!out.body) return refused();
  if (!message.attachment) {
    if (!add_alternative(out.body.get(), message)) return refused();
    return out;
  }
  curl_mimepart* alternative_part = curl_mime_addpart(out.body.get());
  curl_mime* alternative = curl_mime_init(curl);
  if (!alternative_part || !alternative) {
    curl_mime_free(alternative);
    return refused();
  }
  if (curl_mime_subparts(alternative_part, alternative) != CURLE_OK) {
    curl_mime_free(alternative);
    return refused();
  }
  if (curl_mime_type(alternative_part, "multipart/alternative") != CURLE_OK ||
      !add_alternative(alternative, message) || !add_attachment(out.body.get(), *message.attachment))
    return refused();
  return out;
}

}  // namespace velquorn::mail_message
