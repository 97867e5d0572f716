#pragma once
// What the multi-user host keeps per open company. The company handle owns these so that the host
// can check leases and publish notices without holding the database connection.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace velquorn::boundary {

// One record edit hold: who holds it and until when.
struct Lease {
  std::string session;
  std::string holder;
  std::chrono::steady_clock::time_point expires;
};

// One change notice of the host.
struct Notice {
  std::uint64_t seq = 0;
  std::string kind;  // "row_changed", "record_busy", "record_freed", "maintenance_on", "maintenance_off"
  std::string table;
  std::int64_t id = 0;
  std::optional<std::string> holder;
};

// The queue of notices and the next sequence number to hand out (the first is 1).
struct NewsRing {
  std::deque<Notice> notices;
  std::uint64_t next_seq = 1;
};

// Off, or on with the holding session and the holder's display name.
struct MaintenanceState {
  struct Holder {
    std::string session;
    std::string display_name;
  };
  std::optional<Holder> holder;
  bool on() const { return holder.has_value(); }
};

}  // namespace velquorn::boundary
