// The Linux desktop: event loop, windows, controls, menus, tray icon and the skin kit's drawing.
#include "platform/gtk/GtkDesktop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/gtk/GtkInternal.h"

namespace platform::gtk {
namespace {

// Pointer of the default display's seat; popup reads the mouse's position from it so a menu opens
// under the pointer.
GdkDevice* pointerDevice() {
  return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
}

// ---- Event loop -------------------------------------------------------------------------------

class GlibTimer final : public Timer {
 public:
  // Removing the source first means the loop can no longer call onDue with this pointer; if the
  // timer dies inside its own tick, the flag onDue is watching tells it not to touch members after
  // onTick returns.
  ~GlibTimer() override {
    stop();
    if (destroyed_) *destroyed_ = true;
  }
  // Any change of interval or enabled flag drops the current GLib source and starts a new one, so
  // the next tick is counted from this call.
  void setInterval(Milliseconds interval) override {
    interval_ = interval;
    restart();
  }
  Milliseconds interval() const override { return interval_; }
  void setEnabled(bool enabled) override {
    enabled_ = enabled;
    restart();
  }
  bool enabled() const override { return enabled_; }

 private:
  // The timer runs only when enabled with a positive interval, so an interval of 0 stops it. Each
  // restart gets a fresh source id, which onDue compares afterwards to tell whether its own source
  // was replaced.
  void restart() {
    stop();
    if (enabled_ && interval_.count() > 0)
      source_ = g_timeout_add(static_cast<guint>(interval_.count()), &GlibTimer::onDue, this);
  }
  void stop() {
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
  }

  // onTick may delete the timer or change it. The source id taken before firing and a flag on this
  // frame let onDue decide what to return without reading members of a deleted timer.
  static gboolean onDue(gpointer self) {
    auto* timer = static_cast<GlibTimer*>(self);
    if (timer->ticking_) return G_SOURCE_CONTINUE;  // a restarted timer inside its own tick
    const guint source = timer->source_;
    bool destroyed = false;
    // Installs the address of this frame's flag and keeps the earlier one, so it can be restored
    // after the tick or told about a destruction as well.
    bool* outer = std::exchange(timer->destroyed_, &destroyed);
    timer->ticking_ = true;
    fire(timer->onTick);
    // The destructor ran during the tick. Members are gone, so only the local and outer flags are
    // used from here on.
    if (destroyed) {
      if (outer) *outer = true;
      return G_SOURCE_REMOVE;
    }
    timer->ticking_ = false;
    timer->destroyed_ = outer;
    // A tick that set the interval or the enabled flag has replaced this source already.
    return timer->source_ == source ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }

  Milliseconds interval_{0};
  bool enabled_ = false;
  // Id of the live GLib source, 0 when none is scheduled.
  guint source_ = 0;
  bool ticking_ = false;
  // Flag of the onDue frame running now, or null outside a tick.
  bool* destroyed_ = nullptr;
};

using Task = std::function<void()>;

// Idle callback for post. It runs the task once, and removing the source makes GLib call
// deleteTask, which frees the heap copy.
gboolean runTask(gpointer task) {
  (*static_cast<Task*>(task))();
  return G_SOURCE_REMOVE;
}

void deleteTask(gpointer task) {
  delete static_cast<Task*>(task);
}

}  // namespace

// now() counts from this moment, so every time it reports is relative to the loop's construction.
GlibLoop::GlibLoop() : start_(g_get_monotonic_time()) {}

// Monotonic microseconds turned into whole milliseconds: 2 500 000 µs after construction gives
// 2500.
Milliseconds GlibLoop::now() const {
  return Milliseconds((g_get_monotonic_time() - start_) / 1000);
}

std::unique_ptr<Timer> GlibLoop::createTimer() {
  return std::make_unique<GlibTimer>();
}

// The task moves onto the heap and belongs to the idle source. deleteTask frees it after it has
// run, or when the source is removed before it ran.
void GlibLoop::post(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, runTask, new Task(std::move(task)), deleteTask);
}

// Handles only what is already queued and never blocks. It stops after 1000 iterations even while
// more keeps arriving.
void GlibLoop::processPendingEvents() {
  // Bounded: a page that animates keeps the loop busy for ever.
  for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i)
    g_main_context_iteration(nullptr, FALSE);
}

// Sleeps the whole thread, so no events are handled during the pause.
void GlibLoop::pause(Milliseconds duration) {
  g_usleep(static_cast<gulong>(duration.count()) * 1000);
}

// A quit that came before run leaves quitRequested_ set. run then clears it and returns the exit
// code without entering a loop. Nested runs save and restore running_, so quit ends only the
// innermost loop.
int GlibLoop::run() {
  if (!std::exchange(quitRequested_, false)) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GMainLoop* outer = std::exchange(running_, loop);
    g_main_loop_run(loop);
    running_ = outer;
    g_main_loop_unref(loop);
  }
  return exitCode_;
}

// The exit code is stored in either case; it is what run returns.
void GlibLoop::quit(int exitCode) {
  exitCode_ = exitCode;
  if (running_)
    g_main_loop_quit(running_);
  else
    quitRequested_ = true;
}

// ---- Skin kit ---------------------------------------------------------------------------------

