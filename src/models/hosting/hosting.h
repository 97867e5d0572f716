#pragma once
// The hosted company's users as its page lists them (with one grant per area), the machines
// paired with the host, and the lines of the host's access log. Rows by position, in declaration
// order; the stored flags read as true for anything but 0.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "models/record_fields.h"

namespace velquorn::models {

// One grant row as stored: the flags exactly as given, neither derived from the other.
struct GrantRecord {
  std::string area;
  bool can_read = false;
  bool can_write = false;
  friend bool operator==(const GrantRecord&, const GrantRecord&) = default;
};
// All three fields required; other keys ignored.
VQ_RECORD(GrantRecord, by_position,
          VQ_REQ(area), VQ_REQ(can_read).nonzero(), VQ_REQ(can_write).nonzero());

// A user as listed; the password hash never leaves the service in this form. The grants are
// read apart, by the user's id.
struct CompanyUser {
  std::int64_t id = 0;
  std::string login;
  std::string display_name;
  bool is_admin = false;
  bool is_active = true;
  std::vector<GrantRecord> grants;  // by area name
};
VQ_REPLY(CompanyUser, by_position,
         VQ_OUT(id), VQ_OUT(login), VQ_OUT(display_name), VQ_OUT(is_admin).nonzero(),
         VQ_OUT(is_active).nonzero(), VQ_OUT(grants));

struct PairedDevice {
  std::int64_t id = 0;
  std::string device_name;
  bool revoked = false;
  std::optional<std::string> created_at;
  std::optional<std::string> last_seen_at;  // none until the machine's first sign-in
};
VQ_REPLY(PairedDevice, by_position,
         VQ_OUT(id), VQ_OUT(device_name), VQ_OUT(revoked).nonzero(), VQ_OUT(created_at),
         VQ_OUT(last_seen_at));

struct AccessLogEntry {
  std::int64_t id = 0;
  std::string at;
  std::string event;
  std::optional<std::string> login;
  std::optional<std::string> display_name;
  std::optional<std::string> device_name;
  std::optional<std::string> address;
  std::optional<std::string> detail;
};
VQ_REPLY(AccessLogEntry, by_position,
         VQ_OUT(id), VQ_OUT(at), VQ_OUT(event), VQ_OUT(login), VQ_OUT(display_name),
         VQ_OUT(device_name), VQ_OUT(address), VQ_OUT(detail));

}  // namespace velquorn::models
