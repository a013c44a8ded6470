/*
 * Builds the client object: each form slot gets the desktop's loop and a factory that makes its
 * form against this App, and localFile joins file names onto the resource folder.
 */
#include "client/core/App.h"

namespace client {

App::App(platform::Desktop& desktop, RunSettings settings)
    : desktop(desktop),
      settings(std::move(settings)),
      Form1(desktop.loop(), [this] { return std::make_unique<client::Form1>(*this); }),
      rwForm(desktop.loop(), [this] { return std::make_unique<client::rwForm>(*this); }),
      menuForm(desktop.loop(), [this] { return std::make_unique<client::menuForm>(*this); }),
      alertForm(desktop.loop(), [this] { return std::make_unique<client::alertForm>(*this); }) {
  // Reads this->settings, not the moved-from parameter; an unset resource folder becomes the home
  // folder's "res".
  if (this->settings.resFolder.empty()) this->settings.resFolder = this->settings.folder + "/res";
}

App::~App() = default;

std::string App::localFile(const std::string& name) const {
  return settings.resFolder + "/" + name;
}

}  // namespace client