namespace {

struct Rgb {
  double r, g, b;
};

// The plain fallback colours, given as hue (degrees), saturation and value, tinted like the kit's
// images: the hue turns, saturation and brightness move towards their ends.
Rgb tinted(const Tint& tint, double hue, double saturation, double value) {
  // The tint's hue is added and wrapped into 0..360. Base 210 with tint -180 gives 390 mod 360 =
  // 30, and with +180 gives 750 mod 360 = 30.
  hue = std::fmod(hue + tint.hue + 360.0, 360.0);
  const double s = tint.saturation / 100.0;
  // A positive tint moves the value towards 1 by that fraction of the remaining gap, a negative
  // one scales it towards 0. Base 0.55 with +50 gives 0.775, with -50 gives 0.275.
  saturation =
      std::clamp(s >= 0 ? saturation + (1 - saturation) * s : saturation * (1 + s), 0.0, 1.0);
  const double b = tint.brightness / 100.0;
  // Brightness follows the same rule as saturation, also clamped to 0..1.
  value = std::clamp(b >= 0 ? value + (1 - value) * b : value * (1 + b), 0.0, 1.0);
  double r, g, bl;
  // gtk_hsv_to_rgb wants the hue in 0..1, hence the division by 360.
  gtk_hsv_to_rgb(hue / 360.0, saturation, value, &r, &g, &bl);
  return {r, g, bl};
}

void setColor(cairo_t* cr, const Rgb& c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

constexpr double kBaseHue = 210;  // the fallback look is blue until a skin says otherwise

// rfind starting at index 0 can only match there, so this is true only when prefix opens s.
bool startsWith(const std::string& s, std::string_view prefix) {
  return s.rfind(prefix, 0) == 0;
}

// Height of the frame band that the fallback draws at the top of a skinned window, in pixels.
int bandHeight(const std::string& item) {
  // "mainFrame" gets the taller band of 33 px, and every other item 25 px.
  if (item == "mainFrame") return 33;
  return 25;
}

// Glyphs that stand for the well-known buttons of the skins.
std::string glyphFor(const std::string& item) {
  // An item not listed here gets an empty string, so its button shows no text.
  if (item == "btn.close") return "\u00D7";
  if (item == "btn.min") return "\u2013";
  // Any item whose name contains "menu" anywhere gets the menu glyph.
  if (item.find("menu") != std::string::npos) return "\u2261";
  if (item == "right.btn.back") return "\u25C0";
  if (item == "right.btn.next") return "\u25B6";
  if (item == "right.btn.download") return "\u2193";
  if (item == "button.queding") return "\u786E\u5B9A";  // OK
  if (item == "button.detail") return "\u67E5\u770B";   // details
  return {};
}

// A text that wraps to more lines than the control holds (a long message in the alert's one-line
// area) is set a point or two smaller rather than cut off.
void drawText(cairo_t* cr, const std::string& text, int width, int height, bool centred,
              bool bold) {
  // The layout wraps inside the width less 2 px on each side, and never narrower than 1 px.
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string(bold ? "Sans Bold" : "Sans");
  pango_layout_set_text(layout, text.c_str(), -1);
  pango_layout_set_width(layout, std::max(1, width - 4) * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout, centred ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
  int textWidth = 0;
  int textHeight = 0;
  // Tries 9, 8, then 7 points and keeps the first size whose height fits. When none fits, the text
  // stays at 7 points and runs past the bottom.
  for (int points = 9; points >= 7; --points) {
    pango_font_description_set_size(font, points * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
    if (textHeight <= height) break;
  }
  pango_font_description_free(font);
  // Vertically centred. Text taller than the control starts at the top instead of above it.
  cairo_move_to(cr, 2, std::max(0, (height - textHeight) / 2));
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

// Four quarter arcs of radius r, clockwise from the top-right corner, joined into one closed path.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -G_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, G_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

}  // namespace

// The kit's resource format is not settled yet: until it is, every item is drawn with the plain
// fallbacks below, and the resources, the menu's skin item and the buttons' font items change
// nothing.
void GtkSkin::loadSkinResourceFromFolder(const std::string&) {}

// Creates an empty record for the window so refreshAllControls reaches it too.
void GtkSkin::init(Window& window, int) {
  record(window);
}

// With an item set, paintWindow and paintButton draw the kit's look. A window also loses its
// system frame, since the drawn band takes its place.
void GtkSkin::subclassWindow(Widget& widget, const std::string& item) {
  record(widget).item = item;
  if (auto* window = dynamic_cast<GtkWindowImpl*>(&widget)) window->dropSystemFrame();
  redraw(widget);
}

// Values are keyed by sub-item name, and a later write replaces an earlier one. paintButton reads
// "text.normal" and "text.over".
void GtkSkin::setSubItemValue(Widget& widget, const std::string& subItem, const std::string& text,
                              int) {
  record(widget).subItemValues[subItem] = text;
  redraw(widget);
}

// Any non-zero visible counts as shown. paintWindow reads "line.spearator".
void GtkSkin::setSubItemVisible(Widget& widget, const std::string& subItem, int visible, int) {
  record(widget).subItemVisible[subItem] = visible != 0;
  redraw(widget);
}

// Stored clamped. Nothing is redrawn here, so it shows on the next paint or after
// refreshAllControls.
void GtkSkin::setHSB(int hue, int saturation, int brightness) {
  tint_ = {std::clamp(hue, -180, 180), std::clamp(saturation, -100, 100),
           std::clamp(brightness, -100, 100)};
}

void GtkSkin::updateChildControlSkin(Window& window) {
  redraw(window);
}

// Redraws every widget that has a record, with or without an item.
void GtkSkin::refreshAllControls() {
  for (const auto& entry : records_) redraw(*entry.first);
}

// Read by styleMenu while each menu is built, so it affects only menus popped up afterwards.
void GtkSkin::menuEnableSkin(int enable) {
  menuSkinned_ = enable != 0;
}

void GtkSkin::menuSetCurrentSkin(const std::string&) {}

void GtkSkin::buttonSetFont(Widget&, const std::string&, int) {}

// Records are keyed by the widget's address and refreshAllControls dereferences every key, so a
// widget must be forgotten before it goes away.
void GtkSkin::forget(const Widget& widget) {
  records_.erase(&widget);
}

// Null when the widget never got a record. The painters then draw nothing or the plain look.
const SkinRecord* GtkSkin::find(const Widget& widget) const {
  auto it = records_.find(&widget);
  return it == records_.end() ? nullptr : &it->second;
}

// operator[] creates a default record on first use.
SkinRecord& GtkSkin::record(Widget& widget) {
  return records_[&widget];
}

// Only native widgets can be redrawn; any other widget is ignored.
void GtkSkin::redraw(const Widget& widget) const {
  if (auto* native = dynamic_cast<const NativeWidget*>(&widget))
    gtk_widget_queue_draw(native->native());
}

// Gives a menu tinted colours through CSS at application priority: a pale background, a darker
// border, and a mid-tone hovered row with white text.
void GtkSkin::styleMenu(GtkWidget* menu) const {
  if (!menuSkinned_) return;
  // Each channel from 0..1 to two hex digits, truncated: 0.5 becomes 127, written "7f".
  const auto hex = [](const Rgb& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(c.r * 255),
                  static_cast<int>(c.g * 255), static_cast<int>(c.b * 255));
    return std::string(text);
  };
  const std::string css =
      "menu { background-color: " + hex(tinted(tint_, kBaseHue, 0.06, 0.98)) +
      "; border: 1px solid " + hex(tinted(tint_, kBaseHue, 0.70, 0.55)) +
      "; } menuitem:hover { background-color: " + hex(tinted(tint_, kBaseHue, 0.55, 0.85)) +
      "; color: #ffffff; }";
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  GtkStyleContext* style = gtk_widget_get_style_context(menu);
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

// Windows without an item keep GTK's default background. Otherwise: the whole window in a pale
// tint, a darker band at the top, and a one-pixel border.
void GtkSkin::paintWindow(cairo_t* cr, const Widget& window, int width, int height) const {
  const SkinRecord* rec = find(window);
  if (!rec || rec->item.empty()) return;
  setColor(cr, tinted(tint_, kBaseHue, 0.06, 0.98));
  cairo_paint(cr);
  setColor(cr, tinted(tint_, kBaseHue, 0.65, 0.80));
  cairo_rectangle(cr, 0, 0, width, bandHeight(rec->item));
  cairo_fill(cr);
  setColor(cr, tinted(tint_, kBaseHue, 0.70, 0.55));
  cairo_set_line_width(cr, 1);
  // The half-pixel offset lands the 1 px stroke on whole pixels instead of blurring it over two.
  cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
  cairo_stroke(cr);
  // The separator line under the band, where the window shows it.
  const auto line = rec->subItemVisible.find("line.spearator");
  if (line != rec->subItemVisible.end() && line->second) {
    // Drawn 3.5 px below the band in the border colour, inset 4 px from each side.
    cairo_move_to(cr, 4, bandHeight(rec->item) + 3.5);
    cairo_line_to(cr, width - 4, bandHeight(rec->item) + 3.5);
    cairo_stroke(cr);
  }
}

// The text is the record's "text.over" while hovered, falling back to "text.normal", then the
// button's own text, then the item's glyph. No item draws a grey box with dark text. "static."
// items and "alertTitle" draw only text. Any other item draws a tinted rounded button with white
// text.
void GtkSkin::paintButton(cairo_t* cr, const Widget& button, const std::string& ownText, bool hover,
                          bool enabled, int width, int height) const {
  const SkinRecord* rec = find(button);
  const std::string item = rec ? rec->item : std::string();
  std::string text = ownText;
  if (rec) {
    auto shown = rec->subItemValues.find(hover ? "text.over" : "text.normal");
    if (shown == rec->subItemValues.end()) shown = rec->subItemValues.find("text.normal");
    if (shown != rec->subItemValues.end()) text = shown->second;
  }
  if (text.empty()) text = glyphFor(item);
  cairo_save(cr);
  // A disabled button is drawn into a group and then painted at 40% opacity, so its background and
  // text fade together.
  if (!enabled) cairo_push_group(cr);
  const bool plainText = startsWith(item, "static.") || item == "alertTitle";
  if (item.empty()) {
    cairo_set_source_rgb(cr, hover ? 0.93 : 0.88, hover ? 0.93 : 0.88, hover ? 0.93 : 0.88);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  } else if (plainText) {
    // "static.link" items turn red while hovered; other plain text stays one colour.
    if (hover && startsWith(item, "static.link"))
      cairo_set_source_rgb(cr, 0.8, 0.2, 0.1);
    else if (item == "alertTitle")
      cairo_set_source_rgb(cr, 1, 1, 1);
    else
      cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  } else {
    setColor(cr, tinted(tint_, kBaseHue, 0.55, hover ? 0.95 : 0.85));
    // Corner radius is a third of the height but at most 4: a 9 px high button gets 3.
    roundedRect(cr, 0.5, 0.5, width - 1, height - 1, std::min(4.0, height / 3.0));
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
  }
  // Plain text is left-aligned, except the alert title, which is centred and bold like the
  // buttons' text is centred.
  drawText(cr, text, width, height, !plainText || item == "alertTitle", item == "alertTitle");
  if (!enabled) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, 0.4);
  }
  cairo_restore(cr);
}

// ---- Controls ---------------------------------------------------------------------------------

namespace {

// Buttons are drawn by the skin kit, so they are plain drawing areas that take the mouse.
class GtkButtonImpl final : public GtkControl<Button> {
 public:
  // A click needs a left press and a left release on the button. Entering and leaving redraw it in
  // its hover look.
  GtkButtonImpl(GtkWindowImpl& owner, const ControlSpec& spec)
      : GtkControl(owner, spec, gtk_drawing_area_new()) {
    gtk_widget_add_events(widget_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                                       GDK_POINTER_MOTION_MASK);
    g_signal_connect(widget_, "draw", G_CALLBACK(onDraw), this);
    g_signal_connect(widget_, "button-press-event", G_CALLBACK(onPress), this);
    g_signal_connect(widget_, "button-release-event", G_CALLBACK(onRelease), this);
    g_signal_connect(widget_, "enter-notify-event", G_CALLBACK(onCrossing), this);
    g_signal_connect(widget_, "leave-notify-event", G_CALLBACK(onCrossing), this);
    g_signal_connect(widget_, "motion-notify-event", G_CALLBACK(onMotion), this);
  }
  void setText(const std::string& text) override {
    text_ = text;
    gtk_widget_queue_draw(widget_);
  }
  std::string text() const override { return text_; }

 private:
  static gboolean onDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
    auto* b = static_cast<GtkButtonImpl*>(self);
    b->skin().paintButton(cr, *b, b->text_, b->hover_, b->enabled(),
                          gtk_widget_get_allocated_width(widget),
                          gtk_widget_get_allocated_height(widget));
    return TRUE;
  }
  // Only the single-press type counts, so the extra events GDK adds for double clicks do not touch
  // pressed_.
  static gboolean onPress(GtkWidget*, GdkEventButton* event, gpointer self) {
    if (event->button == 1 && event->type == GDK_BUTTON_PRESS)
      static_cast<GtkButtonImpl*>(self)->pressed_ = true;
    return TRUE;
  }
  static gboolean onRelease(GtkWidget* widget, GdkEventButton* event, gpointer self) {
    auto* b = static_cast<GtkButtonImpl*>(self);
    // exchange clears pressed_ whatever happens next. A release with no press on this button does
    // nothing, and each press gives at most one click.
    if (event->button != 1 || !std::exchange(b->pressed_, false)) return TRUE;
    // A click fires only when released inside the allocation, so dragging off the button and
    // letting go cancels it.
    const bool inside = event->x >= 0 && event->y >= 0 &&
                        event->x < gtk_widget_get_allocated_width(widget) &&
                        event->y < gtk_widget_get_allocated_height(widget);
    if (inside) fire(b->onClick);
    return TRUE;
  }
  static gboolean onCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer self) {
    // Enter sets hover, leave clears it.
    static_cast<GtkButtonImpl*>(self)->hover_ = event->type == GDK_ENTER_NOTIFY;
    gtk_widget_queue_draw(widget);
    return TRUE;
  }
  // Returning TRUE keeps the move with the button instead of passing it up to the window.
  static gboolean onMotion(GtkWidget*, GdkEventMotion*, gpointer) { return TRUE; }

  std::string text_;
  bool hover_ = false;
  bool pressed_ = false;
};

class GtkPictureImpl final : public GtkControl<Picture> {
 public:
  GtkPictureImpl(GtkWindowImpl& owner, const ControlSpec& spec)
      : GtkControl(owner, spec, gtk_drawing_area_new()) {
    gtk_widget_add_events(
        widget_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(widget_, "draw", G_CALLBACK(onDraw), this);
    g_signal_connect(widget_, "button-release-event", G_CALLBACK(onRelease), this);
    g_signal_connect(widget_, "motion-notify-event", G_CALLBACK(onMotion), this);
  }
  ~GtkPictureImpl() override {
    if (image_) g_object_unref(image_);
  }
  // The old image is released first. A file that fails to load leaves image_ null and the picture
  // blank.
  void setImage(const std::string& path) override {
    if (image_) g_object_unref(image_);
    image_ = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    gtk_widget_queue_draw(widget_);
  }

 private:
  static gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer self) {
    auto* p = static_cast<GtkPictureImpl*>(self);
    if (p->image_) {
      // Drawn at its own size from the top-left corner, without scaling.
      gdk_cairo_set_source_pixbuf(cr, p->image_, 0, 0);
      cairo_paint(cr);
    }
    return TRUE;
  }
  static gboolean onRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
    // Any left release fires, with no check of an earlier press or of the position.
    if (event->button == 1) fire(static_cast<GtkPictureImpl*>(self)->onClick);
    return TRUE;
  }
  static gboolean onMotion(GtkWidget*, GdkEventMotion*, gpointer) { return TRUE; }

