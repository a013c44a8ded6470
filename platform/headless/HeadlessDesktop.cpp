/*
 * Implements the screenless desktop over one virtual event loop and one trace. Windows and tray
 * icons are built on a shared Context that carries the options, loop, trace, skin recorder and the
 * lists the desktop hands back. Transfers post their progress onto the same loop and fetch through
 * whatever HTTP service is installed. Shell calls are recorded and traced, and go to the host only
 * when realShell is set. attachServices installs wrapped services process-wide, and the destructor
 * drains posted work before putting the given services back.
 */
#include "platform/headless/HeadlessDesktop.h"

#include <algorithm>

#include "platform/headless/HostShell.h"
#include "platform/headless/RecordingServices.h"
#include "platform/headless/SkinRecorder.h"
#include "platform/headless/Trace.h"
#include "platform/headless/VirtualLoop.h"
#include "platform/headless/Widgets.h"

namespace platform::headless {

namespace {

// Any value not listed here is traced as "none".
const char* iconName(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return "information";
    case MessageIcon::Warning:
      return "warning";
    case MessageIcon::Error:
      return "error";
    default:
      return "none";
  }
}

// A transfer on the HTTP service: the states come as posted events on the virtual clock, the GET
// itself is the real (traced) request. The service hands over whole bodies, so the body is held
// in memory and its length is the Content-Length.
class HeadlessTransfer final : public Transfer {
 public:
  explicit HeadlessTransfer(VirtualLoop& loop) : loop_(loop) {}

  // An empty URL fails at once and posts nothing. Otherwise no state is reported before execute
  // returns. The lambda holds only a weak reference to token_, so if the transfer is destroyed
  // before the loop runs it, the captured this is never touched.
  bool execute(const std::string& url) override {
    if (url.empty()) return false;
    std::weak_ptr<int> alive = token_;
    loop_.post([this, alive, url] {
      if (!alive.expired()) run(url, alive);
    });
    return true;
  }

  // Hands out the held body from read_ onward, at most maxBytes per call; once the body is used
  // up, each call returns an empty chunk. Example: a 10-byte body read with maxBytes 4 gives 4, 4,
  // 2, then 0 bytes.
  Bytes getChunk(std::size_t maxBytes) override {
    const std::size_t size = std::min(maxBytes, body_.size() - read_);
    Bytes chunk(body_.begin() + static_cast<std::ptrdiff_t>(read_),
                body_.begin() + static_cast<std::ptrdiff_t>(read_ + size));
    read_ += size;
    return chunk;
  }

  // Names match case-insensitively. Only the length is known, and only after completion; any other
  // header, and the length before completion, is an empty string.
  std::string header(std::string_view name) override {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "content-length" && completed_) return std::to_string(body_.size());
    return {};
  }

  int responseCode() const override { return responseCode_; }
  std::string responseInfo() const override { return responseInfo_; }

 private:
  // Reports each state; false when the transfer was destroyed by a handler.
  bool report(int state, const std::weak_ptr<int>& alive) {
    if (onStateChanged) {
      // The handler is copied first, so a handler that destroys this transfer, and onStateChanged
      // with it, keeps running from a live copy.
      auto handler = onStateChanged;
      handler(state);
    }
    return !alive.expired();
  }

  void run(const std::string& url, const std::weak_ptr<int>& alive) {
    // Reports each state value from resolving the host through request sent, in order, before the
    // request is made.
    for (int state = kTransferResolvingHost; state <= kTransferRequestSent; ++state) {
      if (!report(state, alive)) return;
    }
    Http* http = services().http;
    HttpRequest request{url, std::nullopt, kMaxBody};
    // The GET runs synchronously inside this posted event. With no HTTP service installed, the
    // default response counts as incomplete. Bodies are capped at kMaxBody.
    HttpResponse response = http ? http->get(request) : HttpResponse{};
    // Something may have destroyed the transfer during the blocking request, so liveness is
    // checked before any member is written.
    if (alive.expired()) return;
    if (!response.complete) {
      responseCode_ = response.status;
      // completed_ stays false on failure, so header("content-length") stays empty.
      responseInfo_ = http ? response.error : "no HTTP service";
      report(kTransferError, alive);
      return;
    }
    responseCode_ = response.status;
    body_ = std::move(response.body);
    read_ = 0;
    completed_ = true;
    if (!report(kTransferReceivingResponse, alive) || !report(kTransferResponseReceived, alive))
      return;
    report(kTransferResponseCompleted, alive);
  }

