#pragma once
// The encryption password as a remote request's thread sees it, and the settings read that
// cannot take an unreadable row for "encryption off".
#include <memory>

#include "common/error.h"
#include "services/security/credential_service.h"

namespace velquorn::credential_service {

// The settings row as stored: a failed read is an error; no row at all is encryption off.
Result<EncryptionStatus> load_encryption_settings(db::Database& db);

// A new key holder of its own for the running thread: it holds a copy of the host's encryption
// password while a remote request that carries one runs here, and nothing otherwise.
std::unique_ptr<security::SessionKey> session_key_for_thread();

}  // namespace velquorn::credential_service
