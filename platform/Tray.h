// The notification-area icon of a window.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Exists from Desktop::addTrayIcon until it is destroyed (or remove() is called).
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;

  virtual void setTip(const std::string& text) = 0;
  virtual void remove() = 0;

  // The left or right mouse button was released over the icon.
  std::function<void()> onLeftClick;
  std::function<void()> onRightClick;
};

}  // namespace platform