  static constexpr std::size_t kMaxBody = 256u << 20;

  VirtualLoop& loop_;
  Bytes body_;
  std::size_t read_ = 0;
  bool completed_ = false;
  int responseCode_ = 0;
  std::string responseInfo_;
  // Exists only for its lifetime: it dies with the transfer, and weak copies of it tell posted
  // work and report() that the object is gone.
  std::shared_ptr<int> token_ = std::make_shared<int>(0);
};

class HeadlessShell final : public Shell, public Processes {
 public:
  HeadlessShell(const HeadlessOptions& options, Trace& trace) : options_(options), trace_(trace) {}

  bool openUrl(const std::string& url) override {
    // openedUrls keeps the URL as given, while the trace gets the maskPassword form.
    trace_.event("url.open").add("url", maskPassword(url));
    openedUrls.push_back(url);
    return true;  // a screenless desktop has no browser to hand it to; the trace is its display
  }

  StartResult startProgram(const StartRequest& request) override {
    std::string arguments;
    for (const std::string& argument : request.arguments)
      arguments += (arguments.empty() ? "" : " ") + argument;
    auto line = trace_.event("program.start")
                    .add("program", request.program)
                    .add("arguments", arguments)
                    .add("folder", request.workingFolder)
                    .add("show", request.show == ShowMode::Hidden ? "hidden" : "normal")
                    .add("wait", request.wait);
    startedPrograms.push_back(request);
    // With realShell off the program counts as started and has no exit code.
    if (!options_.realShell) return {true, std::nullopt};
    StartResult result = startHostProgram(request);
    line.add("started", result.started);
    if (result.exitCode) line.add("exitCode", *result.exitCode);
    return result;
  }

  bool moveToTrash(const std::string& path) override {
    // The path is recorded whether or not the move succeeds.
    trashedFiles.push_back(path);
    const bool moved =
        !options_.realShell || moveFileToTrash(path, trashFolderFor(options_.trashFolder));
    trace_.event("file.trash").add("path", path).add("moved", moved);
    return moved;
  }

  // Listing and terminating processes go to the host whatever realShell says.
  std::optional<std::vector<ProcessEntry>> list() override { return listHostProcesses(); }

  bool terminate(std::int64_t id) override {
    const bool ended = terminateHostProcess(id);
    trace_.event("process.terminate").add("id", id).add("ended", ended);
    return ended;
  }

  std::vector<std::string> openedUrls;
  std::vector<StartRequest> startedPrograms;
  std::vector<std::string> trashedFiles;

 private:
  const HeadlessOptions& options_;
  Trace& trace_;
};

class HeadlessDesktopImpl final : public HeadlessDesktop {
 public:
  // Members are initialized in declaration order: options_ is copied first and loop_ exists before
  // trace_, so every reference handed to trace_, skin_, context_ and shell_ points at a member
  // that is already built.
  explicit HeadlessDesktopImpl(const HeadlessOptions& options)
      : options_(options),
        trace_(options_.trace, loop_),
        skin_(trace_),
        context_{options_, loop_, trace_, skin_, {}, {}, {}, {}},
        shell_(options_, trace_) {}

  ~HeadlessDesktopImpl() override {
    // Forms unloaded last still wait in the queue: they go while the desktop is whole.
    loop_.discardPosted();
    // Reinstalling the given services leaves no process-wide pointer to the wrappers or to this
    // desktop once they are destroyed.
    if (attached_) install(real_);
  }

