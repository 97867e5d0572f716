#pragma once
// The host's log of what happened at its door: pairings, sign-ins and their refusals, and the
// end of signed-in sessions. One line per event, kept for 180 days.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquorn::db {
class Database;
}

namespace velquorn::boundary::host {

enum class AccessEvent : std::uint8_t { paired, pairing_refused, signed_in, sign_in_refused, signed_out };

constexpr std::string_view access_event_word(AccessEvent e) {
  switch (e) {
    case AccessEvent::paired: return "paired";
    case AccessEvent::pairing_refused: return "pairing_refused";
    case AccessEvent::signed_in: return "signed_in";
    case AccessEvent::sign_in_refused: return "sign_in_refused";
    case AccessEvent::signed_out: return "signed_out";
  }
  return "signed_out";
}

// The texts of one line; a missing one is stored as null.
struct AccessLine {
  std::optional<std::string> login;
  std::optional<std::string> display_name;
  std::optional<std::string> device_name;
  std::optional<std::string> address;
  std::optional<std::string> detail;
};

// The detail of a `signed_out` line when the machine's pairing was revoked.
inline constexpr std::string_view kRevokedDetail = "the machine's pairing was revoked";

// Writes the line, then removes lines older than 180 days; the removal runs whatever the insert's
// outcome. Never fails its caller: a session is not ended by a log it could not write.
void log_access(db::Database& db, AccessEvent event, const AccessLine& line);

}  // namespace velquorn::boundary::host
