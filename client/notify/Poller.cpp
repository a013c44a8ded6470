// Stub: the poller of a later change replaces this body. Until then a poll asks nothing.
#include "client/notify/Poller.h"

namespace client {

void checkNewTasks(App&) {}

}  // namespace client
