/*
 * Implements the helpers the desktop tests share. One desktop is made lazily, and the waiting
 * helpers pump its main loop. Shell and xdotool commands go through std::system and popen, and
 * close requests go out as X client messages. Screenshots come from ImageMagick's import and are
 * loaded into a GdkPixbuf. shotWhen ties these together by retaking a Shot between short settles
 * until its condition holds.
 */
#include "GtkTestSupport.h"

#include <X11/Xlib.h>
#include <glib.h>

#include <cstdio>

#include <stdexcept>

#include "platform/gtk/GtkDesktop.h"

namespace gtk_test {

platform::Desktop& desktop() {
  // The static is initialised once, so a null desktop stays null and every later call throws
  // again.
  static std::unique_ptr<platform::Desktop> instance = platform::gtk::makeGtkDesktop();
  if (!instance) throw std::runtime_error("no display: run the desktop tests under Xvfb");
  return *instance;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // The deadline is checked only after done() fails, so an already-true condition returns true
    // even with a zero limit; the 2 ms sleep keeps the poll from spinning.
    if (std::chrono::steady_clock::now() > end) return false;
    desktop().loop().processPendingEvents();
    g_usleep(2000);
  }
  return true;
}

void settle(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  // The extra second keeps waitUntil from giving up before the time condition itself turns true.
  waitUntil([&] { return std::chrono::steady_clock::now() > end; }, duration + 1s);
}

int shell(const std::string& command) {
  return std::system(command.c_str());
}

void later(std::chrono::milliseconds delay, const std::string& command) {
  // The delay becomes decimal seconds, e.g. 700ms gives "sleep 0.700000"; the trailing & lets
  // std::system return at once.
  const std::string line =
      "(sleep " + std::to_string(delay.count() / 1000.0) + "; " + command + ") >/dev/null 2>&1 &";
  std::system(line.c_str());
}

bool requestClose(const std::string& title) {
  // The anchored pattern matches only the exact title, and only the first window id printed is
  // read.
  const std::string command = "xdotool search --name '^" + title + "$'";
  FILE* found = popen(command.c_str(), "r");
  if (!found) return false;
  unsigned long id = 0;
  const bool haveId = std::fscanf(found, "%lu", &id) == 1;
  pclose(found);
  if (!haveId) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display, id, False, NoEventMask, &event) != 0;
  XCloseDisplay(display);
  return sent;
}

std::filesystem::path screenshotFolder() {
  const char* folder = std::getenv("QLM_SCREENSHOTS");
  std::filesystem::path path = folder ? folder : "screenshots";
  std::filesystem::create_directories(path);
  return path;
}

Shot::Shot(const std::string& name) {
  const auto file = screenshotFolder() / (name + ".png");
  // Removing the old file first means a failed import cannot leave a stale picture to load; image_
  // then stays null.
  std::filesystem::remove(file);
  if (shell("import -window root '" + file.string() + "'") != 0) return;
  image_ = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
}

Shot::~Shot() {
  if (image_) g_object_unref(image_);
}

unsigned Shot::pixel(int x, int y) const {
  if (!image_ || x < 0 || y < 0 || x >= gdk_pixbuf_get_width(image_) ||
      y >= gdk_pixbuf_get_height(image_))
    return 0;
  const guchar* row = gdk_pixbuf_get_pixels(image_) + y * gdk_pixbuf_get_rowstride(image_);
  const guchar* p = row + x * gdk_pixbuf_get_n_channels(image_);
  // Only the first three channels are read, so any alpha is ignored.
  return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
}

Shot::Box Shot::litBox() const {
  // The box starts inverted so any lit pixel shrinks it; with no lit pixel, right stays -1.
  Box box{1 << 30, 1 << 30, -1, -1};
  if (!image_) return box;
  const int width = gdk_pixbuf_get_width(image_);
  const int height = gdk_pixbuf_get_height(image_);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (pixel(x, y) != 0) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

std::unique_ptr<Shot> shotWhen(const std::string& name,
                               const std::function<bool(const Shot&)>& done,
                               std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  auto shot = std::make_unique<Shot>(name);
  // A new Shot replaces the last after each 100 ms settle; the last one is returned even if done
  // never held.
  while (!(shot->valid() && done(*shot)) && std::chrono::steady_clock::now() < end) {
    settle(100ms);
    shot = std::make_unique<Shot>(name);
  }
  return shot;
}

}  // namespace gtk_test