  GdkPixbuf* image_ = nullptr;
};

class GtkTextBoxImpl final : public GtkControl<TextBox> {
 public:
  GtkTextBoxImpl(GtkWindowImpl& owner, const ControlSpec& spec)
      : GtkControl(owner, spec, gtk_entry_new()) {}
  void setText(const std::string& text) override {
    // The entry holds the text; no copy is kept here.
    gtk_entry_set_text(GTK_ENTRY(widget_), text.c_str());
  }
  std::string text() const override { return gtk_entry_get_text(GTK_ENTRY(widget_)); }
};

class GtkSliderImpl final : public GtkControl<Slider> {
 public:
  // GtkScale needs its maximum above its minimum, so a range like 0..0 is widened to 0..1 for GTK
  // while maximum_ stays 0. Every value this class reports is clamped to the stored range.
  explicit GtkSliderImpl(GtkWindowImpl& owner, const SliderSpec& spec)
      : GtkControl(owner, spec.control,
                   gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, spec.minimum,
                                            std::max(spec.minimum + 1, spec.maximum), 1)),
        minimum_(spec.minimum),
        maximum_(std::max(spec.minimum, spec.maximum)) {
    gtk_scale_set_draw_value(GTK_SCALE(widget_), FALSE);
    gtk_range_set_increments(GTK_RANGE(widget_), spec.smallStep, spec.largeStep);
    // Zero round digits keep the knob on whole numbers while it moves.
    gtk_range_set_round_digits(GTK_RANGE(widget_), 0);
    // The user let go of the knob, or moved it with the keyboard.
    g_signal_connect_after(widget_, "button-release-event", G_CALLBACK(onLetGo), this);
    g_signal_connect_after(widget_, "key-release-event", G_CALLBACK(onKey), this);
  }
  // Clamped first: 150 with range 0..100 stores 100. Setting the value from code fires nothing.
  void setValue(int value) override {
    value_ = std::clamp(value, minimum_, maximum_);
    gtk_range_set_value(GTK_RANGE(widget_), value_);
  }
  int value() const override { return value_; }
  int minimum() const override { return minimum_; }
  int maximum() const override { return maximum_; }

 private:
  // Reads the scale's position, rounds it, clamps it to the stored range, and reports it through
  // onClick.
  void userMoved() {
    value_ = std::clamp(static_cast<int>(std::lround(gtk_range_get_value(GTK_RANGE(widget_)))),
                        minimum_, maximum_);
    fire(onClick);
  }
  static gboolean onLetGo(GtkWidget*, GdkEventButton*, gpointer self) {
    static_cast<GtkSliderImpl*>(self)->userMoved();
    // FALSE lets the event go on to other handlers.
    return FALSE;
  }
  static gboolean onKey(GtkWidget*, GdkEventKey*, gpointer self) {
    static_cast<GtkSliderImpl*>(self)->userMoved();
    return FALSE;
  }

  int minimum_;
  int maximum_;
  int value_ = 0;
};

