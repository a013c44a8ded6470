/*
 * Reads a script one line at a time and splits each line into words. It traces the line, with text
 * typed into a password field masked, then runs it either as an action the program registered or
 * as a built-in handler chosen by the first word. Built-in handlers resolve "Window.control" or
 * bare control names on the headless desktop and check their arguments. They then act on controls,
 * browsers, menus, the tray icon, windows, the network switch or the virtual clock. Pending
 * desktop events are processed after each action, and the first failing line ends the run with 2.
 */
#include "platform/headless/ScriptDriver.h"

#include <charconv>
#include <fstream>
#include <iostream>
#include <memory>

#include "platform/headless/Trace.h"
#include "platform/headless/VirtualLoop.h"
#include "platform/headless/Widgets.h"

namespace platform::headless {

namespace {

// One script line cut into words; `rest(k)` is the line from word k on, as written.
class Words {
 public:
  // Keeps each word's start offset beside its text so rest() can return the line with its original
  // spacing. Only spaces and tabs separate words.
  explicit Words(const std::string& line) : line_(line) {
    std::size_t at = 0;
    for (;;) {
      at = line_.find_first_not_of(" \t", at);
      if (at == std::string::npos) break;
      const std::size_t end = std::min(line_.find_first_of(" \t", at), line_.size());
      starts_.push_back(at);
      words_.push_back(line_.substr(at, end - at));
      at = end;
    }
  }

  std::size_t size() const { return words_.size(); }
  const std::string& operator[](std::size_t k) const { return words_[k]; }
  // Cuts the original line from word k's start and trims trailing blanks and carriage returns. For
  // "fill b id  two  words ", rest(3) gives "two  words". Past the last word it gives an empty
  // string.
  std::string rest(std::size_t k) const {
    if (k >= words_.size()) return {};
    std::string text = line_.substr(starts_[k]);
    text.erase(text.find_last_not_of(" \t\r") + 1);
    return text;
  }
  std::vector<std::string> from(std::size_t k) const {
    // Clamps k so that asking past the end gives an empty list rather than an iterator beyond the
    // end.
    return {words_.begin() + static_cast<std::ptrdiff_t>(std::min(k, words_.size())), words_.end()};
  }

