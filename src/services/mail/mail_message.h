#pragma once
// Internet mail messages as the SMTP sender hands them over: mailboxes checked and kept trimmed,
// and a MIME message whose every line is 7-bit ASCII — non-ASCII header texts as RFC 2047
// encoded words, bodies in base64 — so no server needs 8BITMIME and no header value can carry a
// raw line break into the message.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "common/error.h"

namespace velquorn::mail_message {

struct Mailbox {
  std::optional<std::string> display_name;
  std::string address;  // trimmed; an internationalised domain in its ASCII form
};

// The address trimmed and split at its last at sign; a bad address fails with
// "{label} is not a valid email address: {reason}" (Validation), the reason one of
// "Missing domain or user", "Invalid email user", "Invalid email domain".
Result<Mailbox> parse_mailbox(const std::optional<std::string>& display_name,
                              std::string_view address, std::string_view label);

struct Attachment {
  std::string bytes;
  std::string filename;
  std::string content_type = "application/pdf";
};

struct Message {
  Mailbox from;
  Mailbox to;
  std::optional<Mailbox> reply_to;
  std::string subject;
  std::string body_text;
  std::string body_html;
  std::optional<Attachment> attachment;
};

// The message as libcurl sends it: its header lines (Date in GMT, From, To, Reply-To, Subject,
// MIME-Version and the message's type) for CURLOPT_HTTPHEADER, and its MIME body for
// CURLOPT_MIMEPOST, made on the handle that sends it. The body is multipart/alternative (text and
// HTML), inside multipart/mixed with the attachment when there is one; libcurl writes the
// boundaries, the base64 and the CRLF line ends. No Message-ID.
struct CurlMessage {
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers{nullptr, curl_slist_free_all};
  std::unique_ptr<curl_mime, void (*)(curl_mime*)> body{nullptr, curl_mime_free};
};
Result<CurlMessage> to_curl(CURL* curl, const Message& message, std::chrono::system_clock::time_point now);

// A header text as it may stand in a header: unchanged when it is printable ASCII, else encoded
// words of at most 75 characters joined by folding white space.
std::string encode_header_text(std::string_view text);

}  // namespace velquorn::mail_message