class GtkProgressBarImpl final : public GtkControl<ProgressBar> {
 public:
  GtkProgressBarImpl(GtkWindowImpl& owner, const ControlSpec& spec)
      : GtkControl(owner, spec, gtk_progress_bar_new()) {}
  // A negative maximum becomes 0, and the current value is clamped into the new range.
  void setMaximum(int maximum) override {
    maximum_ = std::max(0, maximum);
    value_ = std::clamp(value_, 0, maximum_);
    show();
  }
  int maximum() const override { return maximum_; }
  void setValue(int value) override {
    value_ = std::clamp(value, 0, maximum_);
    show();
  }
  int value() const override { return value_; }

 private:
  // The fraction is value over maximum: 30 of 120 gives 0.25. A maximum of 0 shows an empty bar.
  void show() {
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(widget_),
                                  maximum_ > 0 ? static_cast<double>(value_) / maximum_ : 0.0);
  }
  int maximum_ = 100;
  int value_ = 0;
};

// ---- Menus ------------------------------------------------------------------------------------

// One pop-up at a time: what the user chose, and the loop that waits for the menu to close.
struct MenuRun {
  GMainLoop* loop = nullptr;
  const MenuItem* chosen = nullptr;
};

// Passed to a leaf item's activate signal: where to record the choice, and which item it is.
struct MenuItemLink {
  MenuRun* run;
  const MenuItem* item;
};

