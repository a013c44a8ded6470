// Connectivity on Linux: the machine counts as connected while a network interface other than
// loopback is up, running and holds a usable address -- any connection, as the programs ask,
// whether or not the site itself answers.
#pragma once

#include <string>
#include <vector>

#include "platform/Services.h"

namespace platform::posix {

struct InterfaceAddress {
  std::string name;
  bool up = false;
  bool running = false;
  bool loopback = false;
  enum class Family { Other, IPv4, IPv6 } family = Family::Other;
  bool linkLocal = false;  // an IPv6 fe80::/10 address, present on any interface that is up
};

bool anyConnection(const std::vector<InterfaceAddress>& addresses);
std::vector<InterfaceAddress> listInterfaceAddresses();

class PosixConnectivity final : public Connectivity {
 public:
  bool isOnline() override;
};

}  // namespace platform::posix
