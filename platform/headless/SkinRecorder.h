// The headless skin engine: it draws nothing, traces every call with its arguments and keeps what
// the calls set, so tests and scripts can ask what a widget shows.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/SkinEngine.h"
#include "platform/headless/Trace.h"

namespace platform::headless {

// "Form1" for a window, "Form1.btn_Close" for a control.
std::string qualifiedName(Widget& widget);

class SkinRecorder final : public SkinEngine {
 public:
  struct WidgetSkin {
    std::string item;                           // from subclassWindow
    std::map<std::string, std::string> values;  // sub-item texts
    std::map<std::string, int> visible;         // sub-item visibility
    std::string font;                           // from buttonSetFont
  };
  struct Tint {
    int hue = 0;
    int saturation = 0;
    int brightness = 0;
    bool operator==(const Tint&) const = default;
  };

  explicit SkinRecorder(Trace& trace) : trace_(trace) {}

  void loadSkinResourceFromFolder(const std::string& folder) override;
  void init(Window& window, int flag) override;
  void subclassWindow(Widget& widget, const std::string& item) override;
  void setSubItemValue(Widget& widget, const std::string& subItem, const std::string& text,
                       int flag) override;
  void setSubItemVisible(Widget& widget, const std::string& subItem, int visible,
                         int flag) override;
  void setHSB(int hue, int saturation, int brightness) override;
  void updateChildControlSkin(Window& window) override;
  void refreshAllControls() override;
  void menuEnableSkin(int enable) override;
  void menuSetCurrentSkin(const std::string& item) override;
  void buttonSetFont(Widget& button, const std::string& fontItem, int flag) override;

  // What the calls have set on the newest widget of that name ("Form1", "Form1.btn_Close").
  std::optional<WidgetSkin> widget(const std::string& qualifiedName) const;
  // The window and its controls are gone: their entries with them.
  void forgetWindow(const Window& window);
  Tint tint() const { return tint_; }
  bool menuSkinned() const { return menuSkinned_; }
  const std::string& menuSkin() const { return menuSkin_; }

 private:
  Trace::Line call(std::string_view op) { return trace_.event("skin").add("op", op); }

  struct Entry {
    std::string name;
    const Window* window = nullptr;
    std::uint64_t serial = 0;  // the newest widget of a name wins
    WidgetSkin skin;
  };
  WidgetSkin& entry(Widget& widget);

  Trace& trace_;
  std::map<const Widget*, Entry> widgets_;
  std::uint64_t nextSerial_ = 0;
  Tint tint_;
  bool menuSkinned_ = false;
  std::string menuSkin_;
};

}  // namespace platform::headless
