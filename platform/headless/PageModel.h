// The headless browser's model of a page: just enough of a document to find elements by id,
// replace their content, read and set form fields, and change the body's settings.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::headless {

struct Node {
  bool isElement = true;
  std::string tag;                                              // lower case; empty for text
  std::string text;                                             // text nodes only
  std::vector<std::pair<std::string, std::string>> attributes;  // names lower case
  std::vector<std::unique_ptr<Node>> children;

  const std::string* attribute(std::string_view name) const;
  void setAttribute(std::string_view name, std::string value);
  void removeAttribute(std::string_view name);
  std::string textContent() const;
};

class Page {
 public:
  // Parses a whole document; the result always has a body.
  explicit Page(std::string_view html);
  Page(Page&&) noexcept;
  Page& operator=(Page&&) noexcept;
  ~Page();

  Node& body() { return *body_; }
  // The first element in document order with that id.
  Node* elementById(std::string_view id);

  void setBodyAttribute(std::string_view name, std::string value);
  void setBodyStyle(std::string_view property, std::string_view value);
  // Replaces the element's content with the parsed fragment; false when there is no such element.
  bool setInnerHtml(std::string_view id, std::string_view html);

  // A form field's value (input, textarea, select, button); none for a missing element or one that
  // has no value.
  std::optional<std::string> value(std::string_view id);
  // A checkbox's or radio button's state; none for a missing element or one that is not an input.
  std::optional<bool> checked(std::string_view id);
  bool isPasswordField(std::string_view id);
  // What a person does: type into a field, tick or clear a box. False when the element cannot take
  // it.
  bool fill(std::string_view id, std::string text);
  bool tick(std::string_view id, bool on);

 private:
  std::unique_ptr<Node> root_;
  Node* body_ = nullptr;
};

// The value of one property in an inline style ("border: 0px; margin: 0px"); none when absent.
std::optional<std::string> styleProperty(std::string_view style, std::string_view property);

}  // namespace platform::headless
