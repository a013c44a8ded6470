// The headless browser: local pages as page models, guarded document access group by group,
// navigation events, history, and remote addresses recorded as navigations.
#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"
#include "platform/headless/HeadlessDesktop.h"
#include "platform/headless/Widgets.h"

namespace {

using platform::DocumentWrite;
using platform::headless::HeadlessBrowser;

// The start page has body style margin 5px and color red, a panel holding p#old, inputs with and
// without values, a textarea, a select whose second option is selected, checkboxes in both letter
// cases, a plain div and a remote link.
constexpr const char* kStartPage =
    "<html><head><title>start</title></head>"
    "<body style=\"margin: 5px; color: red\"><div id=\"panel\"><p id=\"old\">old</p></div>"
    "<form><input id=\"plain\"><input id=\"named\" value=\"preset\">"
    "<textarea id=\"note\">some text</textarea>"
    "<select id=\"choice\"><option value=\"a\">A</option>"
    "<option value=\"b\" selected>B</option></select>"
    "<input id=\"box\" type=\"checkbox\"><input id=\"ticked\" type=\"CHECKBOX\" checked>"
    "<div id=\"block\">x</div><a id=\"away\" href=\"http://example.test/next\">next</a>"
    "</form></body></html>";

class HeadlessBrowserTest : public ::testing::Test {
 protected:
  // Every open routes the trace into the stream so tests can search for its events. The browser is
  // cast to HeadlessBrowser to reach fill, tick, page and history. The callbacks record
  // completions, errors with their status, and command states as number plus "+" or "-".
  void open(platform::headless::HeadlessOptions options = {}) {
    options.trace = &trace;
    desktop = platform::headless::makeHeadlessDesktop(options);
    desktop->attachServices(services.set->services());
    window = desktop->createWindow({.name = "Form1"});
    browser = static_cast<HeadlessBrowser*>(&window->addBrowser({.name = "mainWb"}));
    browser->onNavigateComplete = [this](const std::string& url) { completed.push_back(url); };
    browser->onNavigateError = [this](const std::string& url, int status) {
      errors.push_back(url + " " + std::to_string(status));
    };
    browser->onCommandStateChange = [this](int command, bool enabled) {
      commands.push_back(std::to_string(command) + (enabled ? "+" : "-"));
    };
  }

  // Writes the HTML to the temp directory and returns its path, which the tests use as the URL.
  std::string page(const std::string& name, const std::string& html) {
    test_support::writeBytes(services.temp / name, html);
    return (services.temp / name).string();
  }

  // Sends the list as one group and returns how many of its writes were applied.
  std::size_t write(std::initializer_list<DocumentWrite> group) {
    return browser->writeDocument(std::vector<DocumentWrite>(group));
  }

