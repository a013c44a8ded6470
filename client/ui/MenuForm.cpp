/*
 * The client's one pop-up menu is built as a tree by menuTree when menuForm is constructed. Its
 * leaves hold actions that capture App by reference and call openTaskPage, applySkin, showAlert or
 * closeAll. menuForm::onLoad turns menu skinning on and pops the menu up once. versionText formats
 * the version shown by the "版本信息" item.
 */
#include "client/ui/MenuForm.h"

#include <charconv>
#include <cmath>

#include "client/core/App.h"
#include "client/notify/AlertForm.h"
#include "client/taskwin/RwForm.h"
#include "client/ui/Skins.h"

namespace client {
namespace {

using platform::MenuItem;

// A leaf item has no children; a submenu, below, has no action.
MenuItem item(std::string name, std::string caption, std::function<void()> action) {
  return MenuItem{std::move(name), std::move(caption), {}, std::move(action)};
}

MenuItem submenu(std::string name, std::string caption, std::vector<MenuItem> children) {
  return MenuItem{std::move(name), std::move(caption), std::move(children), {}};
}

// The twelve preset skins of the skin submenu, by id from 101.
constexpr const char* kSkinCaptions[] = {"红发女孩", "椰岛之秋", "绿色春天", "高速公路",
                                         "紫色梦幻", "我们拉勾", "浅绿冰凉", "蓝色天空",
                                         "黑色纹理", "星空随想", "红色喜庆", "童年梦想"};

MenuItem menuTree(App& app) {
  // The address is built when the item is clicked, so it uses taskBaseUrl as it stands at that
  // moment.
  auto taskPage = [&app](const char* path) {
    return [&app, path] { openTaskPage(app, app.state.taskBaseUrl + path); };
  };
  // The setting is stored as the string "1" or "0" before the confirmation alert appears.
  auto reminders = [&app](const char* on, const char* message) {
    return [&app, on, message] {
      app.state.remindersOn = on;
      showAlert(app, message);
    };
  };
  std::vector<MenuItem> skins;
  // Skin ids run from 101 to 112 in caption order; each item captures its own id by value and is
  // named "menu_skin" + id, e.g. "menu_skin101".
  int id = 101;
  for (const char* caption : kSkinCaptions) {
    skins.push_back(
        item("menu_skin" + std::to_string(id), caption, [&app, id] { applySkin(app, id); }));
    ++id;
  }
  skins.push_back(
      item("menu_skinmore", "更多皮肤", [&app] { showAlert(app, "更多皮肤开发中，敬请期待。"); }));

  return submenu(
      "menu_demo", "menudemo",
      {submenu("menu_rw", "任务",
               {item("menu_allMission", "领取任务", taskPage("Hall.asp?missionorder=time&v=soft")),
                item("menu_myMission", "我的任务",
                     taskPage("User_MymissionList.asp?status=1&v=soft"))}),
       submenu("menu_tool", "提醒设置",
               {item("menu_opentx", "开启提醒", reminders("1", "已经开启提醒 ")),
                item("menu_closetx", "关闭提醒", reminders("0", "已经关闭提醒 "))}),
       submenu("menu_skin", "皮肤", std::move(skins)),
       item("menu_account", "我的账户", taskPage("User_Account.asp?status=1&v=soft")),
       item("menu_version", "版本信息",
            [&app] { showAlert(app, versionText(app.state.clientVersion)); }),
       item("menu_addAdvice", "使用反馈", taskPage("User_addAdvice.asp?v=soft")),
       item("menu_sep1", "-", {}), item("menu_quit", "退出", [&app] { app.Form1->closeAll(); })});
}

}  // namespace

menuForm::menuForm(App& app)
    : app(app),
      window_(app.desktop.createWindow(
          {.name = "menuForm", .caption = "Form2", .bounds = {0, 0, 4680, 3195}})),
      menu_demo(window_->addMenu(menuTree(app))) {}

void menuForm::onLoad() {
  app.desktop.skin().menuEnableSkin(1);
  menu_demo.popup(*window_);
}

std::string versionText(const std::string& clientVersion) {
  double version = 0;
  // When parsing fails, version keeps its 0. Parsing stops at the first character that is not part
  // of a number.
  std::from_chars(clientVersion.data(), clientVersion.data() + clientVersion.size(), version);
  // from_chars can read "inf" or "nan"; those also give 0.
  if (!std::isfinite(version)) version = 0;
  char number[32];
  // Shortest form of the quotient: "3010" gives 3.01 and so "Ver3.01".
  const auto end = std::to_chars(number, number + sizeof number, version / 1000).ptr;
  return "Quillmere  软件版本号：Ver" + std::string(number, end);
}

}  // namespace client
