// The bytes of a sent message's body, byte for byte against the messages kept in mail_bytes/:
// the MIME tree, every part's headers and the encoded contents. The message's own header block is
// left out (its date changes with each send) and the boundaries, random on each send, are read
// from the message and stand as <B1>, <B2> in the order they first appear. libcurl ends an inner
// multipart's closing boundary with a line break of its own before the outer boundary's (an empty
// epilogue, which no mail program shows); that one empty line is not compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "services/mail/email_service.h"
#include "smtp_peer.h"
#include "support/test_certificate.h"
#include "support/test_paths.h"
#include "support/text_pattern.h"

namespace velquorn::test {
namespace {

namespace fs = std::filesystem;

// The body with its boundaries named in order; a boundary parameter, quoted or not, reads
// `boundary=<Bn>`.
std::string normalised_body(const std::string& raw) {
  std::map<std::string, std::string> names;
  const TextPattern parameter(R"(boundary=(?:"([^"\r\n]+)\"|([^";\r\n]+)))");
  std::string named;
  std::size_t from = 0;
  for (const auto& m : parameter.every(raw)) {
    const std::string value = m.took_part[1] ? m[1] : m[2];
    auto& name = names[value];
    if (name.empty()) name = "<B" + std::to_string(names.size()) + ">";
    named.append(raw, from, m.position - from);
    named += "boundary=" + name;
    from = m.position + m.length;
  }
  named.append(raw, from);
  for (const auto& [value, name] : names)
    for (std::size_t at = named.find(value); at != std::string::npos; at = named.find(value, at))
      named.replace(at, value.size(), name);
  named = TextPattern("(--<B[0-9]+>--\r\n)\r\n(--<B[0-9]+>)").replaced(named, "$1$2");
  const std::size_t body = named.find("\r\n\r\n");
  return body == std::string::npos ? named : named.substr(body + 4);
}

std::string kept(const std::string& name) {
  std::ifstream in(fs::path(test::source_dir()) / "tests" / "documents" / "mail_bytes" / (name + ".eml"),
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

models::EmailSettings plain_settings(int port) {
  models::EmailSettings s;
  s.id = 1;
  s.smtp_host = "127.0.0.1";
  s.smtp_port = port;
  s.smtp_username = "billing";
  s.smtp_password = "s3cret";
  s.smtp_encryption = "none";
  s.from_email = "billing@example.com";
  s.from_name = "Smith & Sons Billing";
  return s;
}

TEST(MailBytes, EachMessageBodyIsTheKeptOneByteForByte) {
  std::string pdf = "%PDF-1.4\n";
  for (int i = 0; i < 300; ++i) pdf += static_cast<char>((i * 37) % 256);
  const std::string long_text = [] {
    std::string t;
    for (int i = 0; i < 40; ++i) t += "Zeile " + std::to_string(i) + ": Grüße aus Köln — 10 € offen.\n";
    return t;
  }();
  const struct {
    const char* name;
    std::string html;
    std::optional<std::string> text;
    std::optional<std::string> attachment;
    std::optional<std::string> filename;
  } cases[] = {
      {"with_attachment", "<p>Invoice INV-1001 is attached.</p>", std::string("Invoice INV-1001 is attached."),
       pdf, std::string("INV-1001.pdf")},
      // 57 and 114 bytes: base64 lines that end exactly at the part's end.
      {"whole_lines", std::string(114, 'h'), std::string(57, 't'), std::nullopt, std::nullopt},
      {"long_non_ascii", "<p>" + long_text + "</p>", long_text, std::string("%PDF-"),
       std::string("Rechnung März \"1\".pdf")},
      {"no_text_part", "<p>x</p>", std::nullopt, std::nullopt, std::nullopt},
  };
  SmtpPeer peer("plain");
  ASSERT_GT(peer.port(), 0);
  const email_service::SmtpOptions trust{.trusted_certificates = test_certificate().certificate, .deadline = std::nullopt};
  for (const auto& c : cases) {
    ASSERT_TRUE(email_service::send_email(plain_settings(peer.port()), "ann@example.org",
                                          std::string("Ann Buyer"), "Invoice", c.html, c.text,
                                          c.attachment, c.filename, trust))
        << c.name;
  }
  const auto got = peer.received();
  ASSERT_EQ(got.size(), std::size(cases));
  const fs::path out = ::testing::TempDir();
  for (std::size_t i = 0; i < got.size(); ++i) {
    const std::string body = normalised_body(got[i]["raw"].get<std::string>());
    const std::string expected = kept(cases[i].name);
    if (body != expected) {
      std::ofstream(out / (std::string(cases[i].name) + ".eml"), std::ios::binary) << body;
      ADD_FAILURE() << cases[i].name << " differs from the kept message; what was sent is in "
                    << (out / (std::string(cases[i].name) + ".eml")).string();
    }
  }
}

}  // namespace
}  // namespace velquorn::test
