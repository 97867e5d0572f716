/*
 * Asks the system which addresses this machine has, and picks out one that belongs to an overlay
 * network. One look-up lets the kernel choose a source address for outgoing traffic; the other
 * walks the interface list into adapters, which find_overlay_address then searches without further
 * system calls. Failures give an empty result, not an error.
 */
#include "net/host_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/ascii.h"

namespace velquorn::net {

namespace {
// Any public address will do: nothing is sent to it.
constexpr const char* kProbeAddress = "192.0.32.10";
constexpr std::uint16_t kProbePort = 80;
}  // namespace

std::optional<std::string> primary_lan_address() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> found;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(kProbePort);
  ::inet_pton(AF_INET, kProbeAddress, &target.sin_addr);
  // Connecting a datagram socket only fixes its peer and makes the kernel choose a route and a
  // local address, which getsockname then reads. Any failure falls through to the close below.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
    sockaddr_in local{};
    socklen_t len = sizeof local;
    char text[INET_ADDRSTRLEN] = {};
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
        ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text))
      found = text;
  }
  ::close(fd);
  return found;
}

std::vector<Adapter> list_adapters() {
  std::vector<Adapter> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    // An interface without an address has a null ifa_addr.
    if (!a->ifa_addr || !a->ifa_name) continue;
    const int family = a->ifa_addr->sa_family;
    // Drops other entries, such as link-layer ones.
    if (family != AF_INET && family != AF_INET6) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = family == AF_INET ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr)
                                        : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr);
    if (!::inet_ntop(family, raw, text, sizeof text)) continue;
    // The system lists one entry per address, so an adapter with three addresses comes up three
    // times and is gathered under its name.
    auto it = std::find_if(out.begin(), out.end(), [&](const Adapter& x) { return x.name == a->ifa_name; });
    if (it == out.end()) it = out.insert(out.end(), Adapter{a->ifa_name, {}});
    // Names and addresses are copied, so the result outlives the freed list.
    it->addresses.emplace_back(text);
  }
  ::freeifaddrs(list);
  return out;
}

std::optional<std::string> find_overlay_address(const std::vector<Adapter>& adapters) {
  for (const auto& adapter : adapters) {
    const std::string name = ascii::to_lower(adapter.name);
    const bool overlay = name.find("tailscale") != std::string::npos || name.starts_with("utun") ||
                         name.starts_with("tun") || name.starts_with("wg");
    if (!overlay) continue;
    for (const auto& address : adapter.addresses) {
      in_addr v4{};
      // IPv6 text does not parse as IPv4 and is passed over.
      if (::inet_pton(AF_INET, address.c_str(), &v4) != 1) continue;
      const auto host_order = ntohl(v4.s_addr);
      const unsigned first = host_order >> 24;
      const unsigned second = (host_order >> 16) & 0xff;
      // A /10 fixes the first byte and the top two bits of the second, which leaves 64 to 127: 100
      // then 101 matches, 100 then 128 does not.
      if (first == 100 && second >= 64 && second <= 127) return address;
    }
  }
  return std::nullopt;
}

}  // namespace velquorn::net
