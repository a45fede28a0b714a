// The pointer's shape in the capture passes and frame documents: a new shape alone is a
// change, reported once, and the document names the serial of the shape shown after the
// windows; a desktop that cannot tell the shape leaves the document as it was.

#include <gtest/gtest.h>

#include "capture/mirror_manager.h"
#include "platform/scripted/scripted_desktop.h"

namespace qv {
namespace {

class TFixedCursor : public ICursorSource {
 public:
  uint32_t Serial() override { return FSerial; }
  std::optional<TCursorImage> Image() override { return std::nullopt; }
  uint32_t FSerial = 7;
};

class TDesktopWithCursor : public TScriptedDesktop {
 public:
  TDesktopWithCursor() : TScriptedDesktop(TRect{0, 0, 200, 100}) {}
  ICursorSource* CursorSource() override { return FCursor; }
  ICursorSource* FCursor = nullptr;
};

TEST(CursorWatch, ANewShapeIsAChangeOnceAndTheDocumentNamesIt) {
  TDesktopWithCursor desktop;
  TFixedCursor cursor;
  desktop.FCursor = &cursor;
  TManualClock clock;
  TMirrorManager manager(desktop, clock);
  EXPECT_TRUE(manager.Capture(false));  // the first shape
  EXPECT_EQ(manager.getJson(""), "{\"windows\": [\r\n],\"cursor\":7}");
  EXPECT_FALSE(manager.Capture(false));
  cursor.FSerial = 9;
  EXPECT_TRUE(manager.Capture(false));
  EXPECT_FALSE(manager.Capture(false));  // reported by the pass that found it
  EXPECT_EQ(manager.getJson(""), "{\"windows\": [\r\n],\"cursor\":9}");
}

TEST(CursorWatch, WithoutAShapeTheDocumentIsAsBefore) {
  TDesktopWithCursor desktop;
  TManualClock clock;
  TMirrorManager manager(desktop, clock);
  EXPECT_FALSE(manager.Capture(false));
  EXPECT_EQ(manager.getJson(""), "{\"windows\": [\r\n]}");
}

}  // namespace
}  // namespace qv
