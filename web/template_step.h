#pragma once
// The template step of page answers, with an empty tag list: every "<#...>" tag is dropped,
// and so is a block from "<#TABLE_ROWS...>" to its "<#/TABLE_ROWS>".

#include <string>
#include <string_view>

namespace qv {

std::string ApplyTemplate(std::string_view APage);

}  // namespace qv
