// The host's certificate and key files: what is made, when it is made again, and what a damaged
// pair does to the start.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>

#include "common/file_io.h"
#include "net/host_identity.h"
#include "net/host_server.h"
#include "support/company_fixture.h"
#include "support/text_pattern.h"

namespace velquorn::net {
namespace {

namespace fs = std::filesystem;

// Owns the decoded certificate and frees it at the end of the scope. Decoding failure leaves cert
// null, which tests check before use and X509_free accepts.
struct Parsed {
  explicit Parsed(const std::string& der) {
    // d2i_X509 moves the pointer it is given past what it read, so it gets a local copy. The bytes
    // must stay alive during the call only.
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  }
  ~Parsed() { X509_free(cert); }
  X509* cert = nullptr;
};

// Takes the result without checking it, so the file must exist and be readable.
std::string read(const fs::path& p) { return *file_io::read_whole_file(p); }

TEST(HostIdentity, MakesASelfSignedCertificateWithTheFixedFields) {
  test::TempDir dir;
  const auto made = identity::load_or_create_host_identity(dir / "company");
  ASSERT_TRUE(made) << made.error();
  // The folder "company" did not exist before the call. What is returned must match the files byte
  // for byte, since later starts read the files.
  EXPECT_EQ(read(dir / "company" / "host-cert.der"), made->certificate);
  EXPECT_EQ(read(dir / "company" / "host-key.der"), made->private_key);
  EXPECT_EQ(made->private_key.size(), 138u);

  Parsed parsed(made->certificate);
  ASSERT_NE(parsed.cert, nullptr);
  X509* c = parsed.cert;
  EXPECT_EQ(X509_get_version(c), X509_VERSION_3);
  // Equal subject and issuer names only claim a self-signed certificate; the verification with its
  // own public key below proves it.
  EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(c), X509_get_issuer_name(c)), 0);
  // The get0 calls lend pointers into the certificate, so these are not freed here.
  EVP_PKEY* key = X509_get0_pubkey(c);
  EXPECT_EQ(X509_verify(c, key), 1);
  EXPECT_EQ(EVP_PKEY_get_base_id(key), EVP_PKEY_EC);
  EXPECT_EQ(EVP_PKEY_get_bits(key), 256);
  EXPECT_EQ(X509_get_signature_nid(c), NID_ecdsa_with_SHA256);

  // Validity: UTCTime 1975 and GeneralizedTime 4096.
  const ASN1_TIME* from = X509_get0_notBefore(c);
  const ASN1_TIME* until = X509_get0_notAfter(c);
  // UTCTime has a two-digit year and reaches no further than 2049, so the end date needs the
  // longer form with four digits.
  EXPECT_EQ(ASN1_STRING_type(from), V_ASN1_UTCTIME);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(from))), "750101000000Z");
  EXPECT_EQ(ASN1_STRING_type(until), V_ASN1_GENERALIZEDTIME);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(until))), "40960101000000Z");

  // Serial: at most 20 bytes, positive, the start of the public point's digest.
  BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(c), nullptr);
  ASSERT_NE(serial, nullptr);
  EXPECT_LE(BN_num_bytes(serial), 20);
  EXPECT_FALSE(BN_is_negative(serial));
  // Twenty bytes are 160 bits. Keeping the top bit clear leaves 159, so the number is positive in
  // DER without an extra leading byte.
  EXPECT_LE(BN_num_bits(serial), 159);
  BN_free(serial);

  // The alternative name is the only extension, and names one DNS name.
  EXPECT_EQ(X509_get_ext_count(c), 1);
  EXPECT_EQ(X509_get_ext_by_NID(c, NID_basic_constraints, -1), -1);
  // Unlike the get0 calls this decodes a new object, which the test must free. It is null if the
  // extension is absent.
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(c, NID_subject_alt_name, nullptr, nullptr));
  ASSERT_NE(names, nullptr);
  ASSERT_EQ(sk_GENERAL_NAME_num(names), 1);
  const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, 0);
  // The name is a union, so its type has to be known before dNSName is read.
  ASSERT_EQ(name->type, GEN_DNS);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName))), "velquorn-host");
  GENERAL_NAMES_free(names);
}

