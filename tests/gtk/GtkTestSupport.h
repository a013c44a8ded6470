// What the tests of the Linux desktop share: the one desktop of the test process on the virtual
// screen, waiting on the real main loop, real mouse and keys (xdotool), and screenshots of the
// whole screen (imagemagick) saved under the build folder.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/Desktop.h"

namespace gtk_test {

using namespace std::chrono_literals;

// The desktop of this process, made on first use (a test without a display fails here).
platform::Desktop& desktop();

// Runs the main loop until `done` holds; false when `limit` passed first.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);
// Runs the main loop for a while (for the X server and the page engine to settle).
void settle(std::chrono::milliseconds duration = 300ms);

// Runs a shell command to its end and returns its exit status.
int shell(const std::string& command);
// Starts a shell command in the background after a delay and returns at once, for input that
// must arrive while the test is blocked in a modal loop (a menu, a message box).
void later(std::chrono::milliseconds delay, const std::string& command);

// Asks the window of that title to close, as a window manager does (WM_DELETE_WINDOW); false when
// no such window is on the screen.
bool requestClose(const std::string& title);

// The folder where screenshots go (the build folder's screenshots/).
std::filesystem::path screenshotFolder();

// A screenshot of the whole screen, saved as NAME.png; empty when it could not be taken.
class Shot {
 public:
  explicit Shot(const std::string& name);
  ~Shot();
  Shot(const Shot&) = delete;
  Shot& operator=(const Shot&) = delete;

  bool valid() const { return image_ != nullptr; }
  // The colour at a pixel as 0xRRGGBB.
  unsigned pixel(int x, int y) const;
  // The smallest rectangle around every pixel that is not black (the screen's background).
  struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // right and bottom inclusive
  };
  Box litBox() const;

 private:
  GdkPixbuf* image_ = nullptr;
};

// Takes screenshots named NAME while the loop runs until `done` holds for one, or `limit` passed;
// returns the last one. The screen shows a change a little after the program made it.
std::unique_ptr<Shot> shotWhen(const std::string& name,
                               const std::function<bool(const Shot&)>& done,
                               std::chrono::milliseconds limit = 5s);

}  // namespace gtk_test
