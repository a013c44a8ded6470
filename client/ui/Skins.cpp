// Stubs: the skin work of a later change replaces these bodies (skin resources and items, presets,
// the skin settings window). Until then the client runs with the engine's default look.
#include "client/ui/Skins.h"

namespace client {

void initSkin(App&) {}
void applySkin(App&, int) {}
void applySavedTint(App&) {}
void toggleSkinWindow(App&) {}
void unloadSkinWindow(App&) {}

}  // namespace client
