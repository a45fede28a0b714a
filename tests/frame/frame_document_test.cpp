// The frame document, byte for byte.

#include <gtest/gtest.h>

#include <string>

#include "tests/frame/frame_fixture.h"

namespace qv {
namespace {

// Documents below are written as they read: "⇥" for a TAB, line breaks for CR LF.
std::string Doc(std::string AText) {
  std::string out;
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText.compare(i, 3, "⇥") == 0) {
      out += '\t';
      i += 2;
    } else if (AText[i] == '\n') {
      out += "\r\n";
    } else {
      out += AText[i];
    }
  }
  return out;
}

const std::string kPngOne = "\x89PNG part one";
const std::string kPngTwo = "\x89PNG part two!";

class FrameDocument : public TFrameFixture {
 protected:
  // The two windows of the worked example, at document number 6.
  void StageWorkedExample() {
    FDesktop.Add(918, TRect{0, 0, 800, 600});
    FDesktop.Add(655, TRect{100, 50, 740, 530});
    Reconcile();
    SkipDocuments(6);
    AddPart(655, TRect{0, 0, 640, 24}, "png", kPngOne);
    AddPart(655, TRect{10, 40, 110, 90}, "png", kPngTwo);
  }
};

TEST_F(FrameDocument, WorkedExampleCached) {
  StageWorkedExample();
  EXPECT_EQ(Manager().getJson(""), Doc(R"({"windows": [
⇥{ "hwnd":"918","zidx":1,"left":0,"top":0,"width":800,"height":600},
⇥{ "hwnd":"655","zidx":2,"left":100,"top":50,"width":640,"height":480,"imgs": [ { "x":0,"y":0,"w":640,"h":24,"img": "/img?id=007-655-0-0-640-24" } ,{ "x":10,"y":40,"w":100,"h":50,"img": "/img?id=007-655-10-40-110-90" }]}]})"));

  EXPECT_TRUE(Mirror(655).DiffStreamList().empty());
  auto one = Manager().ExtractImageFromCache("007-655-0-0-640-24");
  auto two = Manager().ExtractImageFromCache("007-655-10-40-110-90");
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->ImageType(), "png");
  EXPECT_EQ(two->ImageType(), "png");
  EXPECT_EQ(*one->GetStream(), kPngOne);
  EXPECT_EQ(*two->GetStream(), kPngTwo);
}

TEST_F(FrameDocument, WorkedExampleEmbedded) {
  StageWorkedExample();
  Manager().SetEmbeddedImage(true);
  EXPECT_EQ(Manager().getJson(""), Doc(R"({"windows": [
⇥{ "hwnd":"918","zidx":1,"left":0,"top":0,"width":800,"height":600},
⇥{ "hwnd":"655","zidx":2,"left":100,"top":50,"width":640,"height":480,"imgs": [ { "x":0,"y":0,"w":640,"h":24,"img": "data:image/png;base64,iVBORyBwYXJ0IG9uZQ==" } ,{ "x":10,"y":40,"w":100,"h":50,"img": "data:image/png;base64,iVBORyBwYXJ0IHR3byE=" }]}]})"));

  EXPECT_TRUE(Mirror(655).DiffStreamList().empty());
  EXPECT_EQ(Manager().ExtractImageFromCache("007-655-0-0-640-24"), nullptr);
  EXPECT_EQ(Manager().ExtractImageFromCache("007-655-10-40-110-90"), nullptr);
}

TEST_F(FrameDocument, EmptyDocumentStillRaisesTheNumber) {
  MakeDebugDir();
  const std::string empty = "{\"windows\": [\r\n]}";
  EXPECT_EQ(empty.size(), 17u);
  EXPECT_EQ(Manager().getJson(""), empty);
  EXPECT_EQ(Manager().getJson(""), empty);
  EXPECT_EQ(ReadFile(DebugDir() / "002_json.js"), empty);
}

TEST_F(FrameDocument, WindowWithoutParts) {
  FDesktop.Add(4242, TRect{10, 20, 330, 260});
  Reconcile();
  EXPECT_EQ(Manager().getJson(""), Doc(R"({"windows": [
⇥{ "hwnd":"4242","zidx":1,"left":10,"top":20,"width":320,"height":240}]})"));
}

TEST_F(FrameDocument, WindowWithOnePart) {
  FDesktop.Add(77, TRect{0, 0, 200, 100});
  Reconcile();
  AddPart(77, TRect{5, 6, 25, 16}, "png", kPngOne);
  EXPECT_EQ(Manager().getJson(""), Doc(R"({"windows": [
⇥{ "hwnd":"77","zidx":1,"left":0,"top":0,"width":200,"height":100,"imgs": [ { "x":5,"y":6,"w":20,"h":10,"img": "/img?id=001-77-5-6-25-16" }]}]})"));
}

TEST_F(FrameDocument, WindowToJsonMakesOneObjectAndEmptiesTheParts) {
  FDesktop.Add(655, TRect{100, 50, 740, 530});
  Reconcile();
  SkipDocuments(6);
  AddPart(655, TRect{10, 40, 110, 90}, "png", kPngTwo);
  EXPECT_EQ(
      Manager().WindowToJson(Mirror(655), "/base"),
      R"({ "hwnd":"655","zidx":1,"left":100,"top":50,"width":640,"height":480,"imgs": [ { "x":10,"y":40,"w":100,"h":50,"img": "/base/img?id=006-655-10-40-110-90" }]})");
  EXPECT_TRUE(Mirror(655).DiffStreamList().empty());
  EXPECT_NE(Manager().ExtractImageFromCache("006-655-10-40-110-90"), nullptr);
}

