#include "client/core/Form1.h"

#include <array>
#include <string_view>

#include "client/core/App.h"
#include "client/core/CredentialStore.h"
#include "client/core/InitParam.h"
#include "client/core/Login.h"
#include "client/core/Portal.h"
#include "client/notify/Poller.h"
#include "client/taskwin/RwForm.h"
#include "client/ui/Skins.h"
#include "common/cy.h"

namespace client {
namespace {

using platform::ControlSpec;

// Timers start enabled, so each ticks from construction on, before onLoad has run.
std::unique_ptr<platform::Timer> makeTimer(App& app, int intervalMs, std::function<void()> tick) {
  auto timer = app.desktop.loop().createTimer();
  timer->onTick = std::move(tick);
  timer->setInterval(platform::Milliseconds(intervalMs));
  timer->setEnabled(true);
  return timer;
}

// One row of the main window's command table: the exact link and what it does. A row with a
// page path opens that task page; the others run their action.
struct CommandLink {
  std::string_view link;
  std::string_view taskPage;
  void (*action)(App&);
};

// Opens the portal's login gateway outside the client, carrying the signed query as buildAuthQuery
// last produced it.
void openExternalPortalLogin(App& app) {
  openExternal(app, app.state.portalBaseUrl + "gateway/rightWindowlogin.asp?v=ie" + "&" +
                        app.state.signedQuery);
}

// In the order in which they are tested; the first exact match wins.
constexpr std::array<CommandLink, 22> kCommandTable = {{
    {"qlm://changetouxiang/", "User_Photo.asp?status=1&v=soft", nullptr},
    {"qlm://login/", "", [](App& app) { app.Form1->login(); }},
    {"qlm://showreg/", "", showRegPanel},
    {"qlm://showlogin/", "", showLoginPanel},
    {"qlm://reg/", "", [](App&) {}},
    {"qlm://refresh_index/", "", [](App& app) { app.Form1->refresh_index(); }},
    {"qlm://logout/", "", logout},
    {"qlm://qiandao/", "",
     [](App& app) {
       // Check-in first, then a full login_Do, so the summary shows the balance after the
       // check-in.
       app.Form1->assign();
       app.Form1->refresh_index();
     }},
    {"qlm://allmission/", "Hall.asp?missionorder=time&v=soft", nullptr},
    {"qlm://mymission_needfinish/", "User_MymissionList.asp?status=1&v=soft", nullptr},
    {"qlm://myaccount/", "User_Account.asp?status=1&v=soft", nullptr},
    {"qlm://qlm_ie/", "", openExternalPortalLogin},
    {"qlm://reg_inie/", "",
     [](App& app) {
       openExternal(app, app.state.siteBaseUrl + "reg.asp?fr=soft&v=" + app.state.clientVersion);
     }},
    {"qlm://getpass_inie/", "",
     [](App& app) {
       openExternal(app,
                    app.state.siteBaseUrl + "getpassword.asp?fr=soft&v=" + app.state.clientVersion);
     }},
    {"qlm://user_edituser/", "User_EditUser.asp?v=soft", nullptr},
    {"qlm://caiwu_txlist/", "User_TixianList.asp?v=soft", nullptr},
    {"qlm://caiwu_czlist/", "User_ChongzhiList.asp?v=soft", nullptr},
    {"qlm://agent_missionlist/", "Agent_missionList.asp?v=soft", nullptr},
    {"qlm://accountsafe_editpass/", "User_Editpass.asp?v=soft", nullptr},
    {"qlm://accountsafe_bindtel/", "User_AddMobile.asp?v=soft", nullptr},
    {"qlm://user_top/", "Top_UserInComeToday.asp?v=soft", nullptr},
    {"qlm://user_advice/", "User_AdviceList_me.asp?v=soft", nullptr},
}};

}  // namespace

// window_ is declared before the control references in the class, so it exists when they are
// initialised, and they stay valid as long as it lives.
Form1::Form1(App& app)
    : app(app),
      window_(app.desktop.createWindow({.name = "Form1",
                                        .caption = "Quillmere",
                                        .bounds = {0, 0, 3450, 7900},
                                        .startPosition = platform::StartPosition::CenterScreen,
                                        .border = platform::Border::SizableTool})),
      IDC_STATIC_TITLE(window_->addButton(ControlSpec{"IDC_STATIC_TITLE", {0, 0, 975, 375}})),
      Btn_UserName(window_->addButton(ControlSpec{"Btn_UserName", {960, 0, 135, 375}})),
      Command1(window_->addButton(ControlSpec{"Command1", {2160, 0, 375, 495}})),
      IDC_BTN_MENU(window_->addButton(ControlSpec{"IDC_BTN_MENU", {2640, 0, 375, 495}})),
      Command2(window_->addButton(ControlSpec{"Command2", {3120, 0, 375, 495}})),
      btn_Close(window_->addButton(ControlSpec{"btn_Close", {3600, 0, 375, 495}})),
      Toolbar_myspace(window_->addButton(ControlSpec{"Toolbar_myspace", {120, 960, 375, 375}})),
      toolbar_letter(window_->addButton(ControlSpec{"toolbar_letter", {600, 960, 375, 375}})),
      IDC_BTN_TASK(window_->addButton(ControlSpec{"IDC_BTN_TASK", {4200, 960, 255, 375}})),
      IDC_BTN_SKIN(window_->addButton(ControlSpec{"IDC_BTN_SKIN", {4560, 960, 255, 375}})),
      mainWb(window_->addBrowser(ControlSpec{"mainWb", {0, 1395, 5895, 5280}})),
      toolbar_allmenu(
          window_->addButton(ControlSpec{"toolbar_allmenu", {120, 6840, 495, 375}, false})),
      btn_notice_bottom(
          window_->addButton(ControlSpec{"btn_notice_bottom", {120, 7560, 1215, 375}, false})) {
  mainWb.onBeforeNavigate = [this](platform::BeforeNavigate& n) { mainWb_BeforeNavigate2(n); };
  mainWb.onNavigateComplete = [this](const std::string&) { mainWb_NavigateComplete2(); };
  mainWb.onNavigateError = [this](const std::string& url, int) { mainWb_NavigateError(url); };
  wireFrame();

  // Every 10 s, and only while logged in, asks the poller for new tasks.
  Timer_rw = makeTimer(app, 10000, [this] {
    if (this->app.state.loggedIn) checkNewTasks(this->app);
  });
  // Fires once, 50 ms after construction: reapplies the saved tint, then disables itself.
  Timer_setColor = makeTimer(app, 50, [this] {
    applySavedTint(this->app);
    Timer_setColor->setEnabled(false);
  });
  // Ticks each minute; Timer_autologin_Timer turns this into a refresh every ten minutes.
  Timer_autologin = makeTimer(app, 60000, [this] { Timer_autologin_Timer(); });
  Timer_checkNetStatus = makeTimer(app, 10000, [this] { Timer_checkNetStatus_Timer(); });
}

void Form1::onLoad() {
  ClientState& s = app.state;
  // initParam comes first: it sets the settings file path that every iniRead below uses, and the
  // base URLs the login needs.
  initParam(s, app.settings);
  initSkin(app);
  addTray();
  mainWb.navigate(app.localFile("i.htm"));
  if (!s.loggedIn) showLoginPanel(app);
  // The main window appears here, before the auto-login, so that a successful auto-login docks the
  // task window beside it.
  window_->show();
  if (iniRead(s, "autologin") == "1") {
    // userId takes the account until login_Do replaces it with the id the gateway returns; an
    // empty credential is still sent to the gateway.
    s.account = iniRead(s, "userid");
    s.userId = s.account;
    s.credential = loadStoredCredential(s.configPath);
    login_Do();
  }
}

void Form1::mainWb_BeforeNavigate2(platform::BeforeNavigate& navigation) {
  const std::string url = navigation.url;
  for (const CommandLink& row : kCommandTable) {
    if (url != row.link) continue;
    navigation.cancel = true;
    if (row.action) {
      row.action(app);
    } else {
      // Table page paths are relative, so they are joined onto the task base, e.g. taskBaseUrl +
      // "Hall.asp?missionorder=time&v=soft".
      openTaskPage(app, app.state.taskBaseUrl + std::string(row.taskPage));
    }
    return;
  }
  if (url.find("qlm://") != std::string::npos) {
    navigation.cancel = true;
    openTaskPage(app, cy::getTagValue(url, "qlm://", "/"));
  }
}

void Form1::mainWb_NavigateComplete2() {
  using platform::DocumentWrite;
  // After each completed navigation, one document write hides the scrollbars and clears the body's
  // border and margin, then the browser is shown.
  const std::array group = {
      DocumentWrite::bodyAttribute("scroll", "no"),
      DocumentWrite::bodyStyle("border", "0px"),
      DocumentWrite::bodyStyle("margin", "0px"),
  };
  mainWb.writeDocument(group);
  mainWb.setVisible(true);
}

void Form1::mainWb_NavigateError(const std::string& url) {
  const std::string blank = app.localFile("blank.htm");
  // A blank page that itself fails to load is not loaded again and again.
  if (url != blank) mainWb.navigate(blank);
}

void Form1::refresh_index() {
  login_Do();
}

void Form1::Timer_autologin_Timer() {
  ClientState& s = app.state;
  // Counts minute ticks; at the tenth it refreshes if logged in and restarts the count whether or
  // not it refreshed.
  s.autoRefreshTicks++;
  if (s.autoRefreshTicks >= 10) {
    if (s.loggedIn) refresh_index();
    s.autoRefreshTicks = 0;
  }
}

}  // namespace client
