#pragma once
// What this run holds in memory of the company's secrets: never stored, gone at exit.
#include <optional>
#include <string>

#include "common/guarded.h"

namespace velquorn::security {

// The encryption password entered during this run, in memory only; empty until it is verified,
// enabled or changed. Commands receive it as `sessionKey`.
struct SessionKey : Guarded<std::optional<std::string>> {};

// True once the application password was entered in this run, false again after a lock.
// Commands receive it as `session`.
struct AuthSession : Guarded<bool> {};

}  // namespace velquorn::security