TEST(HostIdentity, ReadsAnExistingPairBackAndReplacesAHalfPair) {
  test::TempDir dir;
  const auto first = identity::load_or_create_host_identity(dir.path());
  ASSERT_TRUE(first);
  const auto again = identity::load_or_create_host_identity(dir.path());
  ASSERT_TRUE(again);
  // The same certificate proves the second call read the files, as a fresh pair would differ.
  EXPECT_EQ(again->certificate, first->certificate);
  EXPECT_EQ(identity::certificate_fingerprint(again->certificate), identity::certificate_fingerprint(first->certificate));

  // Either file alone is not a pair: a fresh one is made over the survivor.
  for (const char* missing : {"host-cert.der", "host-key.der"}) {
    SCOPED_TRACE(missing);
    // Loads the pair now on disk, which in the second round is the one made in the first.
    const auto before = identity::load_or_create_host_identity(dir.path());
    ASSERT_TRUE(before);
    fs::remove(dir / missing);
    const auto fresh = identity::load_or_create_host_identity(dir.path());
    ASSERT_TRUE(fresh);
    // Both halves must change, even the one whose file was still there: a new certificate needs
    // the key it was made with.
    EXPECT_NE(fresh->certificate, before->certificate);
    EXPECT_NE(fresh->private_key, before->private_key);
    EXPECT_EQ(read(dir / "host-cert.der"), fresh->certificate);
    EXPECT_EQ(read(dir / "host-key.der"), fresh->private_key);
  }

  // Two companies have two identities.
  test::TempDir other;
  const auto theirs = identity::load_or_create_host_identity(other.path());
  ASSERT_TRUE(theirs);
  EXPECT_NE(theirs->certificate, read(dir / "host-cert.der"));
}

TEST(HostIdentity, ADamagedPairIsReadButRefusedByTheTlsConfiguration) {
  // The damaged key keeps the usual length of 138 bytes, so its content and not its size has to
  // give it away.
  const struct {
    const char* file;
    std::string bytes;
  } cases[] = {{"host-cert.der", "not a certificate"}, {"host-key.der", std::string(138, '\x01')}};
  for (const auto& damaged : cases) {
    SCOPED_TRACE(damaged.file);
    test::TempDir dir;
    ASSERT_TRUE(identity::load_or_create_host_identity(dir.path()));
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the next load.
    std::ofstream(dir / damaged.file, std::ios::binary) << damaged.bytes;
    const auto loaded = identity::load_or_create_host_identity(dir.path());
    // Loading checks only that both files are there and does not parse them; the damage shows when
    // the TLS configuration is built.
    ASSERT_TRUE(loaded) << loaded.error();
    const auto tls = make_tls_config(*loaded);
    ASSERT_FALSE(tls);
    EXPECT_TRUE(tls.error().starts_with("TLS configuration failed: ")) << tls.error();
    // The damaged file is left as it was. A bad pair stops the start rather than being replaced by
    // a new identity.
    EXPECT_EQ(read(dir / damaged.file), damaged.bytes);
  }
  // A key of another pair does not belong to the certificate.
  test::TempDir a;
  test::TempDir b;
  auto mine = identity::load_or_create_host_identity(a.path());
  auto theirs = identity::load_or_create_host_identity(b.path());
  ASSERT_TRUE(mine && theirs);
  // Each half is valid in itself, so only a check of the key against the certificate can refuse
  // this pair.
  mine->private_key = theirs->private_key;
  EXPECT_FALSE(make_tls_config(*mine));
}

TEST(HostIdentity, FingerprintIsSixteenGroupsOfFourHexDigits) {
  const test::TextPattern shape("([0-9a-f]{4} ){15}[0-9a-f]{4}");
  for (const std::string& bytes : {std::string(), std::string("abc"), std::string(5000, '\xff')}) {
    const auto text = identity::certificate_fingerprint(bytes);
    // Sixteen groups of four digits and 15 spaces make 64 + 15 = 79. The 64 digits are the 32
    // bytes of a SHA-256 digest, so the length is the same for any input.
    EXPECT_EQ(text.size(), 79u);
    EXPECT_TRUE(shape.matches(text)) << text;
  }
  // The SHA-256 of "abc".
  EXPECT_EQ(identity::certificate_fingerprint("abc"),
            "ba78 16bf 8f01 cfea 4141 40de 5dae 2223 b003 61a3 9617 7a9c b410 ff61 f200 15ad");
}

}  // namespace
}  // namespace velquorn::net
