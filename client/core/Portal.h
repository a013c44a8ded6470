// The start page's panels and the default browser.
#pragma once

#include <string>

namespace client {

struct App;

// Writes the login panel ("needlogin.txt") into the start page.
void showLoginPanel(App& app);
// Writes the registration panel ("needreg.txt") into the start page when the machine is online.
void showRegPanel(App& app);

// A fragment of the "res" folder; a fragment that is missing, unreadable or empty gives a short
// notice naming the file instead, so that the panel says what is wrong and the client goes on.
std::string readFragment(App& app, const std::string& name);

// Opens the address in the default browser with the client marker "fr=client" + version added.
void openExternal(App& app, const std::string& url);

// The text with every occurrence of `marker` removed.
std::string withoutMarker(std::string text, const std::string& marker);

}  // namespace client
