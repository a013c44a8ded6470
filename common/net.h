// The connectivity module.
#pragma once

namespace net {

// True when the platform reports any connection to a network, also when the site itself cannot
// be reached; false when no connectivity service is installed.
bool isOnline();

}  // namespace net
