#pragma once
// An OpenSSL cipher context held for one sealing or opening: made with the holder, freed when it
// goes, whichever way the work ends. Neither copied nor moved, so it is freed exactly once.
#include <openssl/evp.h>

namespace velquorn::security {

struct CipherCtx {
  EVP_CIPHER_CTX* p = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(p); }
  CipherCtx() = default;
  CipherCtx(const CipherCtx&) = delete;
  CipherCtx& operator=(const CipherCtx&) = delete;
};

}  // namespace velquorn::security
