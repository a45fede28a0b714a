// A test program that runs the server engine over the scripted desktop, so the HTTP tests
// can stage what a real X server cannot (a JPEG quality of 0 hitting a change, a region of
// 127 rectangles) and read back the recorded mouse events.
//
//   qv-web-test-server [--x11] DOCDIR [SETTINGS PROGRAM]
// With --x11 it serves the X desktop of DISPLAY instead (window, fill and close then answer
// an error; mouse events are still only recorded).
// Prints "port N" once listening on a free port, "status TEXT" for every status line, and
// answers one line per command on stdin:
//   window L T R B          -> window HANDLE   (a new window on top, white)
//   fill HANDLE L T R B RRGGBB -> done         (window coordinates)
//   close HANDLE            -> done
//   options                 -> options CANVAS EMBED JPEG QUALITY PIXELFORMAT GRAYSCALE
//   mouse                   -> mouse FLAGS,DX,DY ... (every event since the last call)
//   start PORT / stop       -> done (the status line follows on its own)
//   port                    -> port N (0 when not listening)
//   passes N                -> passes MICROSECONDS (mean wall time of N capture passes)
//   passparts               -> passparts N (the parts the capture passes have made so far)
//   cacheimages FIRST N BYTES -> done (N png items "bFIRST".. of BYTES bytes in the cache)
//   quit
#include <chrono>
#include <iostream>
#include <istream>
#include <memory>
#include <string>

#include "capture/mirror_manager.h"
#include "platform/clock.h"
#include "platform/scripted/recording_mouse_sink.h"
#include "platform/scripted/scripted_desktop.h"
#include "tests/support/engine_script.h"
#include "web/server_engine.h"
#ifdef QV_WEB_TEST_X11
#include "platform/x11/x11_desktop.h"
#endif

using qv::test::SayLine;

int main(int argc, char** argv) {
  bool x11 = argc > 1 && std::string(argv[1]) == "--x11";
  if (x11) {
    --argc;
    ++argv;
  }
  if (argc != 2 && argc != 4) {
    std::cerr << "usage: qv-web-test-server [--x11] DOCDIR [SETTINGS PROGRAM]\n";
    return 2;
  }
  qv::TScriptedDesktop desktop(qv::TRect{0, 0, 1920, 1080});
  std::unique_ptr<qv::IDesktop> xDesktop;
  if (x11) {
#ifdef QV_WEB_TEST_X11
    xDesktop = std::make_unique<qv::TX11Desktop>();
#else
    std::cerr << "built without X11\n";
    return 2;
#endif
  }
  qv::TRecordingMouseSink mouse(1920, 1080);
  qv::TSystemClock clock;
  qv::TServerEngineCallbacks callbacks;
  callbacks.OnStatus = [](const std::string& s) { SayLine("status " + s); };
  qv::TServerEngine engine(x11 ? *xDesktop : desktop, mouse, clock, argv[1],
                           argc == 4 ? argv[2] : "", argc == 4 ? argv[3] : "", callbacks, {},
                           qv::TServerPeriods::FromEnvironment());
  qv::test::StartAndSayPort(engine);

  // The scripted desktop's commands have no place on the X desktop.
  qv::test::RunCommands(
      engine, x11 ? nullptr : &desktop,
      [&](const std::string& cmd, std::istream& in, const std::string&) {
        if (x11 && (cmd == "window" || cmd == "fill" || cmd == "close")) {
          SayLine("error the X desktop is changed by its own clients");
        } else if (cmd == "close") {
          qv::TWindowId h;
          in >> h;
          engine.RunOnEngine([&] { desktop.Close(h); });
          SayLine("done");
        } else if (cmd == "options") {
          std::string text;
          engine.RunOnEngine([&] {
            qv::TMirrorManager& m = engine.MirrorManager();
            text = "options " + std::to_string(m.UseCanvas()) + " " +
                   std::to_string(m.EmbeddedImage()) + " " + std::to_string(m.UseJpeg()) + " " +
                   std::to_string(m.JpgQuality()) + " " + std::to_string(int(m.JpgPixelFormat())) +
                   " " + std::to_string(m.JpgGrayscale());
          });
          SayLine(text);
        } else if (cmd == "mouse") {
          std::string text = "mouse";
          engine.RunOnEngine([&] {
            for (const auto& e : mouse.Events()) {
              text += " " + std::to_string(e.X) + "," + std::to_string(e.Y) + "," +
                      std::to_string(static_cast<int>(e.Button)) + "," + std::to_string(e.Press);
            }
            mouse.Clear();
          });
          SayLine(text);
        } else if (cmd == "start") {
          std::string port;
          in >> port;
          engine.Start(port);
          SayLine("done");
        } else if (cmd == "passes") {
          int n = 1;
          in >> n;
          double mean = 0;
          engine.RunOnEngine([&] {
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < n; ++i) engine.MirrorManager().Capture(false);
            std::chrono::duration<double, std::micro> spent =
                std::chrono::steady_clock::now() - start;
            mean = spent.count() / n;
          });
          SayLine("passes " + std::to_string(mean));
        } else if (cmd == "passparts") {
          uint64_t n = 0;
          engine.RunOnEngine([&] { n = engine.MirrorManager().PassParts(); });
          SayLine("passparts " + std::to_string(n));
        } else if (cmd == "cacheimages") {
          int first = 0, n = 0;
          size_t bytes = 0;
          in >> first >> n >> bytes;
          engine.RunOnEngine([&] {
            qv::TImagePart part(qv::TRect{0, 0, 10, 10}, "png");
            part.FStream.assign(bytes, 'x');
            for (int i = 0; i < n; ++i) {
              engine.MirrorManager().AddImageToCache("b" + std::to_string(first + i), part);
            }
          });
          SayLine("done");
        } else if (cmd == "port") {
          SayLine("port " + std::to_string(engine.BoundPort()));
        } else if (cmd == "stop") {
          engine.Stop();
          SayLine("done");
        } else {
          return false;
        }
        return true;
      });
  return 0;
}