 private:
  std::string line_;
  std::vector<std::size_t> starts_;
  std::vector<std::string> words_;
};

// A script's text argument: the rest of the line, or one JSON string literal (for blanks at the
// ends, quotes or line breaks).
std::optional<std::string> textArgument(const std::string& raw) {
  // Only an argument that starts with a quote is decoded; anything else, including text with
  // quotes further in, is taken literally.
  if (raw.empty() || raw.front() != '"') return raw;
  std::size_t at = 0;
  std::optional<std::string> text = readJsonString(raw, at);
  // readJsonString advances `at` past what it read, so anything short of the whole argument is
  // rejected.
  if (at != raw.size()) return std::nullopt;  // unterminated, or text after the closing quote
  return text;
}

template <class Number>
std::optional<Number> number(const std::string& word) {
  Number value{};
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars must use up the whole word, so "12ms" gives none. from_chars also rejects a leading
  // '+' or blank.
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

class Driver {
 public:
  Driver(HeadlessDesktop& desktop, const ScriptOptions& options)
      : desktop_(desktop), options_(options) {}

  // Performs one action; returns an error text, empty on success.
  std::string perform(const Words& words);
  // The action as the trace shows it: text typed into a password field is masked.
  std::string traced(const Words& words);
  bool quitByScript() const { return quitByScript_; }

 private:
  using Handler = std::string (Driver::*)(const Words&);
  // Each count is only a minimum; handlers that allow optional trailing words check the exact
  // shape themselves.
  static const std::map<std::string, std::pair<Handler, std::size_t>>& handlers();

  std::string wait(const Words& words);
  std::string follow(const Words& words);
  std::string link(const Words& words);
  std::string fill(const Words& words);
  std::string tick(const Words& words);
  std::string click(const Words& words);
  std::string slider(const Words& words);
  std::string menu(const Words& words);
  std::string tray(const Words& words);
  std::string event(const Words& words);
  std::string network(const Words& words);
  std::string mouse(const Words& words);
  std::string drag(const Words& words);
  std::string close(const Words& words);
  std::string quit(const Words& words);

  template <class T>
  T* find(const std::string& reference, const char* kind, std::string& error);
  HeadlessWindow* window(const std::string& name, std::string& error);
  // Runs an action that may pop up a menu; `choose ITEM` after word `at` names the item to take.
  std::string withMenuChoice(const Words& words, std::size_t at, const std::function<void()>& act);

  HeadlessDesktop& desktop_;
  const ScriptOptions& options_;
  bool quitByScript_ = false;
};

const std::map<std::string, std::pair<Driver::Handler, std::size_t>>& Driver::handlers() {
  // Each action with the least number of words it needs after its name.
  static const std::map<std::string, std::pair<Handler, std::size_t>> table{
      {"wait", {&Driver::wait, 1}},       {"follow", {&Driver::follow, 2}},
      {"link", {&Driver::link, 2}},       {"fill", {&Driver::fill, 2}},
      {"tick", {&Driver::tick, 3}},       {"click", {&Driver::click, 1}},
      {"slider", {&Driver::slider, 2}},   {"menu", {&Driver::menu, 1}},
      {"tray", {&Driver::tray, 1}},       {"event", {&Driver::event, 2}},
      {"network", {&Driver::network, 1}}, {"mouse", {&Driver::mouse, 1}},
      {"drag", {&Driver::drag, 3}},       {"close", {&Driver::close, 1}},
      {"quit", {&Driver::quit, 0}},
  };
  return table;
}

std::string Driver::perform(const Words& words) {
  const std::string& action = words[0];
  // A program's own actions are looked up first, so they take precedence over a built-in of the
  // same name, and they get the remaining words with no count check.
  if (auto own = options_.actions.find(action); own != options_.actions.end())
    return own->second(words.from(1));
  auto found = handlers().find(action);
  if (found == handlers().end()) return "unknown action \"" + action + "\"";
  const auto [handler, needed] = found->second;
  // runScript never passes an empty line, so size() - 1 cannot wrap. "tick b id" has two words
  // after "tick", which needs three, and yields "\"tick\" needs 3 arguments".
  if (words.size() - 1 < needed)
    return "\"" + action + "\" needs " + std::to_string(needed) + " argument" +
           (needed == 1 ? "" : "s");
  return (this->*handler)(words);
}

std::string Driver::traced(const Words& words) {
  // Called before perform, so a failed lookup here is ignored and the line is traced as written,
  // while perform then reports the error. Only the text after the field id is masked.
  if (words[0] != "fill" || words.size() < 4) return words.rest(0);
  std::string ignored;
  auto* browser = find<HeadlessBrowser>(words[1], "browser", ignored);
  if (!browser || !browser->isPasswordField(words[2])) return words.rest(0);
  return words[0] + " " + words[1] + " " + words[2] + " " + std::string(kMasked);
}

HeadlessWindow* Driver::window(const std::string& name, std::string& error) {
  HeadlessWindow* found = desktop_.findWindow(name);
  if (!found) error = "no window \"" + name + "\"";
  return found;
}

template <class T>
T* Driver::find(const std::string& reference, const char* kind, std::string& error) {
  Control* control = nullptr;
  // The part before the first dot names the window and the rest names the control.
  if (const std::size_t dot = reference.find('.'); dot != std::string::npos) {
    HeadlessWindow* owner = window(reference.substr(0, dot), error);
    if (!owner) return nullptr;
    control = owner->control(reference.substr(dot + 1));
  } else {
    // Without a dot, every window is searched. A name found twice is an error listing both places:
    // "ok" in Form1 and Form2 gives "(Form1.ok, Form2.ok)".
    std::string places;
    for (HeadlessWindow* candidate : desktop_.windows()) {
      if (Control* match = candidate->control(reference)) {
        places += (control ? ", " : "") + candidate->name() + "." + reference;
        if (control) {
          error = "\"" + reference + "\" is in more than one window (" + places + ")";
          return nullptr;
        }
        control = match;
      }
    }
  }
  if (!control) {
    error = "no control \"" + reference + "\"";
    return nullptr;
  }
  // The dynamic_cast checks the control's kind, so "follow Form1.btn x" on a button fails with "is
  // not a browser".
  T* typed = dynamic_cast<T*>(control);
  if (!typed) error = "\"" + reference + "\" is not a " + kind;
  return typed;
}

std::string Driver::withMenuChoice(const Words& words, std::size_t at,
                                   const std::function<void()>& act) {
  std::optional<std::string> choice;
  if (words.size() > at) {
    // Any trailing words must be exactly "choose ITEM"; any other extra words fail.
    if (words[at] != "choose" || words.size() != at + 2) return "expected \"choose ITEM\"";
    choice = words[at + 1];
  }
  // The choice is armed before the action runs so that a menu it pops up can take it. It is
  // cleared afterwards so it cannot answer a later menu.
  desktop_.chooseFromNextMenu(choice);
  act();
  // Whether the choice was taken is judged only by whether the desktop still holds it after the
  // action.
  const bool taken = !desktop_.pendingMenuChoice();
  desktop_.chooseFromNextMenu(std::nullopt);
  if (!taken) return "no pop-up menu offered \"" + *choice + "\"";
  return {};
}

std::string Driver::wait(const Words& words) {
  // Negative or non-numeric values are rejected; otherwise the virtual clock moves by exactly that
  // many milliseconds.
  const auto ms = number<long long>(words[1]);
  if (!ms || *ms < 0) return "wait needs a number of milliseconds";
  desktop_.virtualLoop().advance(Milliseconds(*ms));
  return {};
}

std::string Driver::follow(const Words& words) {
  std::string error;
  if (auto* browser = find<HeadlessBrowser>(words[1], "browser", error))
    browser->navigate(words[2]);
  return error;
}

std::string Driver::link(const Words& words) {
  std::string error;
  if (auto* browser = find<HeadlessBrowser>(words[1], "browser", error))
    error = browser->followLink(words[2]);
  return error;
}

std::string Driver::fill(const Words& words) {
  std::string error;
  auto* browser = find<HeadlessBrowser>(words[1], "browser", error);
  if (!browser) return error;
  // The text begins at the fourth word with its spacing kept. When it is missing, rest gives an
  // empty string, so "fill b id" fills the field with nothing.
  const std::optional<std::string> text = textArgument(words.rest(3));
  if (!text) return "the text is not a well-formed quoted string";
  return browser->fill(words[2], *text);
}

std::string Driver::tick(const Words& words) {
  // Checked before the lookup, so a bad state word is reported even when the browser is missing
  // too.
  if (words[3] != "on" && words[3] != "off") return "tick needs on or off";
  std::string error;
  if (auto* browser = find<HeadlessBrowser>(words[1], "browser", error))
    error = browser->tick(words[2], words[3] == "on");
  return error;
}

std::string Driver::click(const Words& words) {
  std::string error;
  Control* control = find<Control>(words[1], "control", error);
  if (!control) return error;
  // A disabled control is refused before any menu choice is armed.
  if (!control->enabled()) return "\"" + words[1] + "\" is disabled";
  // Words from the third one on name the menu choice, as in "click Form1.btn choose Item". The
  // click handler is called only when one is set.
  return withMenuChoice(words, 2, [control] {
    if (auto handler = control->onClick) handler();
  });
}

std::string Driver::slider(const Words& words) {
  std::string error;
  auto* target = find<Slider>(words[1], "slider", error);
  if (!target) return error;
  // The number is checked before the enabled state. The new value is set first, then the slider's
  // click handler runs.
  const auto value = number<int>(words[2]);
  if (!value) return "slider needs a whole number";
  if (!target->enabled()) return "\"" + words[1] + "\" is disabled";
  target->setValue(*value);
  if (auto handler = target->onClick) handler();
  return {};
}

std::string Driver::menu(const Words& words) {
  if (words.size() != 2) return "menu takes one item name";
  // Menus are tried in desktop order, and the first one that accepts the item wins.
  for (HeadlessMenu* candidate : desktop_.menus()) {
    if (candidate->choose(words[1])) return {};
  }
  return "no menu item \"" + words[1] + "\" that can be chosen";
}

std::string Driver::tray(const Words& words) {
  if (words[1] != "left" && words[1] != "right") return "tray needs left or right";
  HeadlessTray* icon = nullptr;
  // The last icon in desktop order that is not removed is the one clicked.
  for (HeadlessTray* candidate : desktop_.trayIcons()) {
    if (!candidate->removed()) icon = candidate;
  }
  if (!icon) return "there is no tray icon";
  const bool left = words[1] == "left";
  return withMenuChoice(words, 2, [icon, left] { icon->click(left); });
}

std::string Driver::event(const Words& words) {
  std::string error;
  auto* browser = find<HeadlessBrowser>(words[1], "browser", error);
  if (!browser) return error;
  const std::string& kind = words[2];
  const std::vector<std::string> values = words.from(3);
  // Requires exactly `count` numeric words after the event kind; "event b progress 5" fails
  // because progress needs two.
  auto numbers = [&](std::size_t count) -> std::optional<std::vector<long>> {
    if (values.size() != count) return std::nullopt;
    std::vector<long> out;
    for (const std::string& value : values) {
      auto parsed = number<long>(value);
      if (!parsed) return std::nullopt;
      out.push_back(*parsed);
    }
    return out;
  };
  if (kind == "error") {
    auto status = numbers(1);
    if (!status) return "event error needs a status code";
    // A handler that is not set is skipped, and the action still succeeds.
    if (auto handler = browser->onNavigateError) handler(browser->locationUrl(), (*status)[0]);
  } else if (kind == "progress") {
    auto progress = numbers(2);
    if (!progress) return "event progress needs PROGRESS and MAX";
    if (auto handler = browser->onProgressChange) handler((*progress)[0], (*progress)[1]);
  } else if (kind == "command") {
    auto command = numbers(2);
    // The second number must be 0 or 1 and is passed on as a bool.
    if (!command || ((*command)[1] != 0 && (*command)[1] != 1))
      return "event command needs COMMAND and 0 or 1";
    if (auto handler = browser->onCommandStateChange)
      handler(static_cast<int>((*command)[0]), (*command)[1] == 1);
  } else if (kind == "downloadbegin") {
    if (!values.empty()) return "event downloadbegin takes nothing more";
    if (auto handler = browser->onDownloadBegin) handler();
  } else {
    return "unknown browser event \"" + kind + "\" (error, progress, command, downloadbegin)";
  }
  return {};
}

std::string Driver::network(const Words& words) {
  if (words.size() != 2 || (words[1] != "on" && words[1] != "off"))
    return "network needs on or off";
  desktop_.setNetwork(words[1] == "on");
  return {};
}

std::string Driver::mouse(const Words& words) {
  std::string error;
  if (HeadlessWindow* target = window(words[1], error)) {
    const Rect bounds = target->bounds();
    // The pointer goes to the window's centre by integer halves of its size: 801 by 600 gives
    // (400, 300).
    target->mouseMove({bounds.width / 2, bounds.height / 2});
  }
  return error;
}

std::string Driver::drag(const Words& words) {
  std::string error;
  HeadlessWindow* target = window(words[1], error);
  if (!target) return error;
  const auto dx = number<int>(words[2]);
  const auto dy = number<int>(words[3]);
  // Both offsets must parse as whole numbers before the window is dragged.
  if (!dx || !dy) return "drag needs DX and DY in twips";
  target->drag(*dx, *dy);
  return {};
}

std::string Driver::close(const Words& words) {
  std::string error;
  if (HeadlessWindow* target = window(words[1], error)) target->requestClose();
  return error;
}

std::string Driver::quit(const Words& words) {
  if (words.size() != 1) return "quit takes nothing more";
  // The flag lets runScript stop after this line's events are processed, even when the virtual
  // loop was not asked to quit.
  quitByScript_ = true;
  if (options_.onQuit) options_.onQuit();
  return {};
}

}  // namespace

int runScript(HeadlessDesktop& desktop, std::istream& script, std::ostream& errors,
              const ScriptOptions& options) {
  Driver driver(desktop, options);
  VirtualLoop& loop = desktop.virtualLoop();
  std::string line;
  // The count includes blank and comment lines, so reported numbers match the file. The loop also
  // stops once the virtual loop has been asked to quit.
  for (int number = 1; !loop.quitRequested() && std::getline(script, line); ++number) {
    // Drops a CRLF line end so the last word does not carry '\r'.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const Words words(line);
    if (words.size() == 0 || words[0].starts_with("#")) continue;
    // The line is traced before it runs, so a failing line still appears in the trace.
    desktop.trace().event("script").add("line", number).add("action", driver.traced(words));
    const std::string error = driver.perform(words);
    if (!error.empty()) {
      errors << "script line " << number << ": " << error << "\n";
      // Stops at the first error without writing a "quit" trace event.
      return 2;
    }
    // Events queued by the action are handled before the next line is read.
    desktop.processPendingEvents();
    if (driver.quitByScript()) break;
  }
  // The loop's exit code is used whenever the loop was asked to quit, whatever stopped the script;
  // otherwise the result is 0.
  const int code = loop.quitRequested() ? loop.exitCode() : 0;
  desktop.trace().event("quit").add("exitCode", code);
  return code;
}

std::string takeHeadlessArguments(std::vector<std::string>& arguments, HeadlessCommandLine& out) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Flags may come in any order, so --headless can follow --script.
    if (argument == "--headless") {
      out.headless = true;
    } else if (argument == "--script" || argument == "--trace") {
      // The next argument is taken as the file name whatever it looks like, even one starting with
      // "--". Returning here leaves `arguments` unchanged.
      if (i + 1 >= arguments.size()) return argument + " needs a file name (or - )";
      (argument == "--script" ? out.script : out.trace) = arguments[++i];
    } else {
      kept.push_back(argument);
    }
  }
  // On this error `arguments` is also left unchanged; only success replaces it with the remaining
  // arguments in their order.
  if ((out.script || out.trace) && !out.headless) return "--script and --trace need --headless";
  arguments = std::move(kept);
  return {};
}

