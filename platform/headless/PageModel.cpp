/*
 * Keeps an editable tree model of a page. HTML is parsed with gumbo and copied into owned Node
 * trees, keeping elements, attributes and text and dropping comments; Page holds the root and a
 * pointer to its body. Reads and writes find elements by id through a depth-first search that
 * returns the first match in document order. Form state lives in attributes and text: an input's
 * value and checked attributes, a textarea's text and a selected option. Inline styles are parsed
 * into declaration lists and written back whole.
 */
#include "platform/headless/PageModel.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>

#include "platform/headless/Trace.h"

namespace platform::headless {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string trim(std::string_view text) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string tagName(const GumboElement& element) {
  // An unknown tag takes the name as written, cut from its brackets and lower-cased, so
  // <My-Widget> becomes "my-widget".
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece original = element.original_tag;
  gumbo_tag_from_original_text(&original);
  return lower(std::string_view(original.data, original.length));
}

std::unique_ptr<Node> convert(const GumboNode& source) {
  auto node = std::make_unique<Node>();
  switch (source.type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& element = source.v.element;
      node->tag = tagName(element);
      for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        // Names are lower-cased so lookups by lower-case name match; values keep their case.
        node->attributes.emplace_back(lower(attribute->name), attribute->value);
      }
      for (unsigned i = 0; i < element.children.length; ++i) {
        if (auto child = convert(*static_cast<const GumboNode*>(element.children.data[i])))
          node->children.push_back(std::move(child));
      }
      return node;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      // Whitespace and CDATA become ordinary text nodes, so textContent includes them.
      node->isElement = false;
      node->text = source.v.text.text;
      return node;
    default:  // comments and the document node carry nothing the model needs
      return nullptr;
  }
}

// Parses HTML with gumbo; `fragment` parses it as the content of a div.
std::unique_ptr<Node> parse(std::string_view html, bool fragment) {
  GumboOptions options = kGumboDefaultOptions;
  if (fragment) options.fragment_context = GUMBO_TAG_DIV;
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  auto root = convert(*output->root);
  // The converted tree holds its own copies of every string, so gumbo's output can be freed here.
  gumbo_destroy_output(&options, output);
  return root;
}

Node* findElement(Node& node, const auto& match) {
  // Pre-order: the node itself is tested before its children, so the first match in document order
  // wins.
  if (node.isElement && match(node)) return &node;
  for (auto& child : node.children) {
    if (Node* found = findElement(*child, match)) return found;
  }
  return nullptr;
}

// Text that the parser would keep exactly as it is: no markup, no character references, nothing
// that the input stream rewrites (CR, NUL, bytes that are not UTF-8).
bool isPlainText(std::string_view html) {
  // The view's length of 4 keeps the NUL in the set; a bare literal would end at it.
  return html.find_first_of(std::string_view("<&\r\0", 4)) == std::string_view::npos &&
         isValidUtf8(html);
}

void setText(Node& element, std::string text) {
  element.children.clear();
  auto child = std::make_unique<Node>();
  child->isElement = false;
  child->text = std::move(text);
  element.children.push_back(std::move(child));
}

bool isCheckable(const Node& element) {
  if (element.tag != "input") return false;
  const std::string* type = element.attribute("type");
  // With no type attribute the input is a text input, which is not checkable.
  const std::string kind = type ? lower(*type) : "";
  return kind == "checkbox" || kind == "radio";
}

// The declarations of an inline style, names in lower case and values trimmed; pieces without a
// colon are dropped.
std::vector<std::pair<std::string, std::string>> styleDeclarations(std::string_view style) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!style.empty()) {
    // Each pass takes the text up to the next semicolon, or to the end, and then drops it and the
    // semicolon. Example: "color: Red;; FONT-Size :2px" gives ("color", "Red") and ("font-size",
    // "2px"); the empty piece has no colon. Splitting at the first colon keeps colons inside
    // values.
    const std::size_t end = std::min(style.find(';'), style.size());
    const std::string_view declaration = style.substr(0, end);
    style.remove_prefix(std::min(end + 1, style.size()));
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    out.emplace_back(lower(trim(declaration.substr(0, colon))),
                     trim(declaration.substr(colon + 1)));
  }
  return out;
}

}  // namespace

const std::string* Node::attribute(std::string_view name) const {
  for (const auto& [key, value] : attributes) {
    // Names compare exactly, so callers pass lower-case names to match parsed attributes.
    if (key == name) return &value;
  }
  return nullptr;
}

void Node::setAttribute(std::string_view name, std::string value) {
  for (auto& [key, existing] : attributes) {
    if (key == name) {
      existing = std::move(value);
      return;
    }
  }
  // An existing attribute keeps its position; a new one goes last.
  attributes.emplace_back(std::string(name), std::move(value));
}

void Node::removeAttribute(std::string_view name) {
  // Every attribute with that name goes, duplicates included.
  std::erase_if(attributes, [&](const auto& attribute) { return attribute.first == name; });
}

