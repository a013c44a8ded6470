// Windows and their controls. A window owns its controls; controls live as long as their window.
// Geometry is in twips: a window's bounds are on the screen, a control's inside its window.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Geometry.h"
#include "platform/Menu.h"

namespace platform {

class Browser;
class Window;

// Anything the skin engine can draw: a window or one of its controls.
class Widget {
 public:
  virtual ~Widget() = default;
  // The program's name: "Form1" for a window, "btn_Close" for a control.
  virtual const std::string& name() const = 0;
};

struct ControlSpec {
  std::string name{};
  Rect bounds{};  // inside the window
  bool visible = true;
  bool enabled = true;
};

class Control : public Widget {
 public:
  virtual Window& window() = 0;

  virtual void setBounds(const Rect& bounds) = 0;
  virtual Rect bounds() const = 0;
  virtual void setVisible(bool visible) = 0;
  virtual bool visible() const = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual bool enabled() const = 0;

  // Only the lengths that change; the others stay.
  void setLeft(Twips left) { setBounds(with(&Rect::left, left)); }
  void setTop(Twips top) { setBounds(with(&Rect::top, top)); }
  void setWidth(Twips width) { setBounds(with(&Rect::width, width)); }
  void setHeight(Twips height) { setBounds(with(&Rect::height, height)); }

  // A click by the user (for a slider: the user moved it and let go).
  std::function<void()> onClick;

 private:
  Rect with(Twips Rect::*field, Twips value) const {
    Rect r = bounds();
    r.*field = value;
    return r;
  }
};

class Button : public Control {
 public:
  virtual void setText(const std::string& text) = 0;
  virtual std::string text() const = 0;
};

class Picture : public Control {
 public:
  // Shows the image file (an icon or picture); a file that cannot be read leaves the picture empty.
  virtual void setImage(const std::string& path) = 0;
};

// A text box; the forms use it hidden, to hold a value.
class TextBox : public Control {
 public:
  virtual void setText(const std::string& text) = 0;
  virtual std::string text() const = 0;
};

struct SliderSpec {
  ControlSpec control{};
  int minimum = 0;
  int maximum = 10;
  int smallStep = 1;
  int largeStep = 5;
};

class Slider : public Control {
 public:
  // Values outside the range are clamped into it. Setting the value fires no event.
  virtual void setValue(int value) = 0;
  virtual int value() const = 0;
  virtual int minimum() const = 0;
  virtual int maximum() const = 0;
};

class ProgressBar : public Control {
 public:
  // The range is 0..maximum (100 until set); a value outside it is clamped into it.
  virtual void setMaximum(int maximum) = 0;
  virtual int maximum() const = 0;
  virtual void setValue(int value) = 0;
  virtual int value() const = 0;
};

enum class WindowState { Normal, Minimized, Maximized };

enum class Border {
  None,         // no frame at all (the skin draws everything)
  FixedDialog,  // fixed size, dialog frame
  SizableTool,  // sizable tool-window frame
};

enum class StartPosition { Manual, CenterScreen };

struct WindowSpec {
  std::string name{};     // "Form1", "rwForm": the program's name, used in traces and scripts
  std::string caption{};  // title text
  Rect bounds{};          // left and top are used only with StartPosition::Manual
  StartPosition startPosition = StartPosition::Manual;
  Border border = Border::FixedDialog;
  bool showInTaskbar = false;
  bool minimizeButton = false;
  bool maximizeButton = false;
  std::string iconPath{};  // empty: the program's default icon
};

// A top-level window. It is created hidden. The backend never closes or destroys it by itself: a
// close request (the user or the system) goes to onCloseRequest, and destroying the object removes
// the window.
class Window : public Widget {
 public:
  virtual void show() = 0;  // modeless, without owner
  virtual void hide() = 0;
  virtual bool visible() const = 0;
  virtual void setCaption(const std::string& caption) = 0;

  virtual void setBounds(const Rect& bounds) = 0;
  virtual Rect bounds() const = 0;
  void move(Twips left, Twips top) {
    Rect r = bounds();
    setBounds({left, top, r.width, r.height});
  }
  void resize(Twips width, Twips height) {
    Rect r = bounds();
    setBounds({r.left, r.top, width, height});
  }

  virtual void setState(WindowState state) = 0;
  virtual WindowState state() const = 0;
  virtual void setTopMost(bool topMost) = 0;
  virtual bool topMost() const = 0;

  // The visible part of the window, a rectangle from the window's top-left corner (none: the whole
  // window). Parts outside the window are simply not there.
  virtual void setRegion(const std::optional<Rect>& region) = 0;
  // Layered drawing: pixels of exactly this colour become transparent.
  virtual void setTransparentColor(const Color& key) = 0;
  // Layered drawing in whole-window opacity mode, 0 (invisible) to 255 (opaque); drops the colour
  // key.
  virtual void setOpacity(int alpha) = 0;

  // Brings the window to the front and gives it the keyboard focus.
  virtual void focus() = 0;
  // Releases the mouse capture and lets the user drag the window by its caption while the left
  // button stays down (called from a mouse-move handler).
  virtual void beginCaptionDrag() = 0;

  // Controls, created in the window and owned by it. Names are unique within a window.
  virtual Button& addButton(const ControlSpec& spec) = 0;
  virtual Picture& addPicture(const ControlSpec& spec) = 0;
  virtual TextBox& addTextBox(const ControlSpec& spec) = 0;
  virtual Slider& addSlider(const SliderSpec& spec) = 0;
  virtual ProgressBar& addProgressBar(const ControlSpec& spec) = 0;
  virtual Browser& addBrowser(const ControlSpec& spec) = 0;
  // A pop-up menu owned by this window; the tree (with its actions) is copied.
  virtual Menu& addMenu(const MenuItem& root) = 0;

  // The mouse moved over the window's own surface (not over a control); the point is inside the
  // window.
  std::function<void(Point)> onMouseMove;
  // The window's size changed (by the program or by the user).
  std::function<void()> onResize;
  // The user or the system asked to close the window; the form decides (unload it, hide it or
  // refuse). Without a handler the request is ignored.
  std::function<void()> onCloseRequest;
};

}  // namespace platform
