// The notification pop-up, as far as the rest of the client reaches it.
#pragma once

namespace client {

struct App;

// The end of the client unloads the pop-up when it exists.
void unloadPopup(App& app);

}  // namespace client
