// What the parts of the Linux desktop share among themselves; nothing outside platform/gtk/
// includes this.
#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Desktop.h"
#include "platform/gtk/GtkDesktop.h"

typedef struct _WebKitWebView WebKitWebView;

namespace platform::gtk {

class GtkDesktopImpl;
class GtkWindowImpl;

// Runs a copy of a callback: the callback may destroy the object that holds it.
template <class F, class... A>
void fire(const F& handler, A&&... args) {
  if (!handler) return;
  F copy = handler;
  copy(std::forward<A>(args)...);
}

// Lengths between twips and the screen's pixels.
struct Scale {
  int tppX = 15;
  int tppY = 15;
  int pxX(Twips t) const { return roundDiv(t, tppX); }
  int pxY(Twips t) const { return roundDiv(t, tppY); }
  Twips twX(int px) const { return px * tppX; }
  Twips twY(int px) const { return px * tppY; }

 private:
  static int roundDiv(int a, int b) { return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b); }
};

// Every widget of this backend can name its toolkit widget.
class NativeWidget {
 public:
  virtual ~NativeWidget() = default;
  virtual GtkWidget* native() const = 0;
};

// The GLib main loop as the seam's event loop.
class GlibLoop final : public EventLoop {
 public:
  GlibLoop();
  Milliseconds now() const override;
  std::unique_ptr<Timer> createTimer() override;
  void post(std::function<void()> task) override;
  void processPendingEvents() override;
  void pause(Milliseconds duration) override;
  int run() override;
  void quit(int exitCode) override;

 private:
  gint64 start_;
  GMainLoop* running_ = nullptr;
  bool quitRequested_ = false;
  int exitCode_ = 0;
};

// Tint of every skinned window: hue -180..180, saturation and brightness -100..100.
struct Tint {
  int hue = 0;
  int saturation = 0;
  int brightness = 0;
};

// What the skin kit was told about one widget.
struct SkinRecord {
  std::string item;
  std::map<std::string, std::string> subItemValues;
  std::map<std::string, bool> subItemVisible;
};

// The skin kit's state and the drawing of windows and controls from it. Until the kit's
// resources exist the items are drawn with plain fallbacks: a tinted frame band, flat buttons with
// their texts, and a few glyphs for the well-known buttons.
class GtkSkin final : public SkinEngine {
 public:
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

  // A destroyed widget leaves the kit.
  void forget(const Widget& widget);
  const SkinRecord* find(const Widget& widget) const;
  Tint tint() const { return tint_; }
  // A pop-up menu takes the tint while menus are drawn skinned.
  void styleMenu(GtkWidget* menu) const;

  void paintWindow(cairo_t* cr, const Widget& window, int width, int height) const;
  void paintButton(cairo_t* cr, const Widget& button, const std::string& ownText, bool hover,
                   bool enabled, int width, int height) const;

 private:
  SkinRecord& record(Widget& widget);
  void redraw(const Widget& widget) const;

  std::map<const Widget*, SkinRecord> records_;
  Tint tint_;
  bool menuSkinned_ = false;
};

class GtkWindowImpl final : public Window, public NativeWidget {
 public:
  GtkWindowImpl(GtkDesktopImpl& desktop, const WindowSpec& spec);
  ~GtkWindowImpl() override;

  const std::string& name() const override { return name_; }
  GtkWidget* native() const override { return window_; }

  void show() override;
  void hide() override;
  bool visible() const override;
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

  GtkDesktopImpl& desktop() const { return desktop_; }
  GtkWidget* layout() const { return layout_; }
  const std::string& caption() const { return caption_; }
  bool everShown() const { return everShown_; }
  // The skin draws the window's frame: the system frame goes.
  void dropSystemFrame();

 private:
  template <class C, class... A>
  C& adopt(A&&... args);
  void applyRegion();
  bool overControl(int x, int y) const;
  static gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean onMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);

  GtkDesktopImpl& desktop_;
  std::string name_;
  std::string caption_;
  GtkWidget* window_;
  GtkWidget* layout_;
  Rect bounds_;
  // The program placed the window and the window system has not confirmed it yet: until it does,
  // reports of other places are old news.
  bool placing_ = false;
  gint64 placedAt_ = 0;
  WindowState state_ = WindowState::Normal;
  bool topMost_ = false;
  bool everShown_ = false;
  std::optional<Rect> region_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<std::unique_ptr<Menu>> menus_;
};

