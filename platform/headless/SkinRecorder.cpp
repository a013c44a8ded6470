/*
 * Stands in for a skin engine. Each call becomes a "skin" trace event with its arguments, and
 * calls that set something on a widget store it in an entry keyed by the widget's address, which a
 * later query by qualified name returns. Entries carry a serial so the newest widget of a name
 * answers. forgetWindow drops a window's entries when the window goes.
 */
#include "platform/headless/SkinRecorder.h"

namespace platform::headless {

// A control is named through its window; any other widget uses its own name.
std::string qualifiedName(Widget& widget) {
  if (auto* control = dynamic_cast<Control*>(&widget))
    return control->window().name() + "." + control->name();
  return widget.name();
}

SkinRecorder::WidgetSkin& SkinRecorder::entry(Widget& widget) {
  // try_emplace creates an entry only on a widget's first setting call, and its name, window and
  // serial are fixed at that moment.
  auto [found, added] = widgets_.try_emplace(&widget);
  if (added) {
    auto* control = dynamic_cast<Control*>(&widget);
    found->second.name = qualifiedName(widget);
    // A window points to itself here. A widget that is neither a control nor a window gets no
    // window, so forgetWindow never removes its entry.
    found->second.window = control ? &control->window() : dynamic_cast<Window*>(&widget);
    // Serials grow with each new widget, so a window reopened under an old name outranks the
    // earlier one.
    found->second.serial = nextSerial_++;
  }
  return found->second.skin;
}

void SkinRecorder::loadSkinResourceFromFolder(const std::string& folder) {
  call("loadSkinResourceFromFolder").add("folder", folder);
}

void SkinRecorder::init(Window& window, int flag) {
  call("init").add("widget", qualifiedName(window)).add("flag", flag);
}

void SkinRecorder::subclassWindow(Widget& widget, const std::string& item) {
  call("subclassWindow").add("widget", qualifiedName(widget)).add("item", item);
  entry(widget).item = item;
}

void SkinRecorder::setSubItemValue(Widget& widget, const std::string& subItem,
                                   const std::string& text, int flag) {
  call("setSubItemValue")
      .add("widget", qualifiedName(widget))
      .add("subItem", subItem)
      .add("text", text)
      .add("flag", flag);
  entry(widget).values[subItem] = text;
}

void SkinRecorder::setSubItemVisible(Widget& widget, const std::string& subItem, int visible,
                                     int flag) {
  call("setSubItemVisible")
      .add("widget", qualifiedName(widget))
      .add("subItem", subItem)
      .add("visible", visible)
      .add("flag", flag);
  entry(widget).visible[subItem] = visible;
}

void SkinRecorder::setHSB(int hue, int saturation, int brightness) {
  call("setHSB").add("hue", hue).add("saturation", saturation).add("brightness", brightness);
  tint_ = {hue, saturation, brightness};
}

void SkinRecorder::updateChildControlSkin(Window& window) {
  call("updateChildControlSkin").add("widget", qualifiedName(window));
}

void SkinRecorder::refreshAllControls() {
  call("refreshAllControls");
}

void SkinRecorder::menuEnableSkin(int enable) {
  call("menuEnableSkin").add("enable", enable);
  // Any nonzero value counts as enabled.
  menuSkinned_ = enable != 0;
}

void SkinRecorder::menuSetCurrentSkin(const std::string& item) {
  call("menuSetCurrentSkin").add("item", item);
  menuSkin_ = item;
}

void SkinRecorder::buttonSetFont(Widget& button, const std::string& fontItem, int flag) {
  call("buttonSetFont")
      .add("widget", qualifiedName(button))
      .add("font", fontItem)
      .add("flag", flag);
  entry(button).font = fontItem;
}

std::optional<SkinRecorder::WidgetSkin> SkinRecorder::widget(
    const std::string& qualifiedName) const {
  // A linear scan keeps the highest serial among entries with that name, so entries left by
  // earlier widgets of the same name lose.
  const Entry* newest = nullptr;
  for (const auto& [widget, found] : widgets_) {
    if (found.name == qualifiedName && (!newest || found.serial > newest->serial)) newest = &found;
  }
  if (!newest) return std::nullopt;
  return newest->skin;
}

void SkinRecorder::forgetWindow(const Window& window) {
  // Removes the window's own entry and those of its controls, since all of them point to this
  // window.
  std::erase_if(widgets_, [&](const auto& item) { return item.second.window == &window; });
}

}  // namespace platform::headless
