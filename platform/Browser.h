// The embedded web browser: navigation, history, place in its window, guarded document access and
// the events the forms rely on.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Window.h"

namespace platform {

// One write into the current page. Writes go in groups (see Browser::writeDocument).
struct DocumentWrite {
  enum class Kind {
    BodyAttribute,  // the body's attribute `target` (e.g. "scroll") := value
    BodyStyle,      // the body's style property `target` (e.g. "border") := value
    InnerHtml,      // the element with id `target` gets value as its innerHTML
  };
  Kind kind = Kind::InnerHtml;
  std::string target{};
  std::string value{};

  static DocumentWrite bodyAttribute(std::string name, std::string value) {
    return {Kind::BodyAttribute, std::move(name), std::move(value)};
  }
  static DocumentWrite bodyStyle(std::string property, std::string value) {
    return {Kind::BodyStyle, std::move(property), std::move(value)};
  }
  static DocumentWrite innerHtml(std::string elementId, std::string html) {
    return {Kind::InnerHtml, std::move(elementId), std::move(html)};
  }
};

// Arguments of the before-navigate event. Setting `cancel` stops the navigation and leaves the
// page as it was. Setting `rewrittenUrl` asks the browser to load that address instead; a backend
// that cannot honour the rewrite loads the original address.
struct BeforeNavigate {
  std::string url{};
  bool cancel = false;
  std::optional<std::string> rewrittenUrl{};
};

// Browser commands whose availability CommandStateChange reports.
enum BrowserCommand : int { kCommandForward = 1, kCommandBack = 2 };

// Document access is synchronous for the caller. It fails while there is no document (nothing
// loaded yet, a page still loading, a page the backend cannot reach into) and when an element is
// missing. A backend whose engine answers asynchronously runs the event loop while it waits, so
// other callbacks (timers included) may run inside these calls.
class Browser : public Control {
 public:
  // Starts loading a web address or a local file path and returns at once; the outcome comes as
  // events. The before-navigate event fires for this navigation too.
  virtual void navigate(const std::string& url) = 0;
  virtual void goBack() = 0;     // no effect without history in that direction
  virtual void goForward() = 0;  // likewise
  virtual std::string locationUrl() = 0;

  // Applies the writes in order and stops at the first that fails. Returns how many were applied:
  // group.size() means all of them.
  virtual std::size_t writeDocument(std::span<const DocumentWrite> group) = 0;
  // The `value` of the element with that id; none when the document or the element is missing.
  virtual std::optional<std::string> elementValue(std::string_view id) = 0;
  // The `checked` state of the element with that id; none when the document or element is missing.
  virtual std::optional<bool> elementChecked(std::string_view id) = 0;

  // Before every navigation of the page or a frame, also for links of schemes nobody registered.
  std::function<void(BeforeNavigate&)> onBeforeNavigate;
  // The new page (or frame) is in place.
  std::function<void(const std::string& url)> onNavigateComplete;
  // A navigation failed; status is an HTTP status or a negative engine error code.
  std::function<void(const std::string& url, int status)> onNavigateError;
  // Whether going forward (kCommandForward) or back (kCommandBack) is possible now.
  std::function<void(int command, bool enabled)> onCommandStateChange;
  std::function<void()> onDownloadBegin;
  std::function<void(long progress, long progressMax)> onProgressChange;
};

}  // namespace platform
