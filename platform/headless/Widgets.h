// The headless windows, controls, browsers, menus and tray icons: records of what the program set,
// traced as they change, with the user actions a script can perform on them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Browser.h"
#include "platform/Tray.h"
#include "platform/Window.h"
#include "platform/headless/HeadlessDesktop.h"
#include "platform/headless/PageModel.h"
#include "platform/headless/SkinRecorder.h"
#include "platform/headless/Trace.h"
#include "platform/headless/VirtualLoop.h"

namespace platform::headless {

// What every headless widget shares: the options, the clock, the trace and the registries the
// script driver looks things up in.
struct Context {
  const HeadlessOptions& options;
  VirtualLoop& loop;
  Trace& trace;
  SkinRecorder& skin;
  std::vector<HeadlessWindow*> windows;
  std::vector<HeadlessMenu*> menus;
  std::vector<HeadlessTray*> trays;
  // The menu choice a script made for the next pop-up, by item name.
  std::optional<std::string> pendingMenuChoice;
};

class HeadlessWindow final : public Window {
 public:
  HeadlessWindow(Context& context, const WindowSpec& spec);
  ~HeadlessWindow() override;

  const std::string& name() const override { return spec_.name; }
  void show() override;
  void hide() override;
  bool visible() const override { return visible_; }
  void setCaption(const std::string& caption) override;
  void setBounds(const Rect& bounds) override;
  Rect bounds() const override { return bounds_; }
  void setState(WindowState state) override;
  WindowState state() const override { return state_; }
  void setTopMost(bool topMost) override;
  bool topMost() const override { return topMost_; }
  void setRegion(const std::optional<Rect>& region) override;
  void setTransparentColor(const Color& key) override;
  void setOpacity(int alpha) override;
  void focus() override;
  void beginCaptionDrag() override;

  Button& addButton(const ControlSpec& spec) override;
  Picture& addPicture(const ControlSpec& spec) override;
  TextBox& addTextBox(const ControlSpec& spec) override;
  Slider& addSlider(const SliderSpec& spec) override;
  ProgressBar& addProgressBar(const ControlSpec& spec) override;
  Browser& addBrowser(const ControlSpec& spec) override;
  Menu& addMenu(const MenuItem& root) override;

  // What the program set.
  const std::string& caption() const { return spec_.caption; }
  std::optional<Rect> region() const { return region_; }
  std::optional<Color> transparentColor() const { return colorKey_; }
  std::optional<int> opacity() const { return opacity_; }
  Control* control(std::string_view name);
  const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }

  // User actions.
  void mouseMove(Point at);
  // The mouse moves over the window's surface; when the form starts a caption drag, the window
  // follows the mouse by (dx, dy). Returns whether it moved.
  bool drag(Twips dx, Twips dy);
  void requestClose();

  Trace::Line event(std::string_view eventName);
  Context& context() { return context_; }

 private:
  template <class T, class... Args>
  T& add(Args&&... args);

  Context& context_;
  WindowSpec spec_;
  Rect bounds_;
  bool visible_ = false;
  WindowState state_ = WindowState::Normal;
  bool topMost_ = false;
  std::optional<Rect> region_;
  std::optional<Color> colorKey_;
  std::optional<int> opacity_;
  bool dragging_ = false;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<std::unique_ptr<HeadlessMenu>> menus_;
};

// Trace helpers shared by the headless controls.
Trace::Line controlEvent(Control& control, std::string_view name);

// The behaviour every headless control shares: geometry, visibility and enabled state.
template <class Base>
class HeadlessControl : public Base {
 public:
  HeadlessControl(HeadlessWindow& window, const ControlSpec& spec)
      : window_(window),
        name_(spec.name),
        bounds_(spec.bounds),
        visible_(spec.visible),
        enabled_(spec.enabled) {}

  const std::string& name() const override { return name_; }
  Window& window() override { return window_; }
  void setBounds(const Rect& bounds) override {
    if (bounds == bounds_) return;
    bounds_ = bounds;
    controlEvent(*this, "control.move")
        .add("left", bounds.left)
        .add("top", bounds.top)
        .add("width", bounds.width)
        .add("height", bounds.height);
  }
  Rect bounds() const override { return bounds_; }
  void setVisible(bool visible) override {
    if (visible == visible_) return;
    visible_ = visible;
    controlEvent(*this, "control.visible").add("visible", visible);
  }
  bool visible() const override { return visible_; }
  void setEnabled(bool enabled) override {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    controlEvent(*this, "control.enabled").add("enabled", enabled);
  }
  bool enabled() const override { return enabled_; }

 protected:
  HeadlessWindow& headlessWindow() { return window_; }

