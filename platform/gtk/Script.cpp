/*
 * Builds the JavaScript texts that the browser control runs in a page: quoted string literals, a
 * batched write script, and probes for an element's value, checked state and the frame count.
 * jsonQuote walks its text one UTF-8 sequence at a time through utf8Length and appendEscaped. Each
 * script wraps a function literal with call, so that the function runs at once on its quoted
 * argument.
 */
#include "platform/gtk/Script.h"

#include <cstdint>
#include <cstdio>

namespace platform::gtk {
namespace {

// Length of the UTF-8 sequence at the start of `s`, or 0 when it is not a valid one.
std::size_t utf8Length(std::string_view s) {
  // continuation checks the bound first, so a sequence cut short by the end of `s` gives 0 rather
  // than reading past it.
  const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const auto continuation = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const std::uint8_t lead = b(0);
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 fall through to 0, since they could only start overlong two-byte forms;
  // "\xC3\xA9" gives 2.
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(1) || !continuation(2)) return 0;
    if (lead == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && b(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if (lead == 0xF0 && b(1) < 0x90) return 0;   // overlong
    if (lead == 0xF4 && b(1) >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

void appendEscaped(std::string& out, std::string_view ch) {
  if (ch.size() == 1) {
    const char c = ch[0];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x",
                    static_cast<unsigned>(static_cast<std::uint8_t>(c)));
      out += buf;
    } else {
      out += c;
    }
  } else if (ch == "\xE2\x80\xA8") {
    out += "\\u2028";  // line and paragraph separators end a line in older script grammars
  } else if (ch == "\xE2\x80\xA9") {
    out += "\\u2029";
  } else {
    out += ch;
  }
}

// The parentheses make the function text an expression that is then called: call("f", "1") gives
// "(f)(1)".
std::string call(std::string_view function, std::string_view argument) {
  std::string script = "(";
  script += function;
  script += ")(";
  script += argument;
  script += ")";
  return script;
}

static_assert(static_cast<int>(DocumentWrite::Kind::BodyAttribute) == 0 &&
                  static_cast<int>(DocumentWrite::Kind::BodyStyle) == 1 &&
                  static_cast<int>(DocumentWrite::Kind::InnerHtml) == 2,
              "the write script numbers the kinds this way");

}  // namespace

std::string jsonQuote(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  while (!text.empty()) {
    const std::size_t n = utf8Length(text);
    // Only the one invalid byte is replaced by U+FFFD and skipped, so decoding resumes at the next
    // byte.
    if (n == 0) {
      out += "\\ufffd";
      text.remove_prefix(1);
      continue;
    }
    appendEscaped(out, text.substr(0, n));
    text.remove_prefix(n);
  }
  out += '"';
  return out;
}

std::string writeScript(std::span<const DocumentWrite> group) {
  // IE's body attribute scroll="no" hides the scroll bars; the engine knows the attribute only as
  // an attribute, so the page's overflow follows it.
  static constexpr std::string_view apply = R"(function (writes) {
  var applied = 0;
  for (var i = 0; i < writes.length; i++) {
    var w = writes[i];
    try {
      if (w[0] === 2) {
        var element = document.getElementById(w[1]);
        if (!element) break;
        element.innerHTML = w[2];
      } else {
        var body = document.body;
        if (!body) break;
        if (w[0] === 0) {
          body.setAttribute(w[1], w[2]);
          if (w[1].toLowerCase() === "scroll")
            document.documentElement.style.overflow = w[2].toLowerCase() === "no" ? "hidden" : "";
        } else {
          body.style[w[1]] = w[2];
        }
      }
    } catch (e) {
      break;
    }
    applied++;
  }
  return applied;
})";
  // Each write becomes a [kind, target, value] triple whose kind number the script tests. The
  // script stops at the first write whose element or body is missing, or that throws, and returns
  // how many were applied.
  std::string list = "[";
  for (const DocumentWrite& w : group) {
    if (list.size() > 1) list += ',';
    list += '[';
    list += std::to_string(static_cast<int>(w.kind));
    list += ',';
    list += jsonQuote(w.target);
    list += ',';
    list += jsonQuote(w.value);
    list += ']';
  }
  list += ']';
  return call(apply, list);
}

// Gives null when the element is missing or its value is not a string.
std::string valueScript(std::string_view id) {
  return call(R"(function (id) {
  var element = document.getElementById(id);
  return element && typeof element.value === "string" ? element.value : null;
})",
              jsonQuote(id));
}

std::string checkedScript(std::string_view id) {
  return call(R"(function (id) {
  var element = document.getElementById(id);
  return element && typeof element.checked === "boolean" ? element.checked : null;
})",
              jsonQuote(id));
}

std::string frameCountScript() {
  return "window.frames.length";
}

}  // namespace platform::gtk