class GtkMenuImpl final : public Menu {
 public:
  GtkMenuImpl(const GtkSkin& skin, const MenuItem& root) : skin_(skin), root_(root) {}

  // Blocks in a nested main loop until the menu closes. The chosen item's onClick fires only after
  // the menu is destroyed.
  void popup(Window& from) override {
    auto* window = dynamic_cast<GtkWindowImpl*>(&from);
    // A window that has never been on the screen has no place to pop a menu up from.
    if (!window || !window->everShown()) return;
    const MenuItem tree = root_;  // the menu may be destroyed while it is open
    MenuRun run;
    // The links point into tree and at run. Both stay alive until the menu is destroyed, a few
    // lines before returning.
    std::vector<std::unique_ptr<MenuItemLink>> links;
    GtkWidget* menu = build(tree.children, run, links, skin_);
    // Sinks the floating reference so the menu stays alive until the final unref, even after
    // gtk_widget_destroy.
    g_object_ref_sink(menu);
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointerDevice(), nullptr, &x, &y);
    // A 1×1 rectangle at the pointer in root-window coordinates, so the menu's top-left corner
    // sits at the mouse.
    const GdkRectangle at{x, y, 1, 1};
    run.loop = g_main_loop_new(nullptr, FALSE);
    g_signal_connect(menu, "deactivate", G_CALLBACK(onDeactivate), &run);
    gtk_menu_popup_at_rect(GTK_MENU(menu), gdk_get_default_root_window(), &at,
                           GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
    // A menu that could not be shown sends no deactivate, so waiting for it would never end.
    if (gtk_widget_get_visible(menu)) g_main_loop_run(run.loop);
    g_main_loop_unref(run.loop);
    gtk_widget_destroy(menu);
    g_object_unref(menu);
    if (run.chosen) fire(run.chosen->onClick);
  }

 private:
  // Builds one level and recurses for submenus, each styled too. Items with children open a
  // submenu and never activate. Separators get no handler. Only leaves get a link.
  static GtkWidget* build(const std::vector<MenuItem>& items, MenuRun& run,
                          std::vector<std::unique_ptr<MenuItemLink>>& links, const GtkSkin& skin) {
    GtkWidget* menu = gtk_menu_new();
    skin.styleMenu(menu);
    for (const MenuItem& item : items) {
      GtkWidget* entry = item.isSeparator() ? gtk_separator_menu_item_new()
                                            : gtk_menu_item_new_with_label(item.caption.c_str());
      gtk_widget_set_name(entry, item.name.c_str());
      if (!item.children.empty()) {
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), build(item.children, run, links, skin));
      } else if (!item.isSeparator()) {
        links.push_back(std::make_unique<MenuItemLink>(MenuItemLink{&run, &item}));
        g_signal_connect(entry, "activate", G_CALLBACK(onActivate), links.back().get());
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
      gtk_widget_show(entry);
    }
    return menu;
  }
  // Only records the choice; onClick fires once popup has finished.
  static void onActivate(GtkMenuItem*, gpointer link) {
    auto* l = static_cast<MenuItemLink*>(link);
    l->run->chosen = l->item;
  }
  // The menu closes before the chosen item is activated: the loop ends once both have happened.
  static void onDeactivate(GtkMenuShell*, gpointer run) {
    // Quitting from an idle callback lets an activate that is still pending be handled first.
    g_idle_add(
        [](gpointer r) -> gboolean {
          g_main_loop_quit(static_cast<MenuRun*>(r)->loop);
          return G_SOURCE_REMOVE;
        },
        run);
  }

  const GtkSkin& skin_;
  MenuItem root_;
};

