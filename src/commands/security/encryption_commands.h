#pragma once
// The encryption password's commands: switch encryption of stored credentials on and off, change
// its password, prove it for this run, report the state, and encrypt or decrypt one text under a
// given password. Errors are plain texts.
#include <string>

#include "commands/command_header.h"
#include "common/error.h"
#include "services/security/credential_service.h"

namespace velquorn {

void register_encryption_commands(app::CommandTable& table);

namespace encryption_commands {

Status enable_encryption(db::Database& db, security::SessionKey& session_key, std::string password);
Status change_encryption_password(db::Database& db, security::SessionKey& session_key,
                                  std::string current_password, std::string new_password);
Status disable_encryption(db::Database& db, security::SessionKey& session_key, std::string password);
Result<bool> verify_encryption_password(db::Database& db, security::SessionKey& session_key,
                                        std::string password);
Result<std::string> encrypt_value(db::Database& db, std::string password, std::string plaintext);
Result<std::string> decrypt_value(db::Database& db, security::SessionKey& session_key,
                                  std::string password, std::string ciphertext);

}  // namespace encryption_commands
}  // namespace velquorn
