// Strict base64 and the PHC password-hash strings.
#include <gtest/gtest.h>

#include <argon2.h>

#include <string>
#include <vector>

#include "common/base64.h"
#include "services/security/password_hash.h"

namespace velquorn::test {
namespace {

// Both codecs must give back what they took for any byte, NUL and values above 127 included. Since
// 256 leaves 1 over when divided by 3, the six lengths leave 1, 2, 0, 1, 2, 0 bytes in the last
// group, so each tail is met twice.
TEST(Base64, RoundTripsEveryByteValueAtEveryTailLength) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (std::size_t n = 0; n <= 5; ++n) {
    // With n = 0 the substr starts exactly at the end, which yields an empty string and does not
    // throw.
    const std::string bytes = all.substr(256 - n) + all;  // lengths 256..261 cover every tail
    const std::string text = base64::encode(bytes);
    EXPECT_EQ(text.size(), base64::encoded_size(bytes.size()));
    auto back = base64::decode(text);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, bytes);
    const std::string bare = base64::encode_unpadded(bytes);
    // The unpadded decoder refuses '=', so a single one left here would break the round trip
    // below.
    EXPECT_EQ(bare.find('='), std::string::npos);
    auto bare_back = base64::decode_unpadded(bare);
    ASSERT_TRUE(bare_back) << bare_back.error().message;
    EXPECT_EQ(*bare_back, bytes);
  }
}

TEST(Base64, KnownValues) {
  struct Case {
    std::string bytes, padded, unpadded;
  };
  // The last case reaches '+' and '/', the two characters in which the URL-safe alphabet differs.
  // For "f", 01100110 splits into 011001 (Z) and 10 filled up with zeros to 100000 (g).
  const std::vector<Case> cases = {
      {"", "", ""},          {"f", "Zg==", "Zg"},         {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"}, {"foob", "Zm9vYg==", "Zm9vYg"}, {"\xfb\xff", "+/8=", "+/8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64::encode(c.bytes), c.padded);
    EXPECT_EQ(base64::encode_unpadded(c.bytes), c.unpadded);
    // The fallback equals none of the expected texts, so a failed decode cannot pass as the empty
    // case.
    EXPECT_EQ(base64::decode(c.padded).value_or("<error>"), c.bytes);
    EXPECT_EQ(base64::decode_unpadded(c.unpadded).value_or("<error>"), c.bytes);
  }
  // 16 salt bytes and a 32-byte hash: the lengths inside a PHC string.
  EXPECT_EQ(base64::encode_unpadded(std::string(16, 'x')).size(), 22u);
  // Ten whole groups make 40 characters and the two bytes left over make 3; the salt makes 20 + 2.
  EXPECT_EQ(base64::encode_unpadded(std::string(32, 'x')).size(), 43u);
}

// Only one text is accepted for any bytes. "Zh==" would decode to "f" just as "Zg==" does if the
// low four bits of 'h' were ignored.
TEST(Base64, RefusesEverythingButCanonicalText) {
  const std::vector<std::string> padded_refused = {
      "Zg",         // padding missing
      "Zg=",        // padding short
      "Zm9",        // padding missing after three characters
      "Zh==",       // unused bits set
      "Zm9=",       // unused bits set
      "Z===",       // one character cannot hold a byte
      "Zg=A",       // padding inside
      "=Zm9",       // padding first
      "Zm9vYg===",  // too much padding
      "Zm9v====",   // a whole group of padding
      "Zm9v\n",     // line break
      "Zm 9v",      // space
      "Zm-v",       // URL-safe alphabet
      "Zm_v",
      "Zm9\xc3\xa9",  // non-ASCII
  };
  for (const auto& text : padded_refused) {
    auto r = base64::decode(text);
    EXPECT_FALSE(r) << "accepted: " << text;
    // EXPECT_FALSE does not stop the test, so the error is read only when there is one.
    if (!r) {
      EXPECT_FALSE(r.error().message.empty());
    }
  }
  const std::vector<std::string> unpadded_refused = {"Zg==", "Zm8=", "Z", "Zh", "Zm9", "Zm9vY"};
  for (const auto& text : unpadded_refused) {
    // "Zm9" is fine unpadded ("fo" needs "Zm8"); it is refused for its unused bits.
    EXPECT_FALSE(base64::decode_unpadded(text)) << "accepted: " << text;
  }
}

TEST(PasswordHash, NewHashHasTheFixedFormAndVerifies) {
  // A fixed salt makes the hash repeatable, which the comparison with the library's text relies
  // on.
  const password_hash::Salt salt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  auto phc = password_hash::hash("correct horse", salt);
  ASSERT_TRUE(phc) << phc.error();
  // 31 characters of prefix, 22 of salt, one '$' and 43 of output; the offsets 31 and 53 below
  // follow from this.
  EXPECT_EQ(phc->size(), 97u);
  ASSERT_TRUE(phc->starts_with("$argon2id$v=19$m=19456,t=2,p=1$"));
  EXPECT_EQ(phc->substr(31, 22), base64::encode_unpadded(salt));
  EXPECT_EQ((*phc)[53], '$');

  // The same computation through the library's own encoder gives the same text.
  char encoded[128];
  // The library takes the time cost before the memory cost, the reverse of their order in the
  // string. The null pointer means that the raw hash is not wanted, only its encoded text.
  ASSERT_EQ(argon2_hash(2, 19456, 1, "correct horse", 13, salt.data(), salt.size(), nullptr, 32,
                        encoded, sizeof encoded, Argon2_id, ARGON2_VERSION_13),
            ARGON2_OK);
  EXPECT_EQ(*phc, std::string(encoded));

  auto parsed = password_hash::parse(*phc);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(password_hash::verify(*parsed, "correct horse").value_or(false), true);
  // A wrong password is a successful answer of false. The fallback is the opposite of the expected
  // value here and above, so an error fails either check.
  EXPECT_EQ(password_hash::verify(*parsed, "correct horsE").value_or(true), false);
}

