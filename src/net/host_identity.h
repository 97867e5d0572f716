#pragma once
// The host's own TLS identity: one self-signed certificate and key per company folder, made the
// first time the company is hosted and kept beside its database. Nobody vouches for it; a client
// pins its fingerprint when it pairs, and the hosting screen shows the same text so two people can
// compare them.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velquorn::net::identity {

inline constexpr std::string_view kCertificateFile = "host-cert.der";
inline constexpr std::string_view kKeyFile = "host-key.der";

// The certificate (DER) and its private key (PKCS#8 DER), as stored.
struct HostIdentity {
  std::string certificate;
  std::string private_key;
};

// Reads both files when both exist (nothing is parsed: an unusable pair shows when the TLS
// configuration is built), else makes a fresh pair and writes the certificate, then the key.
// Errors are the system's own text, or "could not create the host certificate: {reason}".
std::expected<HostIdentity, std::string> load_or_create_host_identity(
    const std::filesystem::path& company_dir);

// The SHA-256 of the bytes as 64 lower-case hex digits in 16 groups of four, one space between
// groups: 79 characters.
std::string certificate_fingerprint(std::string_view certificate_der);

}  // namespace velquorn::net::identity
