/*
 * alertForm is the client's notice dialog. showAlert stores the text in app.state.alertText and
 * then reaches app.alertForm to show and focus its window. onLoad skins the controls and copies
 * that stored text into the content control. close unloads the form and clears the text, so the
 * next showAlert starts from an empty text.
 */
#include "client/notify/AlertForm.h"

#include "client/core/App.h"

namespace client {
using platform::ControlSpec;

alertForm::alertForm(App& app)
    : app(app),
      window_(app.desktop.createWindow({.name = "alertForm",
                                        .caption = "Quillmere",
                                        .bounds = {0, 0, 4395, 1905},
                                        .startPosition = platform::StartPosition::CenterScreen,
                                        .border = platform::Border::FixedDialog})),
      IDC_STATIC_TITLE(window_->addButton(ControlSpec{"IDC_STATIC_TITLE", {0, 0, 1455, 375}})),
      btn_close(window_->addButton(ControlSpec{"btn_close", {3600, 0, 495, 375}})),
      msgcontent(window_->addButton(ControlSpec{"msgcontent", {240, 480, 3975, 375}})),
      Command1(window_->addButton(ControlSpec{"Command1", {1560, 1080, 1215, 375}})) {
  btn_close.onClick = [this] { close(); };
  Command1.onClick = [this] { close(); };
  // The window's own close request ends the dialog the same way as both buttons: the form is
  // unloaded, not just hidden.
  window_->onCloseRequest = [this] { close(); };
  // A resize only takes the focus back while the dialog is visible, so a hidden dialog never grabs
  // the keyboard.
  window_->onResize = [this] {
    if (window_->visible()) window_->focus();
  };
}

void alertForm::onLoad() {
  platform::SkinEngine& skin = app.desktop.skin();
  skin.subclassWindow(*window_, "alertmsg");
  skin.subclassWindow(IDC_STATIC_TITLE, "alertTitle");
  skin.subclassWindow(btn_close, "btn.close");
  skin.subclassWindow(msgcontent, "static.alertcontent");
  skin.subclassWindow(Command1, "button.queding");
  const std::string& text = app.state.alertText;
  // An empty text leaves the content control with whatever text its skin item already has.
  if (!text.empty()) {
    skin.setSubItemValue(msgcontent, "text.normal", text, 1);
    skin.setSubItemValue(msgcontent, "text.over", text, 1);
  }
}

void alertForm::close() {
  app.alertForm.unload();
  // The text is cleared after the unload, so the dialog never shows an old message next time.
  app.state.alertText.clear();
}

void showAlert(App& app, const std::string& text) {
  // The text has to be stored before app.alertForm is reached, because onLoad reads it from the
  // state and not from this call.
  app.state.alertText = text;
  platform::Window& dialog = app.alertForm->window();
  dialog.show();
  dialog.focus();
}

}  // namespace client
