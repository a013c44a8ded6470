// Stub: the pop-up of a later change replaces this body. Until then no pop-up ever exists.
#include "client/notify/Popup.h"

namespace client {

void unloadPopup(App&) {}

}  // namespace client