// ---- Tray icon --------------------------------------------------------------------------------

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
// The XEmbed notification-area icon: it reports left and right clicks as they are, which the
// client's icon needs (the app-indicator protocol offers only a menu of its own).
class GtkTrayIcon final : public TrayIcon {
 public:
  // The image is scaled to 16×16. A file that fails to load leaves the icon without an image, but
  // it is still shown.
  explicit GtkTrayIcon(const std::string& iconPath) : icon_(gtk_status_icon_new()) {
    if (GdkPixbuf* image = gdk_pixbuf_new_from_file_at_size(iconPath.c_str(), 16, 16, nullptr)) {
      gtk_status_icon_set_from_pixbuf(icon_, image);
      g_object_unref(image);
    }
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(onRelease), this);
    gtk_status_icon_set_visible(icon_, TRUE);
  }
  ~GtkTrayIcon() override { remove(); }
  void setTip(const std::string& text) override {
    if (icon_) gtk_status_icon_set_tooltip_text(icon_, text.c_str());
  }
  // A second call does nothing; the destructor calls it too. Handlers are disconnected before the
  // unref so a late event cannot reach this object.
  void remove() override {
    if (!icon_) return;
    g_signal_handlers_disconnect_by_data(icon_, this);
    gtk_status_icon_set_visible(icon_, FALSE);
    g_object_unref(icon_);
    icon_ = nullptr;
  }

 private:
  static gboolean onRelease(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto* tray = static_cast<GtkTrayIcon*>(self);
    // Left fires onLeftClick, right fires onRightClick, and any other button fires nothing.
    if (event->button == 1) fire(tray->onLeftClick);
    if (event->button == 3) fire(tray->onRightClick);
    return TRUE;
  }
  GtkStatusIcon* icon_;
};
G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

// ---- Windows ----------------------------------------------------------------------------------

GtkWindowImpl::GtkWindowImpl(GtkDesktopImpl& desktop, const WindowSpec& spec)
    : desktop_(desktop),
      name_(spec.name),
      caption_(spec.caption),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      layout_(gtk_layout_new(nullptr, nullptr)) {
  GtkWindow* w = GTK_WINDOW(window_);
  gtk_window_set_title(w, caption_.c_str());
  // Border::None gives an undecorated window, and only Border::SizableTool lets the user resize
  // it.
  gtk_window_set_decorated(w, spec.border != Border::None);
  gtk_window_set_resizable(w, spec.border == Border::SizableTool);
  gtk_window_set_skip_taskbar_hint(w, !spec.showInTaskbar);
  gtk_window_set_skip_pager_hint(w, !spec.showInTaskbar);
  if (!spec.iconPath.empty()) gtk_window_set_icon_from_file(w, spec.iconPath.c_str(), nullptr);
  // The layout takes presses and releases so they reach the controls placed on it; moves are
  // followed on the window as well.
  gtk_widget_add_events(layout_,
                        GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  gtk_widget_add_events(window_, GDK_POINTER_MOTION_MASK);
  gtk_container_add(GTK_CONTAINER(window_), layout_);
  gtk_widget_show(layout_);
  g_signal_connect(layout_, "draw", G_CALLBACK(onDraw), this);
  g_signal_connect(window_, "motion-notify-event", G_CALLBACK(onMotion), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(onWindowState), this);

  Rect bounds = spec.bounds;
  // The window is centred in the work area: width 800 in a work area at 0 with width 1920 gives a
  // left of 560.
  if (spec.startPosition == StartPosition::CenterScreen) {
    const Rect work = desktop.screen().workArea;
    bounds.left = work.left + (work.width - bounds.width) / 2;
    bounds.top = work.top + (work.height - bounds.height) / 2;
  }
  setBounds(bounds);
  // Realized at once so a GdkWindow exists before the first show; setState reads its state and
  // beginCaptionDrag checks for it.
  gtk_widget_realize(window_);
}

// Handlers go first so destroying the widgets cannot call back into a half-destroyed object. Menus
// and controls go before the window that holds their widgets, and the skin record goes so its key
// no longer points here.
GtkWindowImpl::~GtkWindowImpl() {
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(layout_, this);
  menus_.clear();
  controls_.clear();
  desktop_.skinKit().forget(*this);
  gtk_widget_destroy(window_);
}

// everShown_ is what popup checks. The region is applied again after each show.
void GtkWindowImpl::show() {
  everShown_ = true;
  gtk_widget_show(window_);
  applyRegion();
}

void GtkWindowImpl::hide() {
  gtk_widget_hide(window_);
}

bool GtkWindowImpl::visible() const {
  return gtk_widget_get_visible(window_);
}

void GtkWindowImpl::setCaption(const std::string& caption) {
  caption_ = caption;
  gtk_window_set_title(GTK_WINDOW(window_), caption_.c_str());
}

// onResize fires only when the size in pixels changes, so bounds that differ but round to the same
// pixel size do not fire it. placing_ and placedAt_ tell onConfigure how long to ignore reports of
// older places.
void GtkWindowImpl::setBounds(const Rect& bounds) {
  const Scale& s = desktop_.scale();
  const bool resized =
      s.pxX(bounds.width) != s.pxX(bounds_.width) || s.pxY(bounds.height) != s.pxY(bounds_.height);
  bounds_ = bounds;
  // The size is at least 1 px each way, even for an empty rectangle.
  const int width = std::max(1, s.pxX(bounds.width));
  const int height = std::max(1, s.pxY(bounds.height));
  gtk_widget_set_size_request(layout_, width, height);
  gtk_layout_set_size(GTK_LAYOUT(layout_), width, height);
  gtk_window_resize(GTK_WINDOW(window_), width, height);
  gtk_window_move(GTK_WINDOW(window_), s.pxX(bounds.left), s.pxY(bounds.top));
  placing_ = true;
  placedAt_ = g_get_monotonic_time();
  if (resized) fire(onResize);
}

void GtkWindowImpl::setState(WindowState state) {
  GtkWindow* w = GTK_WINDOW(window_);
  GdkWindow* shown = gtk_widget_get_window(window_);
  // With no GdkWindow yet, the state is empty and only state_ decides what Normal undoes.
  const GdkWindowState now = shown ? gdk_window_get_state(shown) : GdkWindowState{};
  const WindowState was = state_;
  state_ = state;
  switch (state) {
    // Only a change of state: deiconifying a window that is not minimised would raise it over
    // the windows in front of it (the docked task window over an open alert).
    case WindowState::Normal:
      if (was == WindowState::Minimized || (now & GDK_WINDOW_STATE_ICONIFIED))
        gtk_window_deiconify(w);
      if (was == WindowState::Maximized || (now & GDK_WINDOW_STATE_MAXIMIZED))
        gtk_window_unmaximize(w);
      break;
    case WindowState::Minimized:
      // Minimize and maximize are asked for as they are. onWindowState sets state_ again when the
      // window system reports the change.
      gtk_window_iconify(w);
      break;
    case WindowState::Maximized:
      gtk_window_maximize(w);
      break;
  }
}

void GtkWindowImpl::setTopMost(bool topMost) {
  topMost_ = topMost;
  gtk_window_set_keep_above(GTK_WINDOW(window_), topMost);
}

// nullopt removes the shape, so the whole window shows again.
void GtkWindowImpl::setRegion(const std::optional<Rect>& region) {
  region_ = region;
  applyRegion();
}

void GtkWindowImpl::applyRegion() {
  if (!region_) {
    gtk_widget_shape_combine_region(window_, nullptr);
    return;
  }
  const Scale& s = desktop_.scale();
  // Negative sizes are clamped to 0, which gives an empty shape.
  const cairo_rectangle_int_t r{s.pxX(region_->left), s.pxY(region_->top),
                                std::max(0, s.pxX(region_->width)),
                                std::max(0, s.pxY(region_->height))};
  cairo_region_t* shape = cairo_region_create_rectangle(&r);
  gtk_widget_shape_combine_region(window_, shape);
  cairo_region_destroy(shape);
}

// The fallback drawing never paints the key colour, so the key has nothing to cut out until the
// skin kit's images are drawn; the request is accepted and forgotten.
void GtkWindowImpl::setTransparentColor(const Color&) {}

// Whole-window opacity; it shows where a compositing manager runs.
void GtkWindowImpl::setOpacity(int alpha) {
  gtk_widget_set_opacity(window_, std::clamp(alpha, 0, 255) / 255.0);
}

void GtkWindowImpl::focus() {
  gtk_window_present(GTK_WINDOW(window_));
}

// Does nothing unless the window is realized and the event being handled has the left button held.
void GtkWindowImpl::beginCaptionDrag() {
  if (!gtk_widget_get_window(window_)) return;
  // The mouse event being handled says whether the left button is down, and where.
  GdkEvent* event = gtk_get_current_event();
  if (!event) return;
  GdkModifierType buttons{};
  double x = 0;
  double y = 0;
  const bool known =
      gdk_event_get_state(event, &buttons) && gdk_event_get_root_coords(event, &x, &y);
  gdk_event_free(event);
  if (!known || !(buttons & GDK_BUTTON1_MASK)) return;  // a drag needs the left button held down
  placing_ = false;  // from now on the window goes where the user takes it
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, static_cast<int>(x), static_cast<int>(y),
                             gtk_get_current_event_time());
}

