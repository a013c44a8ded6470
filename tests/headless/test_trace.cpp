// The trace's JSON lines and the masking of secrets in them.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/headless/RecordingServices.h"
#include "platform/headless/Trace.h"
#include "platform/headless/VirtualLoop.h"

namespace {

using platform::headless::jsonQuote;
using platform::headless::maskPassword;

TEST(Trace, QuotesTextAsJson) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
      {"line\r\nbreak\ttab", "\"line\\r\\nbreak\\ttab\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"中文", "\"中文\""},
      {"bad \xC3 byte \xFF", "\"bad \xEF\xBF\xBD byte \xEF\xBF\xBD\""},
      {"overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(jsonQuote(text), json) << json;
}

TEST(Trace, WritesOneObjectPerLineWithTheVirtualTime) {
  platform::headless::VirtualLoop loop;
  std::ostringstream out;
  platform::headless::Trace trace(&out, loop);
  trace.event("first").add("text", "a").add("number", -3).add("flag", true);
  loop.pause(platform::Milliseconds(1500));
  {
    auto line = trace.event("second");
    line.add("count", std::int64_t{1} << 40);
  }
  EXPECT_EQ(out.str(),
            "{\"t\":0,\"event\":\"first\",\"text\":\"a\",\"number\":-3,\"flag\":true}\n"
            "{\"t\":1500,\"event\":\"second\",\"count\":1099511627776}\n");
}

TEST(Trace, MasksTheValueOfPassInAddresses) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://h/a.asp?uid=1&pass=ABC&v=2", "http://h/a.asp?uid=1&pass=***&v=2"},
      {"http://h/a.asp?pass=ABC", "http://h/a.asp?pass=***"},
      {"http://h/a.asp?uid=1&pass=&v=2", "http://h/a.asp?uid=1&pass=&v=2"},
      {"http://h/a.asp?newpass=ABC&pass=D#top", "http://h/a.asp?newpass=ABC&pass=***#top"},
      {"http://h/a.asp?pass=A&x=1&pass=B", "http://h/a.asp?pass=***&x=1&pass=***"},
      {"http://h/pass=/x", "http://h/pass=/x"},
  };
  for (const auto& [url, masked] : cases) EXPECT_EQ(maskPassword(url), masked) << url;
}

}  // namespace
