#include "client/taskwin/RwForm.h"

#include <array>
#include <cmath>
#include <string_view>

#include "client/core/App.h"
#include "client/core/Login.h"
#include "client/core/Portal.h"
#include "client/ui/Skins.h"
#include "common/cy.h"

namespace client {
namespace {

using platform::ControlSpec;

// The width, in twips, that dockTaskWindow gives the task window; its height comes from the main
// window.
constexpr platform::Twips kTaskWidth = 9400;

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// The page keys that openTaskPage knows, in the order they are tested.
struct TaskPageKey {
  std::string_view key;
  std::string_view pagePath;
  bool loginRequired;
};

// Both "mymission_" keys open the same list. Only "allmission" and "user" open without a login
// check.
constexpr std::array<TaskPageKey, 5> kTaskPageKeys = {{
    {"allmission", "AllMission/?", false},
    {"user", "User/?", false},
    {"mymission_needfinish", "Mission/User_MymissionList.asp?status=5&", true},
    {"mymission_back", "Mission/User_MymissionList.asp?status=5&", true},
    {"User_touxiang", "User_touxiang/?1=1&", true},
}};

// Keys are compared exactly, so a different case is an unknown key. The result points into the
// static table, or is null.
const TaskPageKey* findKey(const std::string& key) {
  for (const TaskPageKey& row : kTaskPageKeys) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

}  // namespace

rwForm::rwForm(App& app)
    : app(app),
      window_(app.desktop.createWindow({.name = "rwForm",
                                        .caption = "任务窗",
                                        .bounds = {0, 0, 9315, 7980},
                                        .startPosition = platform::StartPosition::CenterScreen,
                                        .border = platform::Border::FixedDialog})),
      btn_Close(window_->addButton(ControlSpec{"btn_Close", {6960, 0, 615, 495}})),
      IDC_BTN_DOWNLOAD(window_->addButton(ControlSpec{"IDC_BTN_DOWNLOAD", {240, 120, 255, 375}})),
      IDC_BTN_BACK(window_->addButton(ControlSpec{"IDC_BTN_BACK", {600, 120, 255, 375}})),
      IDC_BTN_NEXT(window_->addButton(ControlSpec{"IDC_BTN_NEXT", {960, 120, 255, 375}})),
      IDC_STATIC_WEB(
          window_->addButton(ControlSpec{"IDC_STATIC_WEB", {7320, 7560, 1095, 375}, false})),
      ProgressBar1(
          window_->addProgressBar(ControlSpec{"ProgressBar1", {0, 7440, 7575, 195}, false})),
      rwWb(window_->addBrowser(ControlSpec{"rwWb", {0, 495, 8295, 6525}})) {
  rwWb.onBeforeNavigate = [this](platform::BeforeNavigate& n) { rwWb_BeforeNavigate2(n); };
  rwWb.onNavigateComplete = [this](const std::string&) { rwWb_NavigateComplete2(); };
  rwWb.onDownloadBegin = [this] { rwWb_DownloadBegin(); };
  rwWb.onNavigateError = [this](const std::string& url, int status) {
    rwWb_NavigateError(url, status);
  };
  rwWb.onProgressChange = [this](long p, long max) { rwWb_ProgressChange(p, max); };
  rwWb.onCommandStateChange = [this](int c, bool e) { rwWb_CommandStateChange(c, e); };

  btn_Close.onClick = [this] { this->app.rwForm.unload(); };
  window_->onCloseRequest = [this] { this->app.rwForm.unload(); };
  IDC_BTN_BACK.onClick = [this] { rwWb.goBack(); };
  IDC_BTN_NEXT.onClick = [this] { rwWb.goForward(); };
  IDC_STATIC_WEB.onClick = [this] {
    std::string home = this->app.state.siteBaseUrl;
    if (!home.empty() && home.back() == '/') home.pop_back();
    openExternal(this->app, home);
  };
  // Any mouse move over the window starts a caption drag, so the whole window works as a title
  // bar.
  window_->onMouseMove = [this](platform::Point) { window_->beginCaptionDrag(); };
}

void rwForm::onLoad() {
  platform::SkinEngine& skin = app.desktop.skin();
  skin.subclassWindow(*window_, "mainRight");
  skin.subclassWindow(btn_Close, "btn.close");
  skin.subclassWindow(IDC_BTN_DOWNLOAD, "right.btn.download");
  skin.subclassWindow(IDC_BTN_BACK, "right.btn.back");
  skin.subclassWindow(IDC_BTN_NEXT, "right.btn.next");
  skin.subclassWindow(IDC_STATIC_WEB, "static.link");
  skin.setSubItemValue(IDC_STATIC_WEB, "text.normal", "Quillmere网页版", 0);
  skin.setSubItemValue(IDC_STATIC_WEB, "text.over", "Quillmere网页版", 0);
  skin.subclassWindow(ProgressBar1, "downloadlist.progress");
  // The main window's layout pass runs before the blank page loads; it moves this window to the
  // main window's right edge when a user is logged in.
  app.Form1->AjustMainRight();
  goBlank();
}

void rwForm::goBlank() {
  rwWb.navigate(app.localFile("blank.htm"));
}

void rwForm::rwWb_BeforeNavigate2(platform::BeforeNavigate& navigation) {
  const std::string url = navigation.url;
  if (url == "qlm://changetouxiang/") {
    navigation.cancel = true;
    openTaskPage(app, "User_touxiang");
  } else if (url == "qlm://login/") {
    navigation.cancel = true;
    app.Form1->login();
  } else if (url == "qlm://refresh_index/") {
    navigation.cancel = true;
    app.Form1->refresh_index();
  } else if (contains(url, "qlm://")) {
    navigation.cancel = true;
    openTaskPage(app, cy::getTagValue(url, "qlm://", "/"));
  }
  if (contains(url, "http")) {
    navigation.rewrittenUrl = url + (contains(url, "?") ? "&sjs=" : "?sjs=") + cy::randomCode(8);
  }
}

void rwForm::rwWb_NavigateComplete2() {
  using platform::DocumentWrite;
  // Every completed navigation gets the same body tweaks: no scroll bars, no border, no margin.
  const std::array group = {
      DocumentWrite::bodyAttribute("scroll", "no"),
      DocumentWrite::bodyStyle("border", "0px"),
      DocumentWrite::bodyStyle("margin", "0px"),
  };
  rwWb.writeDocument(group);
  ProgressBar1.setVisible(false);
  rwWb.setVisible(true);
}

void rwForm::rwWb_DownloadBegin() {
  // The browser hidden here becomes visible again in rwWb_NavigateComplete2.
  if (rwWb.locationUrl() == "http:///") rwWb.setVisible(false);
}

void rwForm::rwWb_NavigateError(const std::string& url, int statusCode) {
  const std::string notFound = app.localFile("404.htm");
  const std::string failure = app.localFile("500.htm");
  // An error page that itself fails to load is not loaded again and again.
  if (url == notFound || url == failure) return;
  // A non-200 status always sends the browser to 500.htm first. A 404 then goes on to 404.htm, the
  // last navigation made.
  if (statusCode != 200) rwWb.navigate(failure);
  if (statusCode == 404) rwWb.navigate(notFound);
  if (statusCode == 500) rwWb.navigate(failure);
}

void rwForm::rwWb_ProgressChange(long progress, long progressMax) {
  // A zero maximum leaves the bar unchanged.
  if (progressMax == 0) return;
  // With progressMax 300, a progress of 90 (up to 100) sets the maximum to 300 and the value to
  // 90. A progress of 150 sets the value to nearbyint(285) = 285, but only while the bar is
  // visible.
  if (static_cast<double>(progress) <= static_cast<double>(progressMax) / 3) {
    ProgressBar1.setMaximum(static_cast<int>(progressMax));
    // A progress of -1, or one at or above the maximum, sets only the maximum.
    if (progress != -1 && progress < progressMax) ProgressBar1.setValue(static_cast<int>(progress));
  } else if (ProgressBar1.visible()) {
    const float nearlyDone = static_cast<float>(progressMax) * 0.95f;
    ProgressBar1.setValue(static_cast<int>(std::nearbyint(nearlyDone)));
  }
}

void rwForm::rwWb_CommandStateChange(int command, bool enable) {
  if (command == platform::kCommandBack) IDC_BTN_BACK.setEnabled(enable);
  if (command == platform::kCommandForward) IDC_BTN_NEXT.setEnabled(enable);
}

void openTaskPage(App& app, const std::string& key) {
  ClientState& s = app.state;
  // buildAuthQuery runs on every call, before the key is looked up or a login is asked for.
  buildAuthQuery(app);
  const TaskPageKey* known = findKey(key);
  // Unknown keys, that is full addresses, always need a login; table keys need one only when their
  // row says so. When requireLogin gives false, nothing opens and the window is not docked.
  if (known == nullptr || known->loginRequired) {
    if (!requireLogin(app)) return;
  }
  if (known == nullptr) {
    // An unknown key without "http" navigates nowhere, but the window is still skinned and docked.
    if (contains(key, "http")) app.rwForm->rwWb.navigate(key);
    prepareTaskWindow(app);
    return;
  }
  // The table paths end in "?" or "&", so signedQuery follows directly: "allmission" gives
  // taskBaseUrl + "AllMission/?" + signedQuery.
  app.rwForm->rwWb.navigate(s.taskBaseUrl + std::string(known->pagePath) + s.signedQuery);
  prepareTaskWindow(app);
}

void prepareTaskWindow(App& app) {
  applySkin(app, app.state.skinId);
  dockTaskWindow(app);
}

void dockTaskWindow(App& app) {
  platform::Window& main = app.Form1->window();
  // A minimised or maximised main window leaves both windows as they are.
  if (main.state() != platform::WindowState::Normal) return;
  rwForm& taskForm = app.rwForm.get();
  platform::Window& task = taskForm.window();
  task.setState(platform::WindowState::Normal);
  if (!main.visible()) main.show();
  if (!task.visible()) task.show();
  const platform::Rect m = main.bounds();
  // The task window takes the main window's right edge as its left, the main window's top and
  // height, and kTaskWidth as its width.
  task.setBounds({m.right(), m.top, kTaskWidth, m.height});
  const platform::Rect t = task.bounds();
  const platform::Rect browser = taskForm.rwWb.bounds();
  // The browser keeps its top and starts at left 2. It is 50 twips narrower and 1000 twips shorter
  // than the window.
  taskForm.rwWb.setBounds({2, browser.top, t.width - 50, t.height - 1000});
}

}  // namespace client