void GtkWindowImpl::dropSystemFrame() {
  gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
}

// Builds the control with this window as its owner and keeps it in controls_. The returned
// reference stays valid until the window is destroyed.
template <class C, class... A>
C& GtkWindowImpl::adopt(A&&... args) {
  auto control = std::make_unique<C>(*this, std::forward<A>(args)...);
  C& ref = *control;
  controls_.push_back(std::move(control));
  return ref;
}

Button& GtkWindowImpl::addButton(const ControlSpec& spec) {
  return adopt<GtkButtonImpl>(spec);
}
Picture& GtkWindowImpl::addPicture(const ControlSpec& spec) {
  return adopt<GtkPictureImpl>(spec);
}
TextBox& GtkWindowImpl::addTextBox(const ControlSpec& spec) {
  return adopt<GtkTextBoxImpl>(spec);
}
Slider& GtkWindowImpl::addSlider(const SliderSpec& spec) {
  return adopt<GtkSliderImpl>(spec);
}
ProgressBar& GtkWindowImpl::addProgressBar(const ControlSpec& spec) {
  return adopt<GtkProgressBarImpl>(spec);
}

// The browser is owned like every other control and destroyed with the window.
Browser& GtkWindowImpl::addBrowser(const ControlSpec& spec) {
  auto browser = makeBrowser(*this, spec);
  Browser& ref = *browser;
  controls_.push_back(std::move(browser));
  return ref;
}

// The menu keeps its own copy of root and lives until the window is destroyed.
Menu& GtkWindowImpl::addMenu(const MenuItem& root) {
  menus_.push_back(std::make_unique<GtkMenuImpl>(desktop_.skinKit(), root));
  return *menus_.back();
}

// x and y are layout pixels. Each visible control's bounds are converted with the scale, and the
// right and bottom edges are excluded.
bool GtkWindowImpl::overControl(int x, int y) const {
  const Scale& s = desktop_.scale();
  return std::any_of(controls_.begin(), controls_.end(), [&](const auto& control) {
    const Rect b = control->bounds();
    return control->visible() && x >= s.pxX(b.left) && y >= s.pxY(b.top) && x < s.pxX(b.right()) &&
           y < s.pxY(b.bottom());
  });
}

// Paints the window's background before its children.
gboolean GtkWindowImpl::onDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  w->desktop_.skinKit().paintWindow(cr, *w, gtk_widget_get_allocated_width(widget),
                                    gtk_widget_get_allocated_height(widget));
  return FALSE;  // the controls draw themselves on top
}

