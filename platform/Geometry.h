// Lengths, places and colours as the seam passes them. Every length is in twips (1440 to the
// inch); a backend converts with its screen's twips per pixel (the headless desktop uses 15).
#pragma once

#include <cstdint>

namespace platform {

using Twips = int;

struct Point {
  Twips x = 0;
  Twips y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  Twips width = 0;
  Twips height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  Twips left = 0;
  Twips top = 0;
  Twips width = 0;
  Twips height = 0;
  Twips right() const { return left + width; }
  Twips bottom() const { return top + height; }
  bool operator==(const Rect&) const = default;
};

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Color&) const = default;
};

}  // namespace platform
