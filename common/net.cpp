/*
 * Reports connectivity through the installed platform service, false without one.
 */
#include "common/net.h"

#include "platform/Services.h"

namespace net {

bool isOnline() {
  platform::Connectivity* c = platform::services().connectivity;
  return c != nullptr && c->isOnline();
}

}  // namespace net
