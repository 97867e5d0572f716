#pragma once
// Where other machines can reach this one: the address outgoing traffic would leave from, and an
// overlay-network address if one of the adapters has it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquorn::net {

struct Adapter {
  std::string name;
  std::vector<std::string> addresses;  // unicast, both families, dotted or colon form
};

// The machine's address on the local network: the local side of a UDP socket connected (nothing is
// sent) toward a public address. None without a route.
std::optional<std::string> primary_lan_address();

// The network adapters in the system's order, each with its addresses in order.
std::vector<Adapter> list_adapters();

// The first IPv4 address in 100.64.0.0/10 on an adapter whose name, lower-cased, contains
// "tailscale" or begins with "utun", "tun" or "wg".
std::optional<std::string> find_overlay_address(const std::vector<Adapter>& adapters);

// The two look-ups, replaceable in tests.
struct NetworkProbe {
  std::function<std::optional<std::string>()> lan_address = primary_lan_address;
  std::function<std::vector<Adapter>()> adapters = list_adapters;
};

}  // namespace velquorn::net
