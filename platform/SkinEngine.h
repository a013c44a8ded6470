// The skin engine: the eleven operations through which both programs draw their windows. Windows
// and controls are passed as the seam's widgets; texts are UTF-8. No operation reports failure: a
// missing item or an engine error changes only the look of the windows.
#pragma once

#include <string>

#include "platform/Window.h"

namespace platform {

class SkinEngine {
 public:
  virtual ~SkinEngine() = default;

  // Loads the skin resources from a folder (a relative name is resolved in the working folder).
  virtual void loadSkinResourceFromFolder(const std::string& folder) = 0;
  // Starts skinning for a top-level window; the programs pass 1 as flag.
  virtual void init(Window& window, int flag) = 0;
  // From now on the widget is drawn as that skin item.
  virtual void subclassWindow(Widget& widget, const std::string& item) = 0;
  // The sub-item ("text.normal", "text.over", "item.text") shows the text; flag 0 or 1.
  virtual void setSubItemValue(Widget& widget, const std::string& subItem, const std::string& text,
                               int flag) = 0;
  // The sub-item (e.g. "drawitem.105") is shown (1) or hidden (0); flag 0 or 1.
  virtual void setSubItemVisible(Widget& widget, const std::string& subItem, int visible,
                                 int flag) = 0;
  // Tints every skinned window: hue -180..180, saturation -100..100, brightness -100..100.
  virtual void setHSB(int hue, int saturation, int brightness) = 0;
  // The window's controls take the current tint and sub-items.
  virtual void updateChildControlSkin(Window& window) = 0;
  // Every skinned window is redrawn.
  virtual void refreshAllControls() = 0;
  // Pop-up menus are drawn skinned (1) or plain (0) from now on.
  virtual void menuEnableSkin(int enable) = 0;
  // The menu skin item ("menu"); "" selects the default.
  virtual void menuSetCurrentSkin(const std::string& item) = 0;
  // The button's text uses that font item; the programs pass 1 as flag.
  virtual void buttonSetFont(Widget& button, const std::string& fontItem, int flag) = 0;
};

}  // namespace platform