  void attachServices(const Services& real) override {
    real_ = real;
    attached_ = true;
    http_ = std::make_unique<RecordingHttp>(real.http, trace_);
    connectivity_ = std::make_unique<SwitchableConnectivity>(real.connectivity);
    // A setNetwork(false) made before attaching still takes effect.
    connectivity_->setOn(networkOn_);
    observer_ = std::make_unique<RecordingObserver>(real.observer, trace_);
    Services wrapped = real;
    wrapped.http = http_.get();
    wrapped.connectivity = connectivity_.get();
    wrapped.observer = observer_.get();
    wrapped.ui = this;
    install(wrapped);
  }

  EventLoop& loop() override { return loop_; }
  Screen screen() override {
    return {options_.screenSize, options_.workArea, options_.twipsPerPixel, options_.twipsPerPixel};
  }

  std::unique_ptr<Window> createWindow(const WindowSpec& spec) override {
    return std::make_unique<HeadlessWindow>(context_, spec);
  }
  std::unique_ptr<TrayIcon> addTrayIcon(Window& owner, const std::string& iconPath) override {
    return std::make_unique<HeadlessTray>(context_, owner, iconPath);
  }
  std::unique_ptr<Transfer> createTransfer() override {
    return std::make_unique<HeadlessTransfer>(loop_);
  }

  Shell& shell() override { return shell_; }
  Processes& processes() override { return shell_; }
  SkinEngine& skin() override { return skin_; }

  void messageBox(const std::string& text, const std::string& title, MessageIcon icon) override {
    trace_.event("messagebox").add("text", text).add("title", title).add("icon", iconName(icon));
    messageBoxes_.push_back(text);
  }

  VirtualLoop& virtualLoop() override { return loop_; }
  Trace& trace() override { return trace_; }
  SkinRecorder& skinRecorder() override { return skin_; }

  std::vector<HeadlessWindow*> windows() override { return context_.windows; }
  HeadlessWindow* findWindow(std::string_view name) override {
    // Searching from the newest window back means that when an unloaded form and its successor
    // share a name, the successor is found.
    for (auto it = context_.windows.rbegin(); it != context_.windows.rend(); ++it) {
      if ((*it)->name() == name) return *it;
    }
    return nullptr;
  }
  std::vector<HeadlessMenu*> menus() override { return context_.menus; }
  std::vector<HeadlessTray*> trayIcons() override { return context_.trays; }

  void chooseFromNextMenu(std::optional<std::string> itemName) override {
    context_.pendingMenuChoice = std::move(itemName);
  }
  const std::optional<std::string>& pendingMenuChoice() const override {
    return context_.pendingMenuChoice;
  }

  void setNetwork(bool on) override {
    networkOn_ = on;
    // Before attachServices there is no wrapper yet; networkOn_ keeps the value for attaching.
    if (connectivity_) connectivity_->setOn(on);
    trace_.event("network").add("on", on);
  }

  const std::vector<std::string>& messageBoxes() const override { return messageBoxes_; }
  const std::vector<std::string>& openedUrls() const override { return shell_.openedUrls; }
  const std::vector<StartRequest>& startedPrograms() const override {
    return shell_.startedPrograms;
  }
  const std::vector<std::string>& trashedFiles() const override { return shell_.trashedFiles; }

 private:
  HeadlessOptions options_;
  VirtualLoop loop_;
  Trace trace_;
  SkinRecorder skin_;
  Context context_;
  HeadlessShell shell_;
  Services real_;
  bool attached_ = false;
  std::unique_ptr<RecordingHttp> http_;
  std::unique_ptr<SwitchableConnectivity> connectivity_;
  std::unique_ptr<RecordingObserver> observer_;
  bool networkOn_ = true;
  std::vector<std::string> messageBoxes_;
};

}  // namespace

std::unique_ptr<HeadlessDesktop> makeHeadlessDesktop(const HeadlessOptions& options) {
  return std::make_unique<HeadlessDesktopImpl>(options);
}

}  // namespace platform::headless