 private:
  HeadlessWindow& window_;
  std::string name_;
  Rect bounds_;
  bool visible_;
  bool enabled_;
};

// A control that carries a text: a button or a text box.
template <class Base>
class HeadlessTextControl final : public HeadlessControl<Base> {
 public:
  using HeadlessControl<Base>::HeadlessControl;
  void setText(const std::string& text) override {
    if (text == text_) return;
    text_ = text;
    controlEvent(*this, "control.text").add("text", text);
  }
  std::string text() const override { return text_; }

 private:
  std::string text_;
};

using HeadlessButton = HeadlessTextControl<Button>;
using HeadlessTextBox = HeadlessTextControl<TextBox>;

class HeadlessPicture final : public HeadlessControl<Picture> {
 public:
  using HeadlessControl::HeadlessControl;
  void setImage(const std::string& path) override;
  const std::string& image() const { return image_; }

 private:
  std::string image_;
};

class HeadlessSlider final : public HeadlessControl<Slider> {
 public:
  HeadlessSlider(HeadlessWindow& window, const SliderSpec& spec);
  void setValue(int value) override;
  int value() const override { return value_; }
  int minimum() const override { return minimum_; }
  int maximum() const override { return maximum_; }

 private:
  int minimum_;
  int maximum_;
  int value_;
};

class HeadlessProgressBar final : public HeadlessControl<ProgressBar> {
 public:
  using HeadlessControl::HeadlessControl;
  void setMaximum(int maximum) override;
  int maximum() const override { return maximum_; }
  void setValue(int value) override;
  int value() const override { return value_; }

 private:
  int maximum_ = 100;
  int value_ = 0;
};

// A browser whose pages are models of local files. Remote addresses are recorded as navigations
// and give an empty document; a local file that does not exist, or a scheme nobody handles, fails
// the navigation with kErrorResourceNotFound.
class HeadlessBrowser final : public HeadlessControl<Browser> {
 public:
  static constexpr int kErrorResourceNotFound = -2146697211;

  HeadlessBrowser(HeadlessWindow& window, const ControlSpec& spec);
  ~HeadlessBrowser() override;

  void navigate(const std::string& url) override;
  void goBack() override;
  void goForward() override;
  std::string locationUrl() override { return location_; }
  std::size_t writeDocument(std::span<const DocumentWrite> group) override;
  std::optional<std::string> elementValue(std::string_view id) override;
  std::optional<bool> elementChecked(std::string_view id) override;

  // The current document; null while there is none (nothing loaded, or a page still loading).
  Page* page() { return page_ ? &*page_ : nullptr; }
  const std::vector<std::string>& history() const { return history_; }

  // Whether the element is a password field (what is typed there is never traced).
  bool isPasswordField(std::string_view elementId);

  // User actions. Each returns an error text, empty on success.
  std::string followLink(std::string_view elementId);
  std::string fill(std::string_view elementId, std::string text);
  std::string tick(std::string_view elementId, bool on);

 private:
  enum class HistoryMove { Push, Back, Forward };
  void start(const std::string& url, HistoryMove move);
  void finish(const std::string& url, HistoryMove move);
  bool loadLocal(const std::string& path);

  std::optional<Page> page_;
  std::string location_;
  std::vector<std::string> history_;
  std::size_t historyIndex_ = 0;  // valid while history_ is not empty
  std::unique_ptr<Timer> loading_;
  std::shared_ptr<int> token_ = std::make_shared<int>(0);  // posted events check it is alive
};

class HeadlessMenu final : public Menu {
 public:
  HeadlessMenu(HeadlessWindow& owner, const MenuItem& root);
  ~HeadlessMenu() override;

  void popup(Window& from) override;

  const MenuItem& root() const { return root_; }
  HeadlessWindow& owner() { return owner_; }
  // Runs the item's action as if the user chose it; false when the menu has no such item.
  bool choose(std::string_view itemName);

 private:
  HeadlessWindow& owner_;
  MenuItem root_;
};

class HeadlessTray final : public TrayIcon {
 public:
  HeadlessTray(Context& context, Window& owner, const std::string& iconPath);
  ~HeadlessTray() override;

  void setTip(const std::string& text) override;
  void remove() override;

  const std::string& owner() const { return owner_; }
  const std::string& tip() const { return tip_; }
  bool removed() const { return removed_; }
  void click(bool left);

 private:
  Context& context_;
  std::string owner_;
  std::string tip_;
  bool removed_ = false;
};

// Finds an item anywhere in a menu tree.
const MenuItem* findMenuItem(const MenuItem& root, std::string_view name);

}  // namespace platform::headless
