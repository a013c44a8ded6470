// The trace of a headless run: one JSON object per line, each with the virtual time "t" in
// milliseconds and the "event" name first, then the event's own fields.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/EventLoop.h"

namespace platform::headless {

// What the trace shows in place of a secret (a password, a protected credential).
inline constexpr std::string_view kMasked = "***";

// Text as a JSON string literal; bytes that are not UTF-8 become U+FFFD so every line stays JSON.
std::string jsonQuote(std::string_view text);
bool isValidUtf8(std::string_view text);

// Reads the JSON string literal that starts at text[at] (a double quote) and leaves `at` after its
// closing quote. None when it is malformed.
std::optional<std::string> readJsonString(std::string_view text, std::size_t& at);

// The fields of one trace line, for tests and tools that read traces: strings unquoted, numbers
// and Booleans as written. None when the line is not one flat JSON object.
std::optional<std::map<std::string, std::string>> parseTraceLine(std::string_view line);

class Trace {
 public:
  // A line under construction; it is written (and flushed) when it goes out of scope.
  class Line {
   public:
    Line(Trace* trace, std::string_view event);
    Line(Line&& other) noexcept;
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    Line& operator=(Line&&) = delete;
    ~Line();

    // Adds a field: a string, a whole number or a Boolean. Chains on a named line and on a
    // temporary one (so a temporary can be returned whole).
    template <class V>
    Line& add(std::string_view key, const V& value) & {
      put(key, value);
      return *this;
    }
    template <class V>
    Line&& add(std::string_view key, const V& value) && {
      put(key, value);
      return std::move(*this);
    }

   private:
    template <class V>
    void put(std::string_view key, const V& value) {
      if (!trace_) return;
      if constexpr (std::is_same_v<V, bool>)
        field(key, value ? "true" : "false");
      else if constexpr (std::is_integral_v<V>)
        field(key, std::to_string(static_cast<std::int64_t>(value)));
      else
        field(key, jsonQuote(std::string_view(value)));
    }
    void field(std::string_view key, std::string_view json);

    Trace* trace_;
    std::string text_;
  };

  Trace(std::ostream* out, const EventLoop& clock) : out_(out), clock_(clock) {}

  Line event(std::string_view name) { return Line(out_ ? this : nullptr, name); }

 private:
  friend class Line;
  std::ostream* out_;
  const EventLoop& clock_;
};

}  // namespace platform::headless
