/*
 * Reads the interface list from getifaddrs, turns each entry into a plain InterfaceAddress record,
 * and judges connectivity from those records alone, so anyConnection can be tested with made-up
 * lists. isOnline chains the two afresh on each call and keeps no state.
 */
#include "platform/posix/PosixConnectivity.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace platform::posix {
namespace {

InterfaceAddress describe(const ifaddrs& entry) {
  InterfaceAddress a;
  a.name = entry.ifa_name ? entry.ifa_name : "";
  a.up = (entry.ifa_flags & IFF_UP) != 0;
  a.running = (entry.ifa_flags & IFF_RUNNING) != 0;
  a.loopback = (entry.ifa_flags & IFF_LOOPBACK) != 0;
  // An entry without an address keeps family Other, so it never counts as a connection.
  if (entry.ifa_addr == nullptr) return a;
  if (entry.ifa_addr->sa_family == AF_INET) {
    a.family = InterfaceAddress::Family::IPv4;
  } else if (entry.ifa_addr->sa_family == AF_INET6) {
    a.family = InterfaceAddress::Family::IPv6;
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry.ifa_addr);
    a.linkLocal = IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr);
  }
  return a;
}

}  // namespace

bool anyConnection(const std::vector<InterfaceAddress>& addresses) {
  return std::any_of(addresses.begin(), addresses.end(), [](const InterfaceAddress& a) {
    const bool usable = a.family == InterfaceAddress::Family::IPv4 ||
                        (a.family == InterfaceAddress::Family::IPv6 && !a.linkLocal);
    return a.up && a.running && !a.loopback && usable;
  });
}

std::vector<InterfaceAddress> listInterfaceAddresses() {
  std::vector<InterfaceAddress> out;
  ifaddrs* list = nullptr;
  // When getifaddrs fails the list stays empty, so isOnline reports offline.
  if (getifaddrs(&list) != 0) return out;
  for (const ifaddrs* p = list; p != nullptr; p = p->ifa_next) out.push_back(describe(*p));
  freeifaddrs(list);
  return out;
}

bool PosixConnectivity::isOnline() {
  return anyConnection(listInterfaceAddresses());
}

}  // namespace platform::posix
