// The desktop without a screen: windows are records, browsers are page models of local files,
// timers run on a virtual clock, and everything a person would see is written to a trace.
//
//   auto desktop = platform::headless::makeHeadlessDesktop({.trace = &std::cout});
//   desktop->attachServices(posixServices->services());  // HTTP recorded, network switchable
//   ... create the program's first form, then runScript(*desktop, script, std::cerr) ...
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Desktop.h"

namespace platform::headless {

class HeadlessBrowser;
class HeadlessMenu;
class HeadlessTray;
class HeadlessWindow;
class SkinRecorder;
class Trace;
class VirtualLoop;

struct HeadlessOptions {
  Size screenSize{1280 * 15, 800 * 15};
  Rect workArea{0, 0, 1280 * 15, 760 * 15};  // a 40-pixel taskbar at the bottom
  int twipsPerPixel = 15;
  // Virtual time a page takes to load; 0 puts the page in place when navigate() returns (its
  // NavigateComplete2 still comes as a pending event). While a page loads there is no document.
  Milliseconds pageLoadTime{0};
  // Start programs and move files to the trash for real. Off, they are only traced (and reported
  // as done), for runs that must not touch the machine.
  bool realShell = true;
  // Where moved files go (its files/ and info/ folders); empty: the user's trash
  // ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash).
  std::string trashFolder{};
  // The trace: one JSON object per line. Null: nothing is traced.
  std::ostream* trace = nullptr;
};

class HeadlessDesktop : public Desktop {
 public:
  // Installs the OS services process-wide, with HTTP requests traced (the value of "pass="
  // masked), connectivity that setNetwork(false) can switch off, settings writes traced, and this
  // desktop as UiHooks. The services given are installed again when the desktop goes.
  virtual void attachServices(const Services& real) = 0;

  virtual VirtualLoop& virtualLoop() = 0;
  virtual Trace& trace() = 0;
  virtual SkinRecorder& skinRecorder() = 0;

  // The live windows, oldest first; and the one with that name (the newest when a form was
  // unloaded and its successor already exists).
  virtual std::vector<HeadlessWindow*> windows() = 0;
  virtual HeadlessWindow* findWindow(std::string_view name) = 0;
  virtual std::vector<HeadlessMenu*> menus() = 0;
  virtual std::vector<HeadlessTray*> trayIcons() = 0;

  // The next pop-up menu chooses this item (by name) as if the user clicked it; none: it closes
  // with nothing chosen. A choice no pop-up took stays pending.
  virtual void chooseFromNextMenu(std::optional<std::string> itemName) = 0;
  virtual const std::optional<std::string>& pendingMenuChoice() const = 0;

  // Switches the network off (connectivity reports offline) or back to the machine's own answer.
  virtual void setNetwork(bool on) = 0;
  // Messages shown with messageBox, URLs opened, programs started and files trashed, in order.
  virtual const std::vector<std::string>& messageBoxes() const = 0;
  virtual const std::vector<std::string>& openedUrls() const = 0;
  virtual const std::vector<StartRequest>& startedPrograms() const = 0;
  virtual const std::vector<std::string>& trashedFiles() const = 0;
};

std::unique_ptr<HeadlessDesktop> makeHeadlessDesktop(const HeadlessOptions& options = {});

}  // namespace platform::headless
