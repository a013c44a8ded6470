// The ten-second poll for news of the logged-in user.
#pragma once

namespace client {

struct App;

// One poll of the site; Timer_rw calls it while a user is logged in.
void checkNewTasks(App& app);

}  // namespace client
