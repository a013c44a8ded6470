#include "common/cy.h"

namespace cy {

std::string getTagValue(std::string_view text, std::string_view open, std::string_view close) {
  const size_t openAt = text.find(open);
  if (openAt == std::string_view::npos) return {};
  const size_t begin = openAt + open.size();
  const size_t nextOpen = text.find(open, begin);
  const std::string_view segment = text.substr(
      begin, nextOpen == std::string_view::npos ? std::string_view::npos : nextOpen - begin);
  const size_t closeAt = segment.find(close);
  if (closeAt != std::string_view::npos) return std::string(segment.substr(0, closeAt));
  // Without a closing marker in the segment, the field counts only if one occurs elsewhere.
  return text.find(close) == std::string_view::npos ? std::string() : std::string(segment);
}

bool isServerReply(std::string_view reply) {
  return reply.find("success:") != std::string_view::npos ||
         reply.find("error:") != std::string_view::npos;
}

}  // namespace cy
