// The scripts through which the Linux desktop reaches into a page. Every value goes into a script
// as a JSON string literal, never spliced in as raw text.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/Browser.h"

namespace platform::gtk {

// A JSON string literal (quotes included) of UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::string jsonQuote(std::string_view text);

// Applies the writes in order, stops at the first that fails; evaluates to how many were applied.
std::string writeScript(std::span<const DocumentWrite> group);
// Evaluates to the element's `value` text, or null without such an element or value.
std::string valueScript(std::string_view id);
// Evaluates to the element's `checked` state, or null without such an element or state.
std::string checkedScript(std::string_view id);
// Evaluates to the number of frames in the page.
std::string frameCountScript();

}  // namespace platform::gtk
