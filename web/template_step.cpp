#include "web/template_step.h"

#include "web/ascii_text.h"

namespace qv {
namespace {

// The tag's name: its text after "<#" up to a blank or its end.
std::string_view TagName(std::string_view ATag) {
  size_t end = 0;
  while (end < ATag.size() && static_cast<unsigned char>(ATag[end]) > 32) ++end;
  return ATag.substr(0, end);
}

}  // namespace

std::string ApplyTemplate(std::string_view APage) {
  std::string out;
  out.reserve(APage.size());
  size_t i = 0;
  int rowsDepth = 0;  // inside TABLE_ROWS blocks, nothing is kept
  while (i < APage.size()) {
    size_t open = APage.find("<#", i);
    size_t close = open == std::string_view::npos ? open : APage.find('>', open + 2);
    if (close == std::string_view::npos) {
      if (rowsDepth == 0) out.append(APage.substr(i));
      break;
    }
    if (rowsDepth == 0) out.append(APage.substr(i, open - i));
    std::string_view name = TagName(APage.substr(open + 2, close - open - 2));
    if (SameTextAscii(name, "TABLE_ROWS")) {
      ++rowsDepth;
    } else if (SameTextAscii(name, "/TABLE_ROWS") && rowsDepth > 0) {
      --rowsDepth;
    }
    i = close + 1;
  }
  return out;
}

}  // namespace qv
