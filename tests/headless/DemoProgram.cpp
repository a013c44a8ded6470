/*
 * Builds a two-form demo on the platform desktop interfaces. App owns a FormSlot for each form,
 * and each slot is given a factory that builds its form against this App. MainForm's constructor
 * creates the window and its browser, buttons, menu and timer and wires their callbacks. onLoad
 * then skins the window, adds the tray icon, opens the configured page, writes an input panel into
 * it and starts the timer. A click on the panel's link is caught in beforeNavigate. SideForm is
 * shown from the main form's button or menu, and it keeps its click count only until it is
 * unloaded, which is why its load count lives on App.
 */
#include "DemoProgram.h"

#include "common/cy.h"
#include "common/ini.h"

namespace demo {

using platform::ControlSpec;
using platform::DocumentWrite;

// Members initialize in declaration order, so window_ exists before web_, side_, menuButton_ and
// menu_ are added to it. Those controls are held as references returned by the window and are
// valid only while window_ lives. The menu lambdas capture this.
MainForm::MainForm(App& app)
    : app_(app),
      window_(app.desktop.createWindow({.name = "MainForm",
                                        .caption = "Demo",
                                        .bounds = {0, 0, 3450, 7900},
                                        .startPosition = platform::StartPosition::CenterScreen})),
      web_(window_->addBrowser({.name = "web", .bounds = {0, 600, 3450, 6000}})),
      side_(window_->addButton({.name = "btnSide", .bounds = {120, 0, 975, 375}})),
      menuButton_(window_->addButton({.name = "btnMenu", .bounds = {1200, 0, 375, 375}})),
      menu_(window_->addMenu({.name = "menu_demo",
                              .caption = "menu",
                              .children = {{.name = "menu_side",
                                            .caption = "Side",
                                            .onClick = [this] { app_.side->window().show(); }},
                                           {.name = "menu_sep", .caption = "-"},
                                           {.name = "menu_quit",
                                            .caption = "Quit",
                                            .onClick = [this] { app_.quit(); }}}})),
      tick_(app.desktop.loop().createTimer()) {
  web_.onBeforeNavigate = [this](platform::BeforeNavigate& navigation) {
    beforeNavigate(navigation);
  };
  // After every completed navigation, scroll="no" and a zero body margin are written as one group.
  // The count of applied writes that writeDocument returns is ignored here.
  web_.onNavigateComplete = [this](const std::string&) {
    const DocumentWrite writes[] = {DocumentWrite::bodyAttribute("scroll", "no"),
                                    DocumentWrite::bodyStyle("margin", "0px")};
    web_.writeDocument(writes);
  };
  side_.onClick = [this] { app_.side->window().show(); };
  menuButton_.onClick = [this] { popupMenu(); };
  // Each tick bumps ticks and writes its decimal text into the element with id "ticks". The span
  // {&write, 1} passes a one-entry group.
  tick_->onTick = [this] {
    ++ticks;
    const DocumentWrite write = DocumentWrite::innerHtml("ticks", std::to_string(ticks));
    web_.writeDocument({&write, 1});
  };
}

// The skin is initialised before the window is subclassed. A fresh tray icon is made on every load
// and released in onUnload. The panel write comes straight after navigate, so it lands only if the
// page is already in place.
void MainForm::onLoad() {
  ++loads;
  app_.desktop.skin().init(*window_, 1);
  app_.desktop.skin().subclassWindow(*window_, "mainFrame");
  tray_ = app_.desktop.addTrayIcon(*window_, "tray.ico");
  tray_->setTip("Demo");
  tray_->onLeftClick = [this] { window_->show(); };
  tray_->onRightClick = [this] { menu_.popup(*window_); };
  web_.navigate(app_.settings.pageFile);
  const DocumentWrite panel = DocumentWrite::innerHtml(
      "panel",
      "<input id=\"name\" value=\"\"><input id=\"secret\" type=\"password\">"
      "<input id=\"keep\" type=\"checkbox\">"
      "<a id=\"go\" href=\"demo://hello/\">hello</a>");
  web_.writeDocument({&panel, 1});
  // 10000 ms, so the tick counter in the page advances once every ten seconds.
  tick_->setInterval(platform::Milliseconds(10000));
  tick_->setEnabled(true);
  window_->show();
}

// Releasing tray_ drops the icon made by onLoad, so a later load does not stack a second one.
void MainForm::onUnload() {
  tray_.reset();
}

void MainForm::beforeNavigate(platform::BeforeNavigate& navigation) {
  if (navigation.url != "demo://hello/") return;
  navigation.cancel = true;
  const std::string name = web_.elementValue("name").value_or("?");
  const bool keep = web_.elementChecked("keep").value_or(false);
  app_.desktop.messageBox("hello " + name + (keep ? " (kept)" : ""), "Demo",
                          platform::MessageIcon::Information);
}

// The skinned menu look is switched on only around this popup. The tray's right-click popup does
// not toggle it.
void MainForm::popupMenu() {
  app_.desktop.skin().menuEnableSkin(1);
  menu_.popup(*window_);
  app_.desktop.skin().menuEnableSkin(0);
}

// The level slider runs from -100 to 100.
SideForm::SideForm(App& app)
    : app_(app),
      window_(app.desktop.createWindow({.name = "SideForm",
                                        .caption = "Side",
                                        .bounds = {3450, 0, 5490, 3045},
                                        .border = platform::Border::SizableTool})),
      level_(window_->addSlider({.control = {.name = "level", .bounds = {1560, 1080, 1815, 375}},
                                 .minimum = -100,
                                 .maximum = 100})) {
  // close and fetch stay local references; their lambdas capture only this.
  auto& close = window_->addButton({.name = "btnClose", .bounds = {4080, 0, 495, 495}});
  auto& fetch = window_->addButton({.name = "btnFetch", .bounds = {360, 600, 1095, 375}});
  close.onClick = [this] { app_.side.unload(); };
  fetch.onClick = [this] {
    ++clicks;
    // The fetched text is discarded; clicks only counts presses.
    cy::httpGetText(app_.settings.fetchUrl);
  };
  // On each click the slider's current value goes to key "level" in section "User" of configFile.
  // For example, -25 is stored as "-25".
  level_.onClick = [this] {
    cy::iniWrite(app_.settings.configFile, "User", "level", std::to_string(level_.value()));
  };
}

// The count sits on App because SideForm's own fields are lost when it unloads.
void SideForm::onLoad() {
  ++app_.sideLoads;
  app_.desktop.skin().subclassWindow(level_, "slider.hue");
}

// settings is declared before main and side, so it is already moved in when the slot factories
// capture this. The forms themselves are built later, when a slot is asked for them.
App::App(platform::Desktop& desktop, Settings settings)
    : desktop(desktop),
      settings(std::move(settings)),
      main(desktop.loop(), [this] { return std::make_unique<MainForm>(*this); }),
      side(desktop.loop(), [this] { return std::make_unique<SideForm>(*this); }) {}

// The side form unloads first, then the main form, and the loop is told to quit with code 0.
void App::quit() {
  side.unload();
  main.unload();
  desktop.loop().quit(0);
}

}  // namespace demo
