#pragma once
// Internet mail messages as the SMTP sender hands them over: mailboxes checked and kept trimmed,
// and a MIME message whose every line is 7-bit ASCII — non-ASCII header texts as RFC 2047
// encoded words, bodies in base64 — so no server needs 8BITMIME and no header value can carry a
// raw line break into the message.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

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

// The whole message with CRLF line ends: Date (GMT), From, To, Reply-To, Subject, MIME-Version and
// a multipart body (alternative, inside mixed when there is an attachment). No Message-ID.
std::string build(const Message& message, std::chrono::system_clock::time_point now);

// A header text as it may stand in a header: unchanged when it is printable ASCII, else encoded
// words of at most 75 characters joined by folding white space.
std::string encode_header_text(std::string_view text);

}  // namespace velquorn::mail_message
