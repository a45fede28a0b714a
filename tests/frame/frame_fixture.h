#pragma once
// A mirror manager over a fixed desktop, dumping into the Debug folder of a private program
// folder, with a manual clock, and the means to hand a mirror the image parts a test wants
// to see in the document.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "capture/debug_dump.h"
#include "capture/mirror_manager.h"
#include "tests/frame/fixed_desktop.h"
#include "tests/frame/temp_dir.h"

namespace qv {

class TFrameFixture : public ::testing::Test {
 protected:
  // Made on first use, so a test can prepare the program folder before the manager exists;
  // the Debug folder is emptied first, as the server does when it starts.
  TMirrorManager& Manager() {
    if (!FManager) {
      FDebug.Empty();
      FManager = std::make_unique<TMirrorManager>(FDesktop, FClock, &FDebug);
    }
    return *FManager;
  }

  // Mirrors every window of the desktop; their captures are white, so they hold no parts.
  void Reconcile() { Manager().Capture(false); }

  TWindowMirror& Mirror(TWindowId AHandle) {
    for (const auto& m : Manager().WinList()) {
      if (m->Handle() == AHandle) return *m;
    }
    throw std::runtime_error("no mirror for handle " + std::to_string(AHandle));
  }

  void AddPart(TWindowId AHandle, const TRect& ARect, const std::string& AType,
               const std::string& ABytes) {
    auto part = std::make_unique<TImagePart>(ARect, AType);
    part->Stream() = ABytes;
    Mirror(AHandle).DiffStreamList().push_back(std::move(part));
  }

  // Raises the document number to ACount.
  void SkipDocuments(int ACount) {
    for (int i = 0; i < ACount; ++i) Manager().getJson("");
  }

  std::filesystem::path DebugDir() const { return FProgram.Path() / "Debug"; }
  void MakeDebugDir() const { std::filesystem::create_directory(DebugDir()); }

  static std::string ReadFile(const std::filesystem::path& APath) {
    std::ifstream in(APath, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + APath.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TManualClock FClock;
  TFixedDesktop FDesktop;
  TTempDir FProgram;
  TDebugDump FDebug{FProgram.Dir()};
  std::unique_ptr<TMirrorManager> FManager;
};

}  // namespace qv
