// The browser control on a WebKitGTK view: navigation policy for the before-navigate event,
// load events for the others, and document access through scripts whose answers the caller waits
// for by running the main loop.
#include <webkit2/webkit2.h>

#include <optional>

#include "platform/gtk/GtkInternal.h"
#include "platform/gtk/Script.h"

namespace platform::gtk {
namespace {

// What a script evaluated to: nothing when it could not run.
struct ScriptAnswer {
  bool ran = false;
  std::optional<std::string> text;
  std::optional<bool> flag;
  std::optional<int> number;
};

struct PendingScript {
  bool done = false;
  ScriptAnswer answer;
};

ScriptAnswer readValue(JSCValue* value) {
  ScriptAnswer answer;
  answer.ran = true;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    answer.text = text;
    g_free(text);
  } else if (jsc_value_is_boolean(value)) {
    answer.flag = jsc_value_to_boolean(value);
  } else if (jsc_value_is_number(value)) {
    answer.number = jsc_value_to_int32(value);
  }
  return answer;
}

void onScriptDone(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<PendingScript>> holder(
      static_cast<std::shared_ptr<PendingScript>*>(data));
  PendingScript& pending = **holder;
  GError* error = nullptr;
  if (JSCValue* value =
          webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
    pending.answer = readValue(value);
    g_object_unref(value);
  } else {
    g_clear_error(&error);
  }
  pending.done = true;
}

gboolean expire(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

// Runs the main loop until `done` holds or the time is up.
template <class Done>
void runLoopUntil(const Done& done, Milliseconds limit) {
  bool expired = false;
  const guint timer = g_timeout_add(static_cast<guint>(limit.count()), expire, &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timer);
}

// A web address as it is, a local file path as a file address.
std::string toUri(const std::string& url) {
  if (url.find("://") != std::string::npos || url.rfind("about:", 0) == 0) return url;
  char* absolute = g_canonicalize_filename(url.c_str(), nullptr);
  char* uri = g_filename_to_uri(absolute, nullptr, nullptr);
  std::string result = uri ? uri : url;
  g_free(uri);
  g_free(absolute);
  return result;
}

bool isCancellation(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR,
                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

GtkWidget* newView(GtkDesktopImpl& desktop) {
  // Views made related to the first share its web process.
  WebKitWebView* related = desktop.relatedView();
  return related ? webkit_web_view_new_with_related_view(related) : webkit_web_view_new();
}

class GtkBrowserImpl final : public GtkControl<Browser> {
 public:
  GtkBrowserImpl(GtkWindowImpl& owner, const ControlSpec& spec)
      : GtkControl(owner, spec, newView(owner.desktop())),
        view_(WEBKIT_WEB_VIEW(widget_)),
        cancellable_(g_cancellable_new()) {
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    // The local start page and its fragments live beside the program.
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    // Two small views of simple pages: no GPU buffers and no page cache, which keeps the engine's
    // memory small.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_web_context_set_cache_model(webkit_web_view_get_context(view_),
                                       WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view_, "notify::estimated-load-progress", G_CALLBACK(onProgress), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onProcessGone), this);
    g_signal_connect(webkit_web_view_get_back_forward_list(view_), "changed",
                     G_CALLBACK(onHistoryChanged), this);
    owner.desktop().viewCreated(view_);
  }

  ~GtkBrowserImpl() override {
    *alive_ = false;
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view_), this);
    g_signal_handlers_disconnect_by_data(view_, this);
    owner_.desktop().viewDestroyed(view_);
  }

  void navigate(const std::string& url) override {
    if (url.empty()) return;
    requested_ = true;
    ++navigateCalls_;
    webkit_web_view_load_uri(view_, toUri(url).c_str());
  }
  void goBack() override {
    if (webkit_web_view_can_go_back(view_)) webkit_web_view_go_back(view_);
  }
  void goForward() override {
    if (webkit_web_view_can_go_forward(view_)) webkit_web_view_go_forward(view_);
  }
  std::string locationUrl() override {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
  }

  std::size_t writeDocument(std::span<const DocumentWrite> group) override {
    if (group.empty()) return 0;
    const ScriptAnswer answer = evaluate(writeScript(group));
    return answer.number ? std::clamp<std::size_t>(*answer.number, 0, group.size()) : 0;
  }
  std::optional<std::string> elementValue(std::string_view id) override {
    return evaluate(valueScript(id)).text;
  }
  std::optional<bool> elementChecked(std::string_view id) override {
    return evaluate(checkedScript(id)).flag;
  }

 private:
  // Document access goes to the page in place. While a page is loading (and no navigation is
  // being decided) it waits for the page first, so that a write right after navigate() lands
  // in the new page rather than failing.
  ScriptAnswer evaluate(const std::string& script) {
    auto alive = alive_;
    const Milliseconds limit = owner_.desktop().options().documentWait;
    if (busy() && deciding_ == 0) runLoopUntil([&] { return !*alive || !busy(); }, limit);
    if (!*alive) return {};
    // A request that never started a load (a jump within the same page) is not waited for again.
    if (deciding_ == 0) requested_ = false;
    if (!hasDocument_) return {};
    auto pending = std::make_shared<PendingScript>();
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, cancellable_, onScriptDone,
                                        new std::shared_ptr<PendingScript>(pending));
    runLoopUntil([&] { return pending->done; }, limit);
    return pending->answer;
  }

  // A page is on its way: asked for, or loading.
  bool busy() const { return requested_ || loading_; }

  // The task window's address rewrite reloads the whole view, which would put a frame's page in
  // the place of the page: pages with frames load the original address instead.
  bool mayRewrite() {
    if (!hasDocument_) return true;
    const ScriptAnswer frames = evaluate(frameCountScript());
    return !frames.number || *frames.number == 0;
  }

  gboolean decideNavigation(WebKitPolicyDecision* decision, bool newWindow) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // A server's redirect belongs to the navigation that it redirects.
    if (webkit_navigation_action_is_redirect(action)) return FALSE;
    const char* requested =
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string url = requested ? requested : "";
    if (std::exchange(reloading_, std::string()) == url && !url.empty()) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }

    BeforeNavigate event;
    event.url = url;
    auto alive = alive_;
    const unsigned navigateCallsBefore = navigateCalls_;
    g_object_ref(decision);
    ++deciding_;
    fire(onBeforeNavigate, event);
    std::string target = url;
    if (*alive && !event.cancel && event.rewrittenUrl && *event.rewrittenUrl != url && mayRewrite())
      target = *event.rewrittenUrl;
    if (*alive) --deciding_;

    if (!*alive || event.cancel) {
      // The cancelled navigation no longer comes, unless the handler asked for another one.
      if (*alive && navigateCalls_ == navigateCallsBefore) requested_ = false;
      webkit_policy_decision_ignore(decision);
    } else if (target != url || newWindow) {
      // The engine cannot change the address of a navigation under way: it is dropped and the
      // view loads the address it should have (a page's new window opens in the same view).
      webkit_policy_decision_ignore(decision);
      reloading_ = target;
      requested_ = true;
      owner_.desktop().loop().post([alive, this, target] {
        if (*alive) webkit_web_view_load_uri(view_, target.c_str());
      });
    } else {
      webkit_policy_decision_use(decision);
    }
    g_object_unref(decision);
    return TRUE;
  }

  void noteResponse(WebKitResponsePolicyDecision* decision) {
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return;
    const guint status =
        webkit_uri_response_get_status_code(webkit_response_policy_decision_get_response(decision));
    httpStatus_ = status >= 400 ? static_cast<int>(status) : 0;
  }

  void reportHistory() {
    auto alive = alive_;
    const bool back = webkit_web_view_can_go_back(view_);
    const bool forward = webkit_web_view_can_go_forward(view_);
    fire(onCommandStateChange, static_cast<int>(kCommandBack), back);
    if (*alive) fire(onCommandStateChange, static_cast<int>(kCommandForward), forward);
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self) {
    auto* b = static_cast<GtkBrowserImpl*>(self);
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        return b->decideNavigation(decision, false);
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        return b->decideNavigation(decision, true);
      case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        b->noteResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
        return FALSE;
    }
    return FALSE;
  }

  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* b = static_cast<GtkBrowserImpl*>(self);
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        b->requested_ = false;
        b->loading_ = true;
        b->failed_ = false;
        b->httpStatus_ = 0;
        fire(b->onDownloadBegin);
        break;
      case WEBKIT_LOAD_REDIRECTED:
        break;
      case WEBKIT_LOAD_COMMITTED:
        b->hasDocument_ = true;
        b->reportHistory();
        break;
      case WEBKIT_LOAD_FINISHED:
        b->loading_ = false;
        if (b->failed_) break;
        // An HTTP error status ends the navigation as an error, as the client expects of a
        // missing or failing page.
        if (b->httpStatus_ != 0)
          fire(b->onNavigateError, b->locationUrl(), b->httpStatus_);
        else
          fire(b->onNavigateComplete, b->locationUrl());
        break;
    }
  }

  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                               gpointer self) {
    auto* b = static_cast<GtkBrowserImpl*>(self);
    b->failed_ = true;
    b->requested_ = false;
    if (!isCancellation(error)) fire(b->onNavigateError, std::string(uri ? uri : ""), -error->code);
    return TRUE;  // no engine error page: the page stays as it was
  }

  static void onProgress(WebKitWebView* view, GParamSpec*, gpointer self) {
    constexpr long kMax = 10000;
    const double progress = webkit_web_view_get_estimated_load_progress(view);
    fire(static_cast<GtkBrowserImpl*>(self)->onProgressChange, static_cast<long>(progress * kMax),
         kMax);
  }

  static void onHistoryChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer,
                               gpointer self) {
    static_cast<GtkBrowserImpl*>(self)->reportHistory();
  }

  static void onProcessGone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    auto* b = static_cast<GtkBrowserImpl*>(self);
    b->hasDocument_ = false;
    b->requested_ = false;
    b->loading_ = false;
  }

  WebKitWebView* view_;
  GCancellable* cancellable_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool hasDocument_ = false;  // a page has been put in place
  bool requested_ = false;    // navigate() was called and the load has not started yet
  unsigned navigateCalls_ = 0;
  bool loading_ = false;
  bool failed_ = false;
  int httpStatus_ = 0;     // the error status of the page being loaded
  int deciding_ = 0;       // before-navigate handlers running now
  std::string reloading_;  // the address this view is about to load after dropping a navigation
};

}  // namespace

std::unique_ptr<Browser> makeBrowser(GtkWindowImpl& window, const ControlSpec& spec) {
  return std::make_unique<GtkBrowserImpl>(window, spec);
}

}  // namespace platform::gtk
