// Where the main window, the menu and the task window hand over to the skins and the skin settings
// window. The skin work fills these in a later change; until then they leave the look as it is.
#pragma once

namespace client {

struct App;

// Start-up of the skin: resources, the saved skin id and tint, the main window's skin items.
void initSkin(App& app);
// Shows the picture of the skin id and applies its preset tint.
void applySkin(App& app, int skinId);
// The colour timer's one tick, 50 ms after the main window was created: the saved tint.
void applySavedTint(App& app);
// The skin button: shows the skin settings window beside the main window, or hides it.
void toggleSkinWindow(App& app);
// The end of the client unloads the skin settings window.
void unloadSkinWindow(App& app);

}  // namespace client
