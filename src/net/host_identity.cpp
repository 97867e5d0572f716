/*
 * Supplies the certificate and private key for one company folder, reading the stored pair or
 * generating a P-256 one. load_or_create_host_identity decides between the two; make_pair does the
 * whole OpenSSL job in memory, so the folder is touched only once both encodings exist. Failures
 * travel as text in std::expected: OpenSSL ones through creation_failed, file ones through
 * read_file and write_file. certificate_fingerprint stands apart and hashes whatever bytes it is
 * given.
 */
#include "net/host_identity.h"

#include <fmt/format.h>
#include <openssl/core_names.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <system_error>

#include "common/file_io.h"
#include "common/sha256.h"

namespace velquorn::net::identity {

namespace fs = std::filesystem;

namespace {

// The subject is read by nobody; one text for every installation.
constexpr const char* kCommonName = "Velquorn company host";
constexpr const char* kDnsName = "DNS:velquorn-host";
// Before 2050 a time is written as UTCTime, after it as GeneralizedTime.
constexpr const char* kNotBefore = "750101000000Z";
// ASN1_TIME_set_string accepts both forms. In the short one, years 50 to 99 mean 19xx, so 75 above
// is 1975; 4096 needs the four-digit form.
constexpr const char* kNotAfter = "40960101000000Z";

// Deleter with the free function as a template argument, so it carries no state. It fits functions
// of the form void(T*); OPENSSL_free is a macro, so the raw buffers below are freed by hand.
template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Ext = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;
using Name = std::unique_ptr<X509_NAME, Freer<X509_NAME, X509_NAME_free>>;
using Integer = std::unique_ptr<ASN1_INTEGER, Freer<ASN1_INTEGER, ASN1_INTEGER_free>>;
using Number = std::unique_ptr<BIGNUM, Freer<BIGNUM, BN_free>>;
using Time = std::unique_ptr<ASN1_TIME, Freer<ASN1_TIME, ASN1_TIME_free>>;
using Encoder = std::unique_ptr<OSSL_ENCODER_CTX, Freer<OSSL_ENCODER_CTX, OSSL_ENCODER_CTX_free>>;

// Takes the oldest error queued on this thread and drops the rest, so that a later failure does
// not report them. With an empty queue the step stands alone.
std::string openssl_reason(std::string_view step) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string(step);
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return fmt::format("{}: {}", step, text);
}

std::unexpected<std::string> creation_failed(std::string_view step) {
  return std::unexpected(fmt::format("could not create the host certificate: {}", openssl_reason(step)));
}

struct NewPair {
  std::string certificate;
  std::string private_key;
};

std::expected<NewPair, std::string> make_pair() {
  Key key(EVP_EC_gen("P-256"));
  if (!key) return creation_failed("key generation failed");

  unsigned char* point = nullptr;
  const std::size_t point_len = EVP_PKEY_get1_encoded_public_key(key.get(), &point);
  if (point_len == 0) return creation_failed("the public key could not be read");
  const auto digest = sha256::digest(std::string_view(reinterpret_cast<const char*>(point), point_len));
  OPENSSL_free(point);
  // The serial is the start of the key's digest, kept positive.
  unsigned char serial_bytes[20];
  std::copy_n(digest.begin(), sizeof serial_bytes, serial_bytes);
  // 20 bytes is the most X.509 allows for a serial. A set top bit would make DER add a leading
  // zero, 21 bytes in all; masking turns 0xa3 into 0x23 and keeps within the limit.
  serial_bytes[0] &= 0x7f;
  Number serial_number(BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr));
  // A failed BN_bin2bn yields a null serial here, which the joint check below reports.
  Integer serial(serial_number ? BN_to_ASN1_INTEGER(serial_number.get(), nullptr) : nullptr);