// Builds the WebKit view of a browser control (GtkBrowser.cpp).
std::unique_ptr<Browser> makeBrowser(GtkWindowImpl& window, const ControlSpec& spec);

class GtkDesktopImpl final : public Desktop {
 public:
  explicit GtkDesktopImpl(const GtkOptions& options);
  ~GtkDesktopImpl() override;

  EventLoop& loop() override { return loop_; }
  Screen screen() override;
  std::unique_ptr<Window> createWindow(const WindowSpec& spec) override;
  std::unique_ptr<TrayIcon> addTrayIcon(Window& owner, const std::string& iconPath) override;
  std::unique_ptr<Transfer> createTransfer() override;
  Shell& shell() override { return *shell_; }
  Processes& processes() override { return *processes_; }
  SkinEngine& skin() override { return skin_; }
  void messageBox(const std::string& text, const std::string& title, MessageIcon icon) override;

  GtkSkin& skinKit() { return skin_; }
  const Scale& scale() const { return scale_; }
  const GtkOptions& options() const { return options_; }

  // The web views alive now; a new view joins the first of them so that all share one web
  // process.
  WebKitWebView* relatedView() const { return views_.empty() ? nullptr : views_.front(); }
  void viewCreated(WebKitWebView* view) { views_.push_back(view); }
  void viewDestroyed(WebKitWebView* view);

 private:
  GtkOptions options_;
  Scale scale_;
  GlibLoop loop_;
  GtkSkin skin_;
  std::unique_ptr<Shell> shell_;
  std::unique_ptr<Processes> processes_;
  std::vector<WebKitWebView*> views_;
};

// The shell, the process list and the update download (GtkSystem.cpp).
std::unique_ptr<Shell> makeShell();
std::unique_ptr<Transfer> makeTransfer(EventLoop& loop);
std::unique_ptr<Processes> makeProcesses();

// The part every control shares: its place in the window's layout, visibility and state.
template <class Base>
class GtkControl : public Base, public NativeWidget {
 public:
  GtkControl(GtkWindowImpl& owner, const ControlSpec& spec, GtkWidget* widget)
      : owner_(owner),
        name_(spec.name),
        widget_(widget),
        bounds_(spec.bounds),
        visible_(spec.visible),
        enabled_(spec.enabled) {
    gtk_layout_put(GTK_LAYOUT(owner.layout()), widget_, 0, 0);
    place();
    gtk_widget_set_visible(widget_, visible_);
    gtk_widget_set_sensitive(widget_, enabled_);
  }
  ~GtkControl() override {
    owner_.desktop().skinKit().forget(*this);
    gtk_widget_destroy(widget_);
  }

  const std::string& name() const override { return name_; }
  GtkWidget* native() const override { return widget_; }
  Window& window() override { return owner_; }
  void setBounds(const Rect& bounds) override {
    bounds_ = bounds;
    place();
  }
  Rect bounds() const override { return bounds_; }
  void setVisible(bool visible) override {
    visible_ = visible;
    gtk_widget_set_visible(widget_, visible);
  }
  bool visible() const override { return visible_; }
  void setEnabled(bool enabled) override {
    enabled_ = enabled;
    gtk_widget_set_sensitive(widget_, enabled);
    gtk_widget_queue_draw(widget_);
  }
  bool enabled() const override { return enabled_; }

 protected:
  const Scale& scale() const { return owner_.desktop().scale(); }
  GtkSkin& skin() const { return owner_.desktop().skinKit(); }

  GtkWindowImpl& owner_;
  std::string name_;
  GtkWidget* widget_;

 private:
  void place() {
    const Scale& s = scale();
    gtk_layout_move(GTK_LAYOUT(owner_.layout()), widget_, s.pxX(bounds_.left), s.pxY(bounds_.top));
    gtk_widget_set_size_request(widget_, std::max(0, s.pxX(bounds_.width)),
                                std::max(0, s.pxY(bounds_.height)));
  }

  Rect bounds_;
  bool visible_;
  bool enabled_;
};

}  // namespace platform::gtk
