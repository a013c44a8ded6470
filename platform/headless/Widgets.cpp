/*
 * Implements the headless widgets. They keep what the program set and trace each change through
 * HeadlessWindow::event, which tags lines with the window name; controlEvent adds the control
 * name. Windows, menus and tray icons list themselves in the shared Context and leave it on
 * destruction. A browser simulates page loads with a timer on the virtual loop, then posts its
 * completion callbacks to the loop behind a weak token, so they are dropped once the browser is
 * gone. User actions such as drag, choose, click, fill and tick call the program's handlers
 * through a copy of each handler.
 */
#include "platform/headless/Widgets.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Services.h"
#include "platform/headless/RecordingServices.h"

namespace platform::headless {

namespace {

// Any state other than the two named ones is reported as "normal".
const char* stateName(WindowState state) {
  switch (state) {
    case WindowState::Minimized:
      return "minimized";
    case WindowState::Maximized:
      return "maximized";
    default:
      return "normal";
  }
}

// A function copied before it runs, so that a handler replacing itself (or its owner going) cannot
// pull the code from under the call.
template <class F, class... Args>
void fire(const F& handler, Args&&... args) {
  if (!handler) return;
  F copy = handler;
  copy(std::forward<Args>(args)...);
}

}  // namespace

// The cast holds because HeadlessControl stores a HeadlessWindow as its window.
Trace::Line controlEvent(Control& control, std::string_view name) {
  return static_cast<HeadlessWindow&>(control.window()).event(name).add("control", control.name());
}

// ---------------------------------------------------------------------------------------------
// Windows

HeadlessWindow::HeadlessWindow(Context& context, const WindowSpec& spec)
    : context_(context), spec_(spec), bounds_(spec.bounds) {
  // For example, a screen 1024 wide and a window 400 wide give left = 312.
  if (spec.startPosition == StartPosition::CenterScreen) {
    bounds_.left = (context.options.screenSize.width - bounds_.width) / 2;
    bounds_.top = (context.options.screenSize.height - bounds_.height) / 2;
  }
  context_.windows.push_back(this);
  // The line is written when the temporary Line dies at the end of this statement.
  event("window.create")
      .add("caption", spec.caption)
      .add("left", bounds_.left)
      .add("top", bounds_.top)
      .add("width", bounds_.width)
      .add("height", bounds_.height);
}

// Menus and controls are destroyed first, so their own teardown runs while the window is still
// registered and before its destroy line.
HeadlessWindow::~HeadlessWindow() {
  menus_.clear();
  controls_.clear();
  std::erase(context_.windows, this);
  context_.skin.forgetWindow(*this);
  event("window.destroy");
}

Trace::Line HeadlessWindow::event(std::string_view eventName) {
  return context_.trace.event(eventName).add("window", spec_.name);
}

void HeadlessWindow::show() {
  if (visible_) return;
  visible_ = true;
  event("window.show");
}

void HeadlessWindow::hide() {
  if (!visible_) return;
  visible_ = false;
  event("window.hide");
}

void HeadlessWindow::setCaption(const std::string& caption) {
  // An unchanged caption writes no trace line.
  if (caption == spec_.caption) return;
  spec_.caption = caption;
  event("window.caption").add("caption", caption);
}

void HeadlessWindow::setBounds(const Rect& bounds) {
  const Rect old = bounds_;
  bounds_ = bounds;
  if (bounds.left != old.left || bounds.top != old.top)
    event("window.move").add("left", bounds.left).add("top", bounds.top);
  if (bounds.width != old.width || bounds.height != old.height) {
    // The resize line is written at the end of this statement, before onResize runs, so handler
    // output follows it in the trace.
    event("window.resize").add("width", bounds.width).add("height", bounds.height);
    fire(onResize);
  }
}

void HeadlessWindow::setState(WindowState state) {
  if (state == state_) return;
  state_ = state;
  event("window.state").add("state", stateName(state));
}

void HeadlessWindow::setTopMost(bool topMost) {
  if (topMost == topMost_) return;
  topMost_ = topMost;
  event("window.topmost").add("topMost", topMost);
}

// The region is traced even when it is unchanged; no region is traced as "whole".
void HeadlessWindow::setRegion(const std::optional<Rect>& region) {
  region_ = region;
  auto line = event("window.region");
  if (region) {
    line.add("left", region->left)
        .add("top", region->top)
        .add("width", region->width)
        .add("height", region->height);
  } else {
    line.add("whole", true);
  }
}

void HeadlessWindow::setTransparentColor(const Color& key) {
  colorKey_ = key;
  // A colour key and an opacity exclude each other: setting one clears the other.
  opacity_.reset();
  event("window.colorkey").add("red", key.red).add("green", key.green).add("blue", key.blue);
}

void HeadlessWindow::setOpacity(int alpha) {
  // For example, 300 becomes 255 and -5 becomes 0.
  alpha = std::clamp(alpha, 0, 255);
  colorKey_.reset();
  opacity_ = alpha;
  event("window.opacity").add("alpha", alpha);
}

void HeadlessWindow::focus() {
  event("window.focus");
}

void HeadlessWindow::beginCaptionDrag() {
  dragging_ = true;
  event("window.drag");
}

// The unique_ptr keeps the control's address stable as controls_ grows, so the returned reference
// stays valid while the window lives.
template <class T, class... Args>
T& HeadlessWindow::add(Args&&... args) {
  auto control = std::make_unique<T>(*this, std::forward<Args>(args)...);
  T& added = *control;
  controls_.push_back(std::move(control));
  return added;
}

Button& HeadlessWindow::addButton(const ControlSpec& spec) {
  return add<HeadlessButton>(spec);
}
Picture& HeadlessWindow::addPicture(const ControlSpec& spec) {
  return add<HeadlessPicture>(spec);
}
TextBox& HeadlessWindow::addTextBox(const ControlSpec& spec) {
  return add<HeadlessTextBox>(spec);
}
Slider& HeadlessWindow::addSlider(const SliderSpec& spec) {
  return add<HeadlessSlider>(spec);
}
ProgressBar& HeadlessWindow::addProgressBar(const ControlSpec& spec) {
  return add<HeadlessProgressBar>(spec);
}
Browser& HeadlessWindow::addBrowser(const ControlSpec& spec) {
  return add<HeadlessBrowser>(spec);
}

Menu& HeadlessWindow::addMenu(const MenuItem& root) {
  menus_.push_back(std::make_unique<HeadlessMenu>(*this, root));
  return *menus_.back();
}

// Returns the first control with that name, or null.
Control* HeadlessWindow::control(std::string_view name) {
  for (auto& control : controls_) {
    if (control->name() == name) return control.get();
  }
  return nullptr;
}

void HeadlessWindow::mouseMove(Point at) {
  fire(onMouseMove, at);
}

// The mouse goes to the window's centre. The form's onMouseMove handler may call beginCaptionDrag
// and set dragging_, and only then does the window move by (dx, dy).
bool HeadlessWindow::drag(Twips dx, Twips dy) {
  dragging_ = false;
  mouseMove({bounds_.width / 2, bounds_.height / 2});
  if (!dragging_) return false;
  dragging_ = false;
  move(bounds_.left + dx, bounds_.top + dy);
  return true;
}

void HeadlessWindow::requestClose() {
  fire(onCloseRequest);
}

// ---------------------------------------------------------------------------------------------
// Controls

void HeadlessPicture::setImage(const std::string& path) {
  image_ = path;
  controlEvent(*this, "control.image").add("path", path);
}

// A maximum below the minimum is raised to it, so min 10 and max 5 give the range 10..10.
HeadlessSlider::HeadlessSlider(HeadlessWindow& window, const SliderSpec& spec)
    : HeadlessControl(window, spec.control),
      minimum_(spec.minimum),
      maximum_(std::max(spec.minimum, spec.maximum)),
      value_(spec.minimum) {}

void HeadlessSlider::setValue(int value) {
  value = std::clamp(value, minimum_, maximum_);
  if (value == value_) return;
  value_ = value;
  controlEvent(*this, "slider.value").add("value", value);
}

void HeadlessProgressBar::setMaximum(int maximum) {
  // A negative maximum becomes 0. For example, value 80 and setMaximum(50) lower the value to 50
  // but trace only progress.maximum.
  maximum = std::max(maximum, 0);
  if (maximum == maximum_) return;
  maximum_ = maximum;
  value_ = std::min(value_, maximum_);
  controlEvent(*this, "progress.maximum").add("maximum", maximum);
}

void HeadlessProgressBar::setValue(int value) {
  value = std::clamp(value, 0, maximum_);
  if (value == value_) return;
  value_ = value;
  controlEvent(*this, "progress.value").add("value", value);
}

// ---------------------------------------------------------------------------------------------
// Browser

namespace {

// The local file a URL names ("/abs/path" or "file:///abs/path"), or empty when it is not local.
std::string localPath(const std::string& url) {
  if (url.starts_with("file://")) return url.substr(7);
  if (url.starts_with("/")) return url;
  return {};
}

bool isRemote(const std::string& url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

const char* writeKind(DocumentWrite::Kind kind) {
  switch (kind) {
    case DocumentWrite::Kind::BodyAttribute:
      return "bodyAttribute";
    case DocumentWrite::Kind::BodyStyle:
      return "bodyStyle";
    default:
      return "innerHTML";
  }
}

}  // namespace

HeadlessBrowser::HeadlessBrowser(HeadlessWindow& window, const ControlSpec& spec)
    : HeadlessControl(window, spec), loading_(window.context().loop.createTimer()) {}

HeadlessBrowser::~HeadlessBrowser() = default;

void HeadlessBrowser::navigate(const std::string& url) {
  start(url, HistoryMove::Push);
}

void HeadlessBrowser::goBack() {
  if (history_.empty() || historyIndex_ == 0) return;
  start(history_[historyIndex_ - 1], HistoryMove::Back);
}

void HeadlessBrowser::goForward() {
  if (history_.empty() || historyIndex_ + 1 >= history_.size()) return;
  start(history_[historyIndex_ + 1], HistoryMove::Forward);
}

// onBeforeNavigate may cancel the navigation or rewrite its target. A cancellation traces the
// original URL.
void HeadlessBrowser::start(const std::string& url, HistoryMove move) {
  BeforeNavigate before{url, false, std::nullopt};
  fire(onBeforeNavigate, before);
  if (before.cancel) {
    controlEvent(*this, "browser.cancel").add("url", maskPassword(url));
    return;
  }
  const std::string target = before.rewrittenUrl.value_or(url);
  controlEvent(*this, "browser.navigate").add("url", maskPassword(target));
  const Milliseconds loadTime = headlessWindow().context().options.pageLoadTime;
  // With no load time the navigation finishes at once. The timer is disabled first so an earlier
  // pending load cannot finish afterwards.
  if (loadTime.count() <= 0) {
    loading_->setEnabled(false);
    finish(target, move);
    return;
  }
  // While loading there is no page, so page() returns null. Rearming the timer also replaces any
  // earlier navigation's pending onTick.
  page_.reset();
  loading_->setEnabled(false);
  loading_->setInterval(loadTime);
  // The tick disables the timer first, so the load finishes once instead of repeating every
  // interval.
  loading_->onTick = [this, target, move] {
    loading_->setEnabled(false);
    finish(target, move);
  };
  loading_->setEnabled(true);
}

bool HeadlessBrowser::loadLocal(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // Fails when the file cannot be opened or is not a regular file, such as a directory.
  if (!file || !std::filesystem::is_regular_file(path)) return false;
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The client's pages are GBK on disk; UTF-8 pages are taken as they are.
  TextCodec* codec = services().codec;
  // Conversion happens only when a codec exists and the bytes are not already valid UTF-8.
  if (codec && !isValidUtf8(bytes)) bytes = codec->gbkToUtf8(bytes);
  page_.emplace(bytes);
  return true;
}

void HeadlessBrowser::finish(const std::string& url, HistoryMove move) {
  const std::string path = localPath(url);
  const bool loaded = path.empty() ? (isRemote(url) || url == "about:blank") : loadLocal(path);
  // token_ dies with the browser, so posted callbacks, which capture this, run only while the
  // browser exists.
  std::weak_ptr<int> alive = token_;
  auto post = [&](std::function<void()> event) {
    headlessWindow().context().loop.post([alive, event = std::move(event)] {
      if (!alive.expired()) event();
    });
  };
  if (!loaded) {
    // A failed load still sets an empty page and the location, but the history is left unchanged.
    page_.emplace("");  // the engine's own error page
    location_ = url;
    controlEvent(*this, "browser.error")
        .add("url", maskPassword(url))
        .add("status", kErrorResourceNotFound);
    post([this, url] { fire(onNavigateError, url, kErrorResourceNotFound); });
    return;
  }
  if (path.empty()) page_.emplace("");  // a remote page: present, but nothing in it is known
  location_ = url;
  if (move == HistoryMove::Push) {
    // A push drops forward entries: history [a,b,c] at index 0 plus d becomes [a,d] at index 1.
    if (!history_.empty()) history_.resize(historyIndex_ + 1);
    history_.push_back(url);
    historyIndex_ = history_.size() - 1;
  } else {
    // start issues Back and Forward only when that neighbour exists. Adding -1 to the size_t index
    // wraps to a subtraction by one.
    historyIndex_ += move == HistoryMove::Forward ? 1 : -1;
  }
  controlEvent(*this, "browser.complete").add("url", maskPassword(url));
  // The command states are taken now, when the navigation completes, and delivered later by the
  // posted callback.
  const bool back = historyIndex_ > 0;
  const bool forward = historyIndex_ + 1 < history_.size();
  // The callbacks run from the loop rather than inside navigate, with Forward reported before
  // Back.
  post([this, url, back, forward] {
    fire(onNavigateComplete, url);
    fire(onCommandStateChange, int{kCommandForward}, forward);
    fire(onCommandStateChange, int{kCommandBack}, back);
  });
}

// Stops at the first write when there is no page or an innerHTML target is missing. With three
// writes where the second fails, the result is 1.
std::size_t HeadlessBrowser::writeDocument(std::span<const DocumentWrite> group) {
  std::size_t done = 0;
  for (const DocumentWrite& write : group) {
    if (!page_) break;
    if (write.kind == DocumentWrite::Kind::BodyAttribute)
      page_->setBodyAttribute(write.target, write.value);
    else if (write.kind == DocumentWrite::Kind::BodyStyle)
      page_->setBodyStyle(write.target, write.value);
    else if (!page_->setInnerHtml(write.target, write.value))
      break;
    controlEvent(*this, "document.write")
        .add("kind", writeKind(write.kind))
        .add("target", write.target)
        .add("value", write.value);
    ++done;
  }
  return done;
}

std::optional<std::string> HeadlessBrowser::elementValue(std::string_view id) {
  if (!page_) return std::nullopt;
  return page_->value(id);
}

std::optional<bool> HeadlessBrowser::elementChecked(std::string_view id) {
  if (!page_) return std::nullopt;
  return page_->checked(id);
}

std::string HeadlessBrowser::followLink(std::string_view elementId) {
  if (!page_) return "no page is shown in " + name();
  Node* element = page_->elementById(elementId);
  const std::string* href = element ? element->attribute("href") : nullptr;
  if (!href) return "no link with id \"" + std::string(elementId) + "\" in " + name();
  // Following a link goes through the same path as navigate, including onBeforeNavigate.
  start(*href, HistoryMove::Push);
  return {};
}

bool HeadlessBrowser::isPasswordField(std::string_view elementId) {
  return page_ && page_->isPasswordField(elementId);
}

std::string HeadlessBrowser::fill(std::string_view elementId, std::string text) {
  if (!page_) return "no page is shown in " + name();
  // Checked before filling, so the mask depends on the field as it was when the fill began.
  const bool secret = isPasswordField(elementId);
  if (!page_->fill(elementId, text))
    return "no text field with id \"" + std::string(elementId) + "\" in " + name();
  // The value is masked only for a password field with non-empty text; empty text is traced as
  // empty.
  controlEvent(*this, "document.fill")
      .add("target", elementId)
      .add("value", secret && !text.empty() ? kMasked : text);
  return {};
}

std::string HeadlessBrowser::tick(std::string_view elementId, bool on) {
  if (!page_) return "no page is shown in " + name();
  if (!page_->tick(elementId, on))
    return "no check box with id \"" + std::string(elementId) + "\" in " + name();
  controlEvent(*this, "document.tick").add("target", elementId).add("checked", on);
  return {};
}

// ---------------------------------------------------------------------------------------------
// Menus and the tray

const MenuItem* findMenuItem(const MenuItem& root, std::string_view name) {
  // Depth-first, root first; the first match wins.
  if (root.name == name) return &root;
  for (const MenuItem& child : root.children) {
    if (const MenuItem* found = findMenuItem(child, name)) return found;
  }
  return nullptr;
}

HeadlessMenu::HeadlessMenu(HeadlessWindow& owner, const MenuItem& root)
    : owner_(owner), root_(root) {
  owner_.context().menus.push_back(this);
}

HeadlessMenu::~HeadlessMenu() {
  std::erase(owner_.context().menus, this);
}

void HeadlessMenu::popup(Window& from) {
  Context& context = owner_.context();
  context.trace.event("menu.popup")
      .add("window", from.name())
      .add("menu", root_.name)
      .add("skinned", context.skin.menuSkinned())
      .add("skin", context.skin.menuSkin());
  if (context.pendingMenuChoice) {
    // The choice is copied because reset() would destroy the string it names.
    const std::string choice = *context.pendingMenuChoice;
    const MenuItem* item = findMenuItem(root_, choice);
    if (item && item->children.empty() && !item->isSeparator()) {
      context.pendingMenuChoice.reset();
      choose(choice);
      return;
    }
  }
  // A choice that is not a leaf of this menu stays pending, and the menu simply closes.
  context.trace.event("menu.close").add("menu", root_.name);
}

bool HeadlessMenu::choose(std::string_view itemName) {
  const MenuItem* item = findMenuItem(root_, itemName);
  // Submenus and separators cannot be chosen.
  if (!item || !item->children.empty() || item->isSeparator()) return false;
  owner_.context().trace.event("menu.choose").add("item", item->name).add("caption", item->caption);
  fire(item->onClick);
  return true;
}

HeadlessTray::HeadlessTray(Context& context, Window& owner, const std::string& iconPath)
    : context_(context), owner_(owner.name()) {
  context_.trays.push_back(this);
  context_.trace.event("tray.add").add("window", owner_).add("icon", iconPath);
}

HeadlessTray::~HeadlessTray() {
  // remove() traces tray.remove unless it was already removed.
  remove();
  std::erase(context_.trays, this);
}

void HeadlessTray::setTip(const std::string& text) {
  // After removal, tip changes and clicks are ignored and not traced.
  if (removed_) return;
  tip_ = text;
  context_.trace.event("tray.tip").add("window", owner_).add("tip", text);
}

void HeadlessTray::remove() {
  if (removed_) return;
  removed_ = true;
  context_.trace.event("tray.remove").add("window", owner_);
}

void HeadlessTray::click(bool left) {
  if (removed_) return;
  fire(left ? onLeftClick : onRightClick);
}

}  // namespace platform::headless
