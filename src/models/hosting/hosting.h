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

// Whether the open company is hosted, and where other machines reach it: the port, this machine's
// address on its network and on an overlay network, the host certificate's fingerprint, and who
// holds the books in maintenance mode. All but `hosting` are null while not hosting.
struct HostingStatus {
  bool hosting = false;
  std::optional<std::int64_t> port;
  std::optional<std::string> address;
  std::optional<std::string> fingerprint;
  std::optional<std::string> tailscale_address;
  std::optional<std::string> maintenance_holder;
};
VQ_REPLY(HostingStatus, no_rows, VQ_OUT(hosting), VQ_OUT(port), VQ_OUT(address), VQ_OUT(fingerprint),
         VQ_OUT(tailscale_address), VQ_OUT(maintenance_holder));

// The host this machine is paired with, as the page sees it: its address, the fingerprint of the
// certificate it showed at pairing, and the last login signed in there (empty until one is). The
// device token never leaves the back end.
struct HostProfileView {
  std::string address;
  std::string fingerprint;
  std::string last_login;
};
VQ_REPLY(HostProfileView, no_rows, VQ_OUT(address), VQ_OUT(fingerprint), VQ_OUT(last_login));

// A sign-in at the paired host: the name the host knows the user by, and where it was reached.
struct ClientSignedIn {
  std::string display_name;
  std::string address;
};
VQ_REPLY(ClientSignedIn, no_rows, VQ_OUT(display_name), VQ_OUT(address));

}  // namespace velquorn::models
