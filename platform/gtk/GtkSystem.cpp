// The shell of the Linux desktop (default handlers and the trash through GIO; programs and the
// process list as the machine's own shell has them) and the update download.
#include <gio/gio.h>

#include <thread>

#include "platform/gtk/GtkInternal.h"
#include "platform/headless/HostShell.h"

namespace platform::gtk {
namespace {

class GioShell final : public Shell {
 public:
  bool openUrl(const std::string& url) override {
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
    g_clear_error(&error);
    return opened;
  }

  // Programs on Linux have no show mode to pass on: hidden and normal start alike.
  StartResult startProgram(const StartRequest& request) override {
    return headless::startHostProgram(request);
  }

  bool moveToTrash(const std::string& path) override {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const bool moved = g_file_trash(file, nullptr, &error);
    g_clear_error(&error);
    g_object_unref(file);
    return moved;
  }
};

class HostProcesses final : public Processes {
 public:
  std::optional<std::vector<ProcessEntry>> list() override { return headless::listHostProcesses(); }
  bool terminate(std::int64_t id) override { return headless::terminateHostProcess(id); }
};

// The update download: the GET runs on a thread of its own so that the windows stay alive, and
// its states arrive as events on the user-interface thread. The HTTP service hands over whole
// bodies, so the body is held in memory and its length is the Content-Length.
class ThreadedTransfer final : public Transfer {
 public:
  explicit ThreadedTransfer(EventLoop& loop) : loop_(loop) {}
  ~ThreadedTransfer() override {
    token_.reset();  // nothing more is reported to this object
    if (worker_.joinable()) worker_.join();
  }

  bool execute(const std::string& url) override {
    Http* http = services().http;
    if (url.empty() || running_ || !http) return false;
    running_ = true;
    if (worker_.joinable()) worker_.join();
    std::weak_ptr<int> alive = token_;
    loop_.post([this, alive] {
      for (int state = kTransferResolvingHost; state <= kTransferRequestSent; ++state)
        if (alive.expired() || !report(state, alive)) return;
    });
    worker_ = std::thread([this, alive, http, url] {
      auto response = std::make_shared<HttpResponse>(http->get({url, std::nullopt, kMaxBody}));
      loop_.post([this, alive, response] {
        if (!alive.expired()) finish(std::move(*response), alive);
      });
    });
    return true;
  }

  Bytes getChunk(std::size_t maxBytes) override {
    const std::size_t size = std::min(maxBytes, body_.size() - read_);
    const auto from = body_.begin() + static_cast<std::ptrdiff_t>(read_);
    read_ += size;
    return Bytes(from, from + static_cast<std::ptrdiff_t>(size));
  }

  std::string header(std::string_view name) override {
    return completed_ && g_ascii_strcasecmp(std::string(name).c_str(), "Content-Length") == 0
               ? std::to_string(body_.size())
               : std::string();
  }
  int responseCode() const override { return responseCode_; }
  std::string responseInfo() const override { return responseInfo_; }

 private:
  // Reports a state; false when a handler destroyed the transfer.
  bool report(int state, const std::weak_ptr<int>& alive) {
    fire(onStateChanged, state);
    return !alive.expired();
  }

  void finish(HttpResponse response, const std::weak_ptr<int>& alive) {
    running_ = false;
    responseCode_ = response.status;
    if (!response.complete) {
      responseInfo_ = response.error;
      report(kTransferError, alive);
      return;
    }
    body_ = std::move(response.body);
    read_ = 0;
    completed_ = true;
    if (report(kTransferReceivingResponse, alive) && report(kTransferResponseReceived, alive))
      report(kTransferResponseCompleted, alive);
  }

  static constexpr std::size_t kMaxBody = 256u << 20;

  EventLoop& loop_;
  std::thread worker_;
  bool running_ = false;
  Bytes body_;
  std::size_t read_ = 0;
  bool completed_ = false;
  int responseCode_ = 0;
  std::string responseInfo_;
  std::shared_ptr<int> token_ = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<Transfer> makeTransfer(EventLoop& loop) {
  return std::make_unique<ThreadedTransfer>(loop);
}

std::unique_ptr<Shell> makeShell() {
  return std::make_unique<GioShell>();
}
std::unique_ptr<Processes> makeProcesses() {
  return std::make_unique<HostProcesses>();
}

}  // namespace platform::gtk
