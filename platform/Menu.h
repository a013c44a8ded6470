// Pop-up menus: a tree of captioned items that a window owns and pops up on request.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

class Window;

struct MenuItem {
  std::string name{};     // the program's name for the item ("menu_quit"); unique within the tree
  std::string caption{};  // "-" makes the item a separator
  std::vector<MenuItem> children{};  // an item with children opens a submenu
  std::function<void()> onClick{};   // runs when the user chooses the item

  bool isSeparator() const { return caption == "-"; }
};

class Menu {
 public:
  virtual ~Menu() = default;

  // Shows the menu at the mouse position on behalf of `from` and returns when it closes. The action
  // of the chosen item (if any) has run before this returns. Failures are swallowed.
  virtual void popup(Window& from) = 0;
};

}  // namespace platform