  test_support::InstalledServices services;
  std::ostringstream trace;
  std::unique_ptr<platform::headless::HeadlessDesktop> desktop;
  std::unique_ptr<platform::Window> window;
  HeadlessBrowser* browser = nullptr;
  std::vector<std::string> completed, errors, commands;
};

// The innerHTML write replaces the panel's children, so p#old disappears while the new inputs
// become readable.
TEST_F(HeadlessBrowserTest, AFragmentWrittenIntoAnElementCanBeReadAfterwards) {
  open();
  browser->navigate(page("i.htm", kStartPage));
  EXPECT_EQ(write({DocumentWrite::innerHtml(
                "panel",
                "<input id=\"uid\" value=\"demo\"><input id=\"pass\" type=\"password\" "
                "value=\"p w\"><input id=\"inpAutoLogin\" type=\"checkbox\" checked>")}),
            1u);
  EXPECT_EQ(browser->elementValue("uid"), "demo");
  EXPECT_EQ(browser->elementValue("pass"), "p w");
  EXPECT_EQ(browser->elementChecked("inpAutoLogin"), true);
  EXPECT_EQ(browser->elementValue("old"), std::nullopt);  // replaced, so gone
  // A second write replaces the first: what it wrote is found, what it replaced is not.
  EXPECT_EQ(write({DocumentWrite::innerHtml("panel", "<input id=\"other\" value=\"2\">")}), 1u);
  EXPECT_EQ(browser->elementValue("other"), "2");
  EXPECT_EQ(browser->elementValue("uid"), std::nullopt);
  // The trace records the write as an event with window, control, kind and target fields in that
  // order.
  EXPECT_NE(trace.str().find("\"event\":\"document.write\",\"window\":\"Form1\",\"control\":"
                             "\"mainWb\",\"kind\":\"innerHTML\",\"target\":\"panel\""),
            std::string::npos);
}

// Plain values skip the parser; what is read back is what the parser would have made of them.
TEST_F(HeadlessBrowserTest, WrittenTextReadsBackAsTheParserWouldLeaveIt) {
  open();
  browser->navigate(page("i.htm", kStartPage));
  const struct {
    std::string written, read;
  } cases[] = {
      {"演示会员(10001)", "演示会员(10001)"},
      {"88.50", "88.50"},
      {"", ""},
      {"a&amp;b &lt;i&gt;", "a&b <i>"},
      {"line\r\nnext\rlast", "line\nnext\nlast"},
      {"<b>bold</b> text", "bold text"},
      {std::string("nul\0byte", 8), "nulbyte"},
  };
  // Each case overwrites the same textarea. ASSERT stops the loop if a write is not applied, so
  // later reads never run against stale text.
  for (const auto& c : cases) {
    ASSERT_EQ(write({DocumentWrite::innerHtml("note", c.written)}), 1u);
    EXPECT_EQ(browser->elementValue("note"), c.read) << c.written;
  }
}

// The first write applies and the missing element stops the group there, so the count is 1. The
// panel keeps p#old, and the entry after the failure never reaches the trace.
TEST_F(HeadlessBrowserTest, AMissingElementFailsTheRestOfItsGroup) {
  open();
  browser->navigate(page("i.htm", kStartPage));
  EXPECT_EQ(write({DocumentWrite::bodyAttribute("Scroll", "no"),
                   DocumentWrite::innerHtml("missing", "<b>x</b>"),
                   DocumentWrite::innerHtml("panel", "<i id=\"late\">late</i>")}),
            1u);
  EXPECT_EQ(*browser->page()->body().attribute("scroll"), "no");
  EXPECT_EQ(browser->page()->elementById("late"), nullptr);
  EXPECT_NE(browser->page()->elementById("old"), nullptr);
  EXPECT_EQ(trace.str().find("late"), std::string::npos);
  // The next group stands on its own.
  EXPECT_EQ(write({DocumentWrite::innerHtml("panel", "<i id=\"late\">late</i>")}), 1u);
}

// Before any navigation there is no document: writes apply nothing and field reads give nullopt.
TEST_F(HeadlessBrowserTest, NoDocumentBeforeTheFirstNavigation) {
  open();
  EXPECT_EQ(write({DocumentWrite::bodyStyle("border", "0px")}), 0u);
  EXPECT_EQ(browser->elementValue("plain"), std::nullopt);
  EXPECT_EQ(browser->elementChecked("box"), std::nullopt);
}

// With a 300 ms load time the page is in place only when the virtual clock reaches 300. At 299
// writes still fail and no completion has fired; the last millisecond brings both.
TEST_F(HeadlessBrowserTest, APageStillLoadingFailsTheGroupUntilItIsInPlace) {
  open({.pageLoadTime = platform::Milliseconds(300)});
  browser->navigate(page("i.htm", kStartPage));
  EXPECT_EQ(write({DocumentWrite::innerHtml("panel", "x")}), 0u);
  desktop->virtualLoop().advance(platform::Milliseconds(299));
  EXPECT_EQ(write({DocumentWrite::innerHtml("panel", "x")}), 0u);
  EXPECT_TRUE(completed.empty());
  desktop->virtualLoop().advance(platform::Milliseconds(1));
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(write({DocumentWrite::innerHtml("panel", "x")}), 1u);
}

// Without a load time the document is usable at once, but onNavigateComplete runs only when the
// pending events are processed.
TEST_F(HeadlessBrowserTest, WithoutLoadTimeThePageIsInPlaceAtOnceAndCompletionFollows) {
  open();
  const std::string start = page("i.htm", kStartPage);
  browser->navigate(start);
  EXPECT_EQ(write({DocumentWrite::innerHtml("panel", "x")}), 1u);
  EXPECT_TRUE(completed.empty());  // the event comes as a pending event
  desktop->processPendingEvents();
  EXPECT_EQ(completed, std::vector<std::string>{start});
  EXPECT_EQ(browser->locationUrl(), start);
}

// A select reads as its selected option's value, "b". A div has neither a value nor a checked
// state. The checkbox type matches regardless of case. fill and tick return "" on success and
// non-empty text when the element is the wrong kind or absent.
TEST_F(HeadlessBrowserTest, FieldsAnswerLikeTheDocumentObjectModel) {
  open();
  browser->navigate(page("i.htm", kStartPage));
  EXPECT_EQ(browser->elementValue("plain"), "");
  EXPECT_EQ(browser->elementValue("named"), "preset");
  EXPECT_EQ(browser->elementValue("note"), "some text");
  EXPECT_EQ(browser->elementValue("choice"), "b");
  EXPECT_EQ(browser->elementValue("block"), std::nullopt);
  EXPECT_EQ(browser->elementChecked("box"), false);
  EXPECT_EQ(browser->elementChecked("ticked"), true);
  EXPECT_EQ(browser->elementChecked("block"), std::nullopt);

  EXPECT_EQ(browser->fill("plain", "typed 中文"), "");
  EXPECT_EQ(browser->fill("note", "new"), "");
  EXPECT_EQ(browser->tick("box", true), "");
  EXPECT_EQ(browser->tick("ticked", false), "");
  EXPECT_EQ(browser->elementValue("plain"), "typed 中文");
  EXPECT_EQ(browser->elementValue("note"), "new");
  EXPECT_EQ(browser->elementChecked("box"), true);
  EXPECT_EQ(browser->elementChecked("ticked"), false);
  EXPECT_NE(browser->fill("box", "x"), "");
  EXPECT_NE(browser->tick("plain", true), "");
  EXPECT_NE(browser->fill("absent", "x"), "");
}

// All three writes apply. The body-style names merge into the existing style case-insensitively,
// so MARGIN replaces margin: 5px while color: red survives.
TEST_F(HeadlessBrowserTest, BodySettingsMergeIntoTheBodysStyle) {
  open();
  browser->navigate(page("i.htm", kStartPage));
  EXPECT_EQ(
      write({DocumentWrite::bodyAttribute("Scroll", "no"),
             DocumentWrite::bodyStyle("border", "0px"), DocumentWrite::bodyStyle("MARGIN", "0px")}),
      3u);
  const std::string style = *browser->page()->body().attribute("style");
  EXPECT_EQ(platform::headless::styleProperty(style, "margin"), "0px");
  EXPECT_EQ(platform::headless::styleProperty(style, "border"), "0px");
  EXPECT_EQ(platform::headless::styleProperty(style, "color"), "red");
}

TEST_F(HeadlessBrowserTest, AGbkPageIsReadAsItsText) {
  open();
  // "用户" in GBK, as the client's own pages are stored.
  browser->navigate(page("gbk.htm", "<input id=\"who\" value=\"\xD3\xC3\xBB\xA7\">"));
  EXPECT_EQ(browser->elementValue("who"), "用户");
}

TEST_F(HeadlessBrowserTest, BeforeNavigateCancelsOrRewrites) {
  open();
  const std::string start = page("i.htm", kStartPage);
  browser->navigate(start);
  desktop->processPendingEvents();
  browser->onBeforeNavigate = [](platform::BeforeNavigate& navigation) {
    if (navigation.url.starts_with("qlm://")) navigation.cancel = true;
    if (navigation.url.starts_with("http://"))
      navigation.rewrittenUrl = navigation.url + "?sjs=ABCDEFGH";
  };
  browser->navigate("qlm://login/");
  desktop->processPendingEvents();
  EXPECT_EQ(browser->locationUrl(), start);
  EXPECT_EQ(browser->elementValue("named"), "preset");  // the page is as it was

  EXPECT_EQ(browser->followLink("away"), "");
  desktop->processPendingEvents();
  EXPECT_EQ(browser->locationUrl(), "http://example.test/next?sjs=ABCDEFGH");
  EXPECT_NE(trace.str().find("\"event\":\"browser.cancel\",\"window\":\"Form1\",\"control\":"
                             "\"mainWb\",\"url\":\"qlm://login/\""),
            std::string::npos);
  EXPECT_NE(trace.str().find("\"event\":\"browser.navigate\",\"window\":\"Form1\",\"control\":"
                             "\"mainWb\",\"url\":\"http://example.test/next?sjs=ABCDEFGH\""),
            std::string::npos);
}

// A remote address completes as an empty document: a body write applies, but an element write
// finds nothing.
TEST_F(HeadlessBrowserTest, ARemotePageIsAnEmptyDocument) {
  open();
  browser->navigate("http://example.test/Hall.asp?v=soft");
  desktop->processPendingEvents();
  EXPECT_EQ(completed, std::vector<std::string>{"http://example.test/Hall.asp?v=soft"});
  EXPECT_EQ(write({DocumentWrite::bodyAttribute("scroll", "no")}), 1u);
  EXPECT_EQ(write({DocumentWrite::innerHtml("anything", "x")}), 0u);
}

// Both failures report the same status to onNavigateError, and neither completes.
TEST_F(HeadlessBrowserTest, AMissingLocalFileOrAnUnknownSchemeFailsTheNavigation) {
  open();
  const std::string missing = (services.temp / "res" / "none.htm").string();
  browser->navigate(missing);
  browser->navigate("qlm://nobody-cancelled/");
  desktop->processPendingEvents();
  EXPECT_TRUE(completed.empty());
  EXPECT_EQ(errors, (std::vector<std::string>{missing + " -2146697211",
                                              "qlm://nobody-cancelled/ -2146697211"}));
}

// From the expectations, command 2 tracks going back and command 1 going forward. After a then b,
// back is enabled and forward is not; going back flips both.
TEST_F(HeadlessBrowserTest, HistoryGoesBackAndForwardAndReportsTheCommandStates) {
  open();
  const std::string a = page("a.htm", "<p id=\"a\">a</p>");
  const std::string b = page("b.htm", "<p id=\"b\">b</p>");
  browser->goBack();  // nothing to go back to
  browser->navigate(a);
  browser->navigate(b);
  desktop->processPendingEvents();
  EXPECT_EQ(commands, (std::vector<std::string>{"1-", "2-", "1-", "2+"}));
  commands.clear();

  browser->goBack();
  desktop->processPendingEvents();
  EXPECT_EQ(browser->locationUrl(), a);
  EXPECT_NE(browser->page()->elementById("a"), nullptr);
  EXPECT_EQ(commands, (std::vector<std::string>{"1+", "2-"}));
  commands.clear();

  browser->goForward();
  desktop->processPendingEvents();
  EXPECT_EQ(browser->locationUrl(), b);
  EXPECT_EQ(commands, (std::vector<std::string>{"1-", "2+"}));

  browser->goBack();
  browser->navigate(page("c.htm", "<p>c</p>"));  // a new page drops the forward history
  desktop->processPendingEvents();
  // Navigating from a after going back drops b, leaving history as a then c.
  EXPECT_EQ(browser->history().size(), 2u);
  EXPECT_EQ(browser->history().back(), (services.temp / "c.htm").string());
}

// Destroying the window takes its browser with it, and the queued completion is dropped rather
// than run.
TEST_F(HeadlessBrowserTest, EventsOfABrowserDestroyedMeanwhileAreDropped) {
  open();
  browser->navigate(page("i.htm", kStartPage));
  window.reset();  // the window and its browser go before the completion event runs
  desktop->processPendingEvents();
  EXPECT_TRUE(completed.empty());
}

}  // namespace