  Cert cert(X509_new());
  Name name(X509_NAME_new());
  Time not_before(ASN1_TIME_new());
  Time not_after(ASN1_TIME_new());
  if (!cert || !name || !serial || !not_before || !not_after) return creation_failed("out of memory");
  // Subject and issuer get the same name, as a self-signed certificate needs. The setters copy
  // their argument or take their own reference, so the wrappers still free theirs.
  if (!X509_set_version(cert.get(), X509_VERSION_3) || !X509_set_serialNumber(cert.get(), serial.get()) ||
      !X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_UTF8,
                                  reinterpret_cast<const unsigned char*>(kCommonName), -1, -1, 0) ||
      !X509_set_subject_name(cert.get(), name.get()) || !X509_set_issuer_name(cert.get(), name.get()) ||
      !ASN1_TIME_set_string(not_before.get(), kNotBefore) || !ASN1_TIME_set_string(not_after.get(), kNotAfter) ||
      !X509_set1_notBefore(cert.get(), not_before.get()) || !X509_set1_notAfter(cert.get(), not_after.get()) ||
      !X509_set_pubkey(cert.get(), key.get()))
    return creation_failed("the certificate could not be built");
  // Must come before X509_sign, since the signature covers the extensions. X509_add_ext stores a
  // copy, and -1 appends it.
  Ext san(X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, kDnsName));
  if (!san || !X509_add_ext(cert.get(), san.get(), -1)) return creation_failed("the alternative name could not be set");
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) return creation_failed("signing failed");

  NewPair pair;
  unsigned char* der = nullptr;
  // A null der makes i2d_X509 allocate the buffer, which is then ours to free.
  const int der_len = i2d_X509(cert.get(), &der);
  if (der_len <= 0) return creation_failed("the certificate could not be encoded");
  pair.certificate.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(der_len));
  OPENSSL_free(der);

  // PKCS#8 through the encoder, which leaves the curve out of the inner ECPrivateKey (the outer
  // algorithm names it).
  Encoder encoder(OSSL_ENCODER_CTX_new_for_pkey(key.get(), OSSL_KEYMGMT_SELECT_KEYPAIR, "DER",
                                                "PrivateKeyInfo", nullptr));
  unsigned char* key_der = nullptr;
  std::size_t key_len = 0;
  if (!encoder || !OSSL_ENCODER_to_data(encoder.get(), &key_der, &key_len))
    return creation_failed("the key could not be encoded");
  pair.private_key.assign(reinterpret_cast<const char*>(key_der), key_len);
  // The buffer holds the private key, so it is overwritten before it is released.
  OPENSSL_clear_free(key_der, key_len);
  return pair;
}

std::expected<std::string, std::string> read_file(const fs::path& path) {
  auto bytes = file_io::read_whole_file(path);
  if (!bytes) return std::unexpected(file_io::os_error_text(bytes.error().error_number));
  return std::move(*bytes);
}

std::expected<void, std::string> write_file(const fs::path& path, std::string_view bytes) {
  if (const int error = file_io::replace_private_file(path, bytes); error != 0)
    return std::unexpected(file_io::os_error_text(error));
  return {};
}

}  // namespace

// Unless both files are found, a new pair replaces whatever is there: with only the certificate
// left, it is overwritten too, and the fingerprint changes for clients that pinned the old one.
std::expected<HostIdentity, std::string> load_or_create_host_identity(const fs::path& company_dir) {
  const fs::path cert_path = company_dir / kCertificateFile;
  const fs::path key_path = company_dir / kKeyFile;
  // A path whose metadata cannot be read counts as missing.
  std::error_code cert_ec;
  std::error_code key_ec;
  const bool cert_there = fs::exists(cert_path, cert_ec) && !cert_ec;
  const bool key_there = fs::exists(key_path, key_ec) && !key_ec;
  if (cert_there && key_there) {
    auto certificate = read_file(cert_path);
    if (!certificate) return std::unexpected(certificate.error());
    auto private_key = read_file(key_path);
    if (!private_key) return std::unexpected(private_key.error());
    return HostIdentity{std::move(*certificate), std::move(*private_key)};
  }
  // Generated before the folder is created, so a failure here leaves the disk as it was.
  auto pair = make_pair();
  if (!pair) return std::unexpected(pair.error());
  std::error_code ec;
  fs::create_directories(company_dir, ec);
  if (ec) return std::unexpected(file_io::os_error_text(ec.value()));
  if (auto written = write_file(cert_path, pair->certificate); !written) return std::unexpected(written.error());
  // If this write fails, the new certificate is already stored. Without a key file beside it, the
  // next call starts over with another pair.
  if (auto written = write_file(key_path, pair->private_key); !written) return std::unexpected(written.error());
  return HostIdentity{std::move(pair->certificate), std::move(pair->private_key)};
}

std::string certificate_fingerprint(std::string_view certificate_der) {
  const std::string digits = sha256::hex_digest(certificate_der);
  std::string out;
  // 64 digits and 15 separators. The space goes before each group but the first, so abcdef01...
  // becomes abcd ef01 ... with none at the end.
  out.reserve(79);
  for (std::size_t i = 0; i < digits.size(); i += 4) {
    if (i != 0) out.push_back(' ');
    out.append(digits, i, 4);
  }
  return out;
}

}  // namespace velquorn::net::identity
