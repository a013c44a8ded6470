// What counts as a connection.
#include <gtest/gtest.h>

#include "platform/posix/PosixConnectivity.h"

namespace {

using platform::posix::anyConnection;
using platform::posix::InterfaceAddress;
using Family = InterfaceAddress::Family;

// This builds one interface entry with a fixed name and the flags given. linkLocal defaults to
// false, so only the IPv6 link-local case sets it.
InterfaceAddress address(bool up, bool running, bool loopback, Family family,
                         bool linkLocal = false) {
  InterfaceAddress a;
  a.name = "if";
  a.up = up;
  a.running = running;
  a.loopback = loopback;
  a.family = family;
  a.linkLocal = linkLocal;
  return a;
}

TEST(Connectivity, AnyUsableInterfaceCounts) {
  const auto lo = address(true, true, true, Family::IPv4);
  const auto eth = address(true, true, false, Family::IPv4);
  const auto ethLinkLocal6 = address(true, true, false, Family::IPv6, true);
  const auto ethGlobal6 = address(true, true, false, Family::IPv6);
  const auto down = address(false, false, false, Family::IPv4);
  const auto noCarrier = address(true, false, false, Family::IPv4);
  const auto packet = address(true, true, false, Family::Other);

  // The cases expect a connection from an up, running, non-loopback IPv4 entry, or from an IPv6
  // entry that is not link-local. They expect none from loopback, link-local IPv6, down,
  // carrier-less or Other-family entries, alone or all together, and none from an empty list.
  const std::pair<std::vector<InterfaceAddress>, bool> cases[] = {
      {{}, false},
      {{lo}, false},
      {{lo, eth}, true},
      {{ethLinkLocal6}, false},
      {{ethLinkLocal6, ethGlobal6}, true},
      {{down}, false},
      {{noCarrier}, false},
      {{packet}, false},
      {{lo, down, noCarrier, packet, ethLinkLocal6}, false},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(anyConnection(cases[k].first), cases[k].second) << "case " << k;
  }
}

// This reads the real interfaces of the machine running the test, so it relies on that host having
// an up IPv4 loopback.
TEST(Connectivity, ListsTheLoopbackInterface) {
  const auto all = platform::posix::listInterfaceAddresses();
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const InterfaceAddress& a) {
    return a.loopback && a.up && a.family == Family::IPv4;
  }));
}

}  // namespace