std::string Node::textContent() const {
  if (!isElement) return text;
  std::string out;
  // The descendants' text is joined in document order with no separators.
  for (const auto& child : children) out += child->textContent();
  return out;
}

Page::Page(std::string_view html) : root_(parse(html, false)) {
  body_ = findElement(*root_, [](const Node& node) { return node.tag == "body"; });
  if (!body_) {  // gumbo always makes a body; keep the model whole even if it did not
    auto body = std::make_unique<Node>();
    body->tag = "body";
    body_ = body.get();
    root_->children.push_back(std::move(body));
  }
}

Page::Page(Page&&) noexcept = default;
Page& Page::operator=(Page&&) noexcept = default;
Page::~Page() = default;

// With duplicate ids, the first in document order is returned.
Node* Page::elementById(std::string_view id) {
  return findElement(*root_, [&](const Node& node) {
    const std::string* value = node.attribute("id");
    return value && *value == id;
  });
}

void Page::setBodyAttribute(std::string_view name, std::string value) {
  body_->setAttribute(lower(name), std::move(value));
}

// The declaration with the same name is replaced in place, else appended, and the whole attribute
// is rewritten. Example: "color: red" with ("Margin", "0") becomes "color: red; margin: 0", then
// ("COLOR", "blue") gives "color: blue; margin: 0". Pieces without a colon in the old style are
// lost.
void Page::setBodyStyle(std::string_view property, std::string_view value) {
  const std::string* style = body_->attribute("style");
  auto properties = styleDeclarations(style ? std::string_view(*style) : std::string_view());
  const std::string name = lower(property);
  auto same = [&](const auto& declaration) { return declaration.first == name; };
  if (auto found = std::find_if(properties.begin(), properties.end(), same);
      found != properties.end())
    found->second = value;
  else
    properties.emplace_back(name, value);
  std::string updated;
  for (const auto& [key, text] : properties)
    updated += (updated.empty() ? "" : "; ") + key + ": " + text;
  body_->setAttribute("style", updated);
}

bool Page::setInnerHtml(std::string_view id, std::string_view html) {
  Node* element = elementById(id);
  if (!element) return false;
  // Most writes are a single value (a name, a balance): those skip the parser.
  if (html.empty()) {
    element->children.clear();
  } else if (isPlainText(html)) {
    setText(*element, std::string(html));
  } else {
    // Markup is parsed in a div context, and the parsed children replace the element's own.
    element->children = std::move(parse(html, true)->children);
  }
  return true;
}

std::optional<std::string> Page::value(std::string_view id) {
  Node* element = elementById(id);
  if (!element) return std::nullopt;
  // Without a value attribute this is an empty string; nullopt means no such element or a tag that
  // holds no value.
  if (element->tag == "input" || element->tag == "button") {
    const std::string* value = element->attribute("value");
    return value ? *value : std::string();
  }
  if (element->tag == "textarea") return element->textContent();
  if (element->tag == "select") {
    // The first option with a selected attribute wins, else the first option; its value attribute,
    // else its trimmed text, is the result. Example: <option>A</option><option value="b"
    // selected>B</option> gives "b"; without selected it gives "A".
    Node* first = findElement(*element, [](const Node& node) { return node.tag == "option"; });
    Node* chosen = findElement(*element, [](const Node& node) {
      return node.tag == "option" && node.attribute("selected");
    });
    Node* option = chosen ? chosen : first;
    if (!option) return std::string();
    const std::string* value = option->attribute("value");
    return value ? *value : trim(option->textContent());
  }
  return std::nullopt;
}

std::optional<bool> Page::checked(std::string_view id) {
  Node* element = elementById(id);
  if (!element || element->tag != "input") return std::nullopt;
  // Only presence counts, so checked="false" reads true. An input that is not a checkbox reads
  // false, not nullopt.
  return element->attribute("checked") != nullptr;
}

bool Page::isPasswordField(std::string_view id) {
  Node* element = elementById(id);
  const std::string* type = element ? element->attribute("type") : nullptr;
  return type && element->tag == "input" && lower(*type) == "password";
}

bool Page::fill(std::string_view id, std::string text) {
  Node* element = elementById(id);
  if (!element) return false;
  // Checkboxes and radios are refused here; tick() changes them.
  if (element->tag == "input" && !isCheckable(*element)) {
    element->setAttribute("value", std::move(text));
    return true;
  }
  if (element->tag == "textarea") {
    setText(*element, std::move(text));
    return true;
  }
  return false;
}

bool Page::tick(std::string_view id, bool on) {
  Node* element = elementById(id);
  if (!element || !isCheckable(*element)) return false;
  // The attribute's presence is the state that checked() reads.
  if (on)
    element->setAttribute("checked", "checked");
  else
    element->removeAttribute("checked");
  return true;
}

std::optional<std::string> styleProperty(std::string_view style, std::string_view property) {
  const std::string name = lower(property);
  // The first declaration with that name wins, whatever the case of the name.
  for (auto& [key, value] : styleDeclarations(style)) {
    if (key == name) return value;
  }
  return std::nullopt;
}

}  // namespace platform::headless