// Types, costs, salt length and output length all differ from what hash() writes, so verify passes
// only if it takes them from the parsed string.
TEST(PasswordHash, VerifiesWithTheParametersWrittenInTheString) {
  const unsigned char salt[] = "saltsaltsalt";
  struct Case {
    argon2_type type;
    std::uint32_t version, m, t, p;
    bool drop_version;  // a string without "v=" was made by version 16
  };
  const std::vector<Case> cases = {
      {Argon2_id, ARGON2_VERSION_13, 256, 1, 2, false},
      {Argon2_i, ARGON2_VERSION_10, 64, 3, 1, false},
      {Argon2_d, ARGON2_VERSION_13, 128, 2, 4, false},
      {Argon2_id, ARGON2_VERSION_10, 64, 1, 1, true},
  };
  for (const auto& c : cases) {
    char encoded[256];
    // The salt length is given as 12 because the array also holds the terminating NUL.
    ASSERT_EQ(argon2_hash(c.t, c.m, c.p, "pw-1", 4, salt, 12, nullptr, 24, encoded,
                          sizeof encoded, c.type, c.version),
              ARGON2_OK);
    std::string phc = encoded;
    if (c.drop_version) {
      const auto at = phc.find("v=16$");
      ASSERT_NE(at, std::string::npos);
      // Removes the five characters "v=16$", leaving "$argon2id$m=64,t=1,p=1$" in front of the
      // salt. The password must still verify, so a missing version has to be read as 16, not 19.
      phc.erase(at, 5);
    }
    auto parsed = password_hash::parse(phc);
    ASSERT_TRUE(parsed) << phc << ": " << parsed.error();
    EXPECT_EQ(password_hash::verify(*parsed, "pw-1").value_or(false), true) << phc;
    EXPECT_EQ(password_hash::verify(*parsed, "pw-2").value_or(true), false) << phc;
  }
}

TEST(PasswordHash, MalformedStringsAreRefusedWithADescription) {
  const std::string salt = "AAECAwQFBgcICQoLDA0ODw";
  const std::string out = "q83vASNFZ4mrze8BI0VniavN7wEjRWeJq83vASNFZ4k";
  // Apart from the first two, every entry is the string accepted at the end with one thing
  // changed. The m of 99999999 fits a 32-bit number but asks for about 95 GiB, so it has to fail
  // in parse, before any hashing.
  const std::vector<std::string> refused = {
      "",
      "plain text",
      "argon2id$v=19$m=19456,t=2,p=1$" + salt + "$" + out,
      "$argon2x$v=19$m=19456,t=2,p=1$" + salt + "$" + out,
      "$argon2id$v=18$m=19456,t=2,p=1$" + salt + "$" + out,
      "$argon2id$v=19$m=19456,t=2$" + salt + "$" + out,
      "$argon2id$v=19$t=2,m=19456,p=1$" + salt + "$" + out,
      "$argon2id$v=19$m=019456,t=2,p=1$" + salt + "$" + out,
      "$argon2id$v=19$m=19456,t=0,p=1$" + salt + "$" + out,
      "$argon2id$v=19$m=19456,t=2,p=0$" + salt + "$" + out,
      "$argon2id$v=19$m=4,t=2,p=1$" + salt + "$" + out,
      "$argon2id$v=19$m=99999999,t=2,p=1$" + salt + "$" + out,
      "$argon2id$v=19$m=19456,t=-2,p=1$" + salt + "$" + out,
      "$argon2id$v=19$m=19456,t=2,p=1$AAAA$" + out,                // salt too short
      "$argon2id$v=19$m=19456,t=2,p=1$" + salt + "==$" + out,      // padded salt
      "$argon2id$v=19$m=19456,t=2,p=1$" + salt + "$" + out + "=",  // padded output
      "$argon2id$v=19$m=19456,t=2,p=1$" + salt + "$" + out + "$",
      "$argon2id$v=19$m=19456,t=2,p=1$" + salt,
  };
  for (const auto& phc : refused) {
    auto r = password_hash::parse(phc);
    EXPECT_FALSE(r) << "accepted: " << phc;
    if (!r) {
      EXPECT_FALSE(r.error().empty());
    }
  }
  // The counterpart to the list: it shows that the shared salt and output are valid, so the
  // refusals above come from the changed part.
  EXPECT_TRUE(password_hash::parse("$argon2id$v=19$m=19456,t=2,p=1$" + salt + "$" + out));
}

}  // namespace
}  // namespace velquorn::test
