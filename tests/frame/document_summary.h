#pragma once
// A frame document as Python's json module reads it (tests/frame/frame_summary.py).

#include <string>
#include <vector>

namespace qv::test {

struct TImgEntry {
  int X = 0, Y = 0, W = 0, H = 0;
  std::string Img;
};

struct TWindowEntry {
  std::string Hwnd;
  int Zidx = 0, Left = 0, Top = 0, Width = 0, Height = 0;
  std::vector<TImgEntry> Imgs;
};

// Throws std::runtime_error when the parser refuses the document.
std::vector<TWindowEntry> ParseDocument(const std::string& ADocument);

}  // namespace qv::test

namespace qv {
class TMirrorManager;
}

namespace qv::test {

// The image file an "img" value names: the bytes of a data: URI, or the item that a
// "/img?id=" URL names, taken out of AManager's cache. Empty when neither holds one.
std::string ImageFileOf(const std::string& AImg, TMirrorManager& AManager);

}  // namespace qv::test
