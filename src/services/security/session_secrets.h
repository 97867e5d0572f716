#pragma once
// What this run holds in memory of the company's secrets: never stored, gone at exit. Each secret
// comes with the back-off of its password checks.
#include <optional>
#include <string>

#include "common/guarded.h"
#include "services/security/password_backoff.h"

namespace velquorn::security {

// The encryption password entered during this run, in memory only; empty until it is verified,
// enabled or changed. Commands receive it as `sessionKey`.
struct SessionKey : Guarded<std::optional<std::string>> {
  PasswordBackoff backoff;
};

// True once the application password was entered in this run, false again after a lock.
// Commands receive it as `session`.
struct AuthSession : Guarded<bool> {
  PasswordBackoff backoff;
};

}  // namespace velquorn::security
