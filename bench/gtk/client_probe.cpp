// The client on the Linux desktop, started as qlm starts it, with a probe that tells a benchmark
// how far it got: "ready" once the start page holds the login panel; with --login it then logs
// in as the demo member and prints "logged-in" once the task window shows its page, and runs on.
//   client_probe RES_FOLDER HOME_FOLDER SITE_URL [--login]
#include <cstdio>
#include <string>

#include "client/core/App.h"
#include "platform/gtk/GtkDesktop.h"
#include "platform/posix/PosixServices.h"

namespace {

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const bool login = argc > 4 && std::string(argv[4]) == "--login";
  auto desktop = platform::gtk::makeGtkDesktop();
  if (!desktop) return 1;
  auto services = platform::posix::installServices(
      {.keyFile = std::string(argv[2]) + "/credential.key", .ui = desktop.get()});
  client::RunSettings settings;
  settings.resFolder = argv[1];
  settings.folder = argv[2];
  settings.siteUrl = argv[3];
  settings.taskServerUrl = argv[3];
  client::App app(*desktop, settings);
  app.Form1.get();
  platform::Browser& wb = app.Form1->mainWb;
  auto probe = desktop->loop().createTimer();
  int stage = 0;
  probe->onTick = [&] {
    if (stage == 0 && wb.elementValue("uid")) {
      say("ready");
      if (!login) {
        desktop->loop().quit(0);
        return;
      }
      // The member's account and password typed into the panel, then its login link.
      const platform::DocumentWrite fill[] = {platform::DocumentWrite::innerHtml(
          "userinfro_leftdiv",
          "<input id='uid' value='demo'><input id='pass' value='demo123'>"
          "<input type='checkbox' id='inpAutoLogin'>")};
      wb.writeDocument(fill);
      wb.navigate("qlm://login/");
      stage = 1;
    } else if (stage == 1 &&
               app.rwForm->rwWb.locationUrl().find("rightWindowlogin") != std::string::npos) {
      say("logged-in");
      stage = 2;
      probe->setEnabled(false);
    }
  };
  probe->setInterval(platform::Milliseconds(5));
  probe->setEnabled(true);
  return desktop->loop().run();
}