gboolean GtkWindowImpl::onMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  // Moves over controls that do not take the mouse come here too: the place is the layout's.
  int originX = 0;
  int originY = 0;
  // Root coordinates minus the origin of the layout's bin window give layout-relative pixels,
  // whichever widget the event came from.
  gdk_window_get_origin(gtk_layout_get_bin_window(GTK_LAYOUT(w->layout_)), &originX, &originY);
  const int x = static_cast<int>(event->x_root) - originX;
  const int y = static_cast<int>(event->y_root) - originY;
  // Moves over a visible control go on to GTK. Only moves over the bare window are reported,
  // converted back with twX and twY.
  if (w->overControl(x, y)) return FALSE;
  const Scale& s = w->desktop_.scale();
  fire(w->onMouseMove, Point{s.twX(x), s.twY(y)});
  return TRUE;
}

gboolean GtkWindowImpl::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
  fire(static_cast<GtkWindowImpl*>(self)->onCloseRequest);
  return TRUE;  // the form decides; the window is never destroyed here
}

// Keeps bounds_ in step with where the window system actually puts the window, and fires onResize
// on size changes it did not ask for.
gboolean GtkWindowImpl::onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  const Scale& s = w->desktop_.scale();
  int x = 0;
  int y = 0;
  gtk_window_get_position(GTK_WINDOW(w->window_), &x, &y);
  const Rect& b = w->bounds_;
  const bool samePlace = x == s.pxX(b.left) && y == s.pxY(b.top);
  const bool sameSize = event->width == s.pxX(b.width) && event->height == s.pxY(b.height);
  if (w->placing_) {
    // Reports of earlier places can still be on their way; a window system that keeps the window
    // elsewhere has its way after a while.
    const bool stale = g_get_monotonic_time() - w->placedAt_ < 500 * 1000;
    // While placing, a report that matches the requested place ends placing and needs no change. A
    // mismatch within 500 ms of setBounds is ignored. A later mismatch ends placing and is adopted
    // below.
    if (samePlace && sameSize) w->placing_ = false;
    if (stale || !w->placing_) return FALSE;
    w->placing_ = false;
  }
  // The place and the size are updated separately, so a plain move never fires onResize.
  if (!samePlace) {
    w->bounds_.left = s.twX(x);
    w->bounds_.top = s.twY(y);
  }
  if (!sameSize) {
    w->bounds_.width = s.twX(event->width);
    w->bounds_.height = s.twY(event->height);
    fire(w->onResize);
  }
  return FALSE;
}

gboolean GtkWindowImpl::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  const auto state = event->new_window_state;
  // Iconified wins over maximized when both bits are set.
  if (state & GDK_WINDOW_STATE_ICONIFIED)
    w->state_ = WindowState::Minimized;
  else if (state & GDK_WINDOW_STATE_MAXIMIZED)
    w->state_ = WindowState::Maximized;
  else
    w->state_ = WindowState::Normal;
  return FALSE;
}

// ---- Desktop ----------------------------------------------------------------------------------

namespace {

// Twips per pixel is 1440 over dpi, rounded and at least 1: 96 dpi gives 15, 120 gives 12. A
// resolution that is not positive gives 15.
int twipsPerPixelOfScreen() {
  const double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
  return dpi > 0 ? std::max(1, static_cast<int>(std::lround(1440.0 / dpi))) : 15;
}

GtkMessageType messageType(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return GTK_MESSAGE_INFO;
    case MessageIcon::Warning:
      return GTK_MESSAGE_WARNING;
    case MessageIcon::Error:
      return GTK_MESSAGE_ERROR;
    // MessageIcon::None falls through to GTK_MESSAGE_OTHER, which shows no icon.
    case MessageIcon::None:
      break;
  }
  return GTK_MESSAGE_OTHER;
}

}  // namespace

GtkDesktopImpl::GtkDesktopImpl(const GtkOptions& options)
    : options_(options), shell_(makeShell()), processes_(makeProcesses()) {
  // A positive twipsPerPixel option overrides the screen's resolution, and both axes use the same
  // value.
  const int tpp = options.twipsPerPixel > 0 ? options.twipsPerPixel : twipsPerPixelOfScreen();
  scale_ = {tpp, tpp};
}

GtkDesktopImpl::~GtkDesktopImpl() = default;

// Uses the primary monitor, or else the first one. With no monitor, sizes stay zero. Everything is
// converted to twips.
Screen GtkDesktopImpl::screen() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle whole{0, 0, 0, 0};
  GdkRectangle work{0, 0, 0, 0};
  if (monitor) {
    gdk_monitor_get_geometry(monitor, &whole);
    // The window manager's work area; the whole monitor when no window manager says otherwise.
    gdk_monitor_get_workarea(monitor, &work);
  }
  const Scale& s = scale_;
  return Screen{Size{s.twX(whole.width), s.twY(whole.height)},
                Rect{s.twX(work.x), s.twY(work.y), s.twX(work.width), s.twY(work.height)}, s.tppX,
                s.tppY};
}

std::unique_ptr<Window> GtkDesktopImpl::createWindow(const WindowSpec& spec) {
  return std::make_unique<GtkWindowImpl>(*this, spec);
}

std::unique_ptr<TrayIcon> GtkDesktopImpl::addTrayIcon(Window&, const std::string& iconPath) {
  // The window argument is not used; the icon stands on its own.
  return std::make_unique<GtkTrayIcon>(iconPath);
}

std::unique_ptr<Transfer> GtkDesktopImpl::createTransfer() {
  return makeTransfer(loop_);
}

void GtkDesktopImpl::messageBox(const std::string& text, const std::string& title,
                                MessageIcon icon) {
  // No parent window. gtk_dialog_run blocks in its own loop until OK or a close, and the dialog is
  // kept above other windows.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, messageType(icon),
                                             GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

void GtkDesktopImpl::viewDestroyed(WebKitWebView* view) {
  // std::erase removes every entry equal to view.
  std::erase(views_, view);
}

std::unique_ptr<Desktop> makeGtkDesktop(const GtkOptions& options) {
  // GTK must be initialised before anything here is built. Null comes back when it cannot be, for
  // example with no display to reach.
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  return std::make_unique<GtkDesktopImpl>(options);
}

}  // namespace platform::gtk