TEST_F(FrameDocument, NegativeEdgesAndHighHandles) {
  // A window partly off the screen, and a handle with its top bit set (printed signed).
  FDesktop.Add(0x80000001u, TRect{-8, -30, 400, 300});
  Reconcile();
  AddPart(0x80000001u, TRect{0, 0, 1, 1}, "png", kPngOne);
  EXPECT_EQ(Manager().getJson(""), Doc(R"({"windows": [
⇥{ "hwnd":"-2147483647","zidx":1,"left":-8,"top":-30,"width":408,"height":330,"imgs": [ { "x":0,"y":0,"w":1,"h":1,"img": "/img?id=001--2147483647-0-0-1-1" }]}]})"));
  EXPECT_NE(Manager().ExtractImageFromCache("001--2147483647-0-0-1-1"), nullptr);
}

TEST_F(FrameDocument, PathPrefixIsInsertedUnchanged) {
  FDesktop.Add(5, TRect{0, 0, 10, 10});
  Reconcile();
  AddPart(5, TRect{0, 0, 10, 10}, "jpeg", "j");
  const std::string doc = Manager().getJson("http://127.0.0.1:8080");
  EXPECT_NE(doc.find("\"img\": \"http://127.0.0.1:8080/img?id=001-5-0-0-10-10\" }"),
            std::string::npos)
      << doc;
}

TEST_F(FrameDocument, Documents999And1000) {
  FDesktop.Add(655, TRect{0, 0, 100, 100});
  Reconcile();
  SkipDocuments(998);
  MakeDebugDir();
  for (const char* number : {"999", "1000"}) {
    AddPart(655, TRect{1, 2, 3, 4}, "png", kPngOne);
    const std::string doc = Manager().getJson("");
    const std::string id = std::string(number) + "-655-1-2-3-4";
    EXPECT_NE(doc.find("/img?id=" + id + "\""), std::string::npos) << doc;
    EXPECT_EQ(ReadFile(DebugDir() / (std::string(number) + "_json.js")), doc);
    EXPECT_EQ(ReadFile(DebugDir() / (id + ".png")), kPngOne);
  }
}

TEST_F(FrameDocument, MixedPartTypesKeepTheirOwnTypes) {
  const struct {
    TRect rect;
    const char* type;
    std::string bytes;
    const char* id;
    const char* embedded;
  } parts[] = {
      {{0, 0, 8, 8}, "png", kPngOne, "001-9-0-0-8-8", "data:image/png;base64,iVBORyBwYXJ0IG9uZQ=="},
      {{0, 8, 8, 16}, "jpeg", "\xff\xd8jpeg", "001-9-0-8-8-16", "data:image/jpeg;base64,/9hqcGVn"},
      {{8, 0, 16, 8}, "bmp", "BMbmp", "001-9-8-0-16-8", "data:image/bmp;base64,Qk1ibXA="},
  };
  FDesktop.Add(9, TRect{0, 0, 16, 16});
  Reconcile();

  for (const auto& p : parts) AddPart(9, p.rect, p.type, p.bytes);
  Manager().getJson("");
  for (const auto& p : parts) {
    auto item = Manager().ExtractImageFromCache(p.id);
    ASSERT_NE(item, nullptr) << p.id;
    EXPECT_EQ(item->ImageType(), p.type);
    EXPECT_EQ(*item->GetStream(), p.bytes);
  }

  Manager().SetEmbeddedImage(true);
  for (const auto& p : parts) AddPart(9, p.rect, p.type, p.bytes);
  const std::string doc = Manager().getJson("");
  size_t at = 0;
  for (const auto& p : parts) {
    at = doc.find(std::string("\"img\": \"") + p.embedded + "\" }", at);
    EXPECT_NE(at, std::string::npos) << p.type << " in " << doc;
  }
}

TEST_F(FrameDocument, ProcessFilterLeavesOtherWindowsOut) {
  FDesktop.Add(1, TRect{0, 0, 50, 50}, 111);
  FDesktop.Add(2, TRect{60, 0, 110, 50}, 222);
  Reconcile();
  Manager().AddProcessId(222);
  AddPart(1, TRect{0, 0, 5, 5}, "png", kPngOne);
  AddPart(2, TRect{0, 0, 5, 5}, "png", kPngTwo);
  EXPECT_EQ(Manager().getJson(""), Doc(R"({"windows": [
⇥{ "hwnd":"2","zidx":2,"left":60,"top":0,"width":50,"height":50,"imgs": [ { "x":0,"y":0,"w":5,"h":5,"img": "/img?id=001-2-0-0-5-5" }]}]})"));
  EXPECT_EQ(Mirror(1).DiffStreamList().size(), 1u);
  EXPECT_EQ(Manager().ExtractImageFromCache("001-1-0-0-5-5"), nullptr);
}

TEST_F(FrameDocument, ClosedWindowsLeaveTheDocument) {
  FDesktop.Add(1, TRect{0, 0, 50, 50});
  FDesktop.Add(2, TRect{60, 0, 110, 50});
  Reconcile();
  FDesktop.Close(1);
  EXPECT_EQ(Manager().getJson(""), Doc(R"({"windows": [
⇥{ "hwnd":"2","zidx":2,"left":60,"top":0,"width":50,"height":50}]})"));
  EXPECT_EQ(Manager().WinList().size(), 1u);
}

}  // namespace
}  // namespace qv
