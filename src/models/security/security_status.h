#pragma once
// What the page is told of the company's password and of its encryption.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

// The reply of `get_auth_status`.
struct AuthStatus {
  bool is_enabled = false;
  bool is_authenticated = true;
  std::optional<std::string> hint;
};
VQ_REPLY(AuthStatus, no_rows,
         VQ_OUT(is_enabled), VQ_OUT(is_authenticated), VQ_OUT(hint));

// The summary of the `encryption_settings` row, as `get_encryption_status` answers it.
struct EncryptionStatus {
  bool enabled = false;
  std::string algorithm = "aes-256-gcm";
  bool key_set = false;
};
VQ_REPLY(EncryptionStatus, no_rows,
         VQ_OUT(enabled), VQ_OUT(algorithm), VQ_OUT(key_set));

}  // namespace velquorn::models