int runHeadless(const HeadlessCommandLine& commandLine, HeadlessOptions options,
                const std::function<ProgramObjects(HeadlessDesktop&, ScriptOptions&)>& start,
                std::ostream& errors) {
  std::ofstream traceFile;
  // Both files are opened before the desktop is made, so a bad path fails with 2 before the
  // program starts. An existing trace file is truncated.
  if (commandLine.trace && *commandLine.trace != "-") {
    traceFile.open(*commandLine.trace, std::ios::binary | std::ios::trunc);
    if (!traceFile) {
      errors << "cannot write the trace file " << *commandLine.trace << "\n";
      return 2;
    }
  }
  // With "-" the trace goes to standard output.
  if (commandLine.trace) options.trace = traceFile.is_open() ? &traceFile : &std::cout;

  std::ifstream scriptFile;
  if (commandLine.script && *commandLine.script != "-") {
    scriptFile.open(*commandLine.script, std::ios::binary);
    if (!scriptFile) {
      errors << "cannot read the script file " << *commandLine.script << "\n";
      return 2;
    }
  }

  auto desktop = makeHeadlessDesktop(options);
  ScriptOptions script;
  // Declared after the desktop, so it is destroyed first.
  const ProgramObjects program = start(*desktop, script);  // destroyed before the desktop
  // Events queued while the program started are handled before the first script line or the free
  // run.
  desktop->processPendingEvents();
  // Without a script, the virtual loop runs on its own and its result is the exit code.
  if (!commandLine.script) return desktop->virtualLoop().run();
  std::istream& input = scriptFile.is_open() ? static_cast<std::istream&>(scriptFile) : std::cin;
  return runScript(*desktop, input, errors, script);
}

}  // namespace platform::headless
