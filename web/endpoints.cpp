// The five endpoints of the routing (except /key, which is the static-file answer).
#include <cerrno>
#include <cstring>

#include "capture/mirror_manager.h"
#include "platform/errors.h"
#include "web/client_options.h"
#include "web/error_answers.h"
#include "web/failure_log.h"
#include "web/input_endpoints.h"
#include "web/percent_decode.h"
#include "web/query_list.h"
#include "web/request_router.h"
#include "web/template_step.h"

namespace qv {

void TRequestRouter::ServeClientPage(const std::shared_ptr<THttpConnection>& AConnection,
                                     const THttpRequest& ARequest) {
  ApplyClientOptions(FManager, ARequest.Params, ARequest.Header("User-Agent"));
  std::string file = FFiles.DocumentDir().native() + "/" + ClientPageName(FManager);
  TFileBytes page = ReadFileBytes(file);
  THttpAnswer answer;
  if (IsResourceShortage(page.Error)) {
    AConnection->Send(ErrorAnswer(503));
    return;
  }
  if (page.Error) {
    answer = PageOpenFailedAnswer(
        file, "EFOpenError", "Cannot open file \"" + file + "\". " + std::strerror(page.Error));
  } else {
    answer.ContentType = "text/html";
    answer.Body = ApplyTemplate(page.Bytes);
  }
  answer.ExtraHeaders = std::string(kNoCacheLines) + kFramingLines;
  AConnection->Send(std::move(answer));
}

namespace {

constexpr const char* kViewerHeader = "X-Quorvel-Viewer";

// A viewer's reset: "reset" among the items of its query. The pages add an item of their own
// to every request: a browser lets only one request at a time wait for an address its cache
// might keep, so the long-polls of two tabs with the same address would wait one behind the
// other. (Requests without a token keep their rule: the query is exactly "reset".)
bool ViewerAsksReset(const std::string& AParams) {
  const TQueryList query(AParams);
  for (const std::string& item : query.Items())
    if (item == "reset") return true;
  return false;
}

THttpAnswer JsonAnswer(std::string ADocument) {
  THttpAnswer answer;
  answer.ContentType = "application/x-javascript";
  answer.ExtraHeaders = kNoCacheLines;
  answer.Body = std::move(ADocument);
  return answer;
}

}  // namespace

void TRequestRouter::ServeJson(const std::shared_ptr<THttpConnection>& AConnection,
                               const THttpRequest& ARequest) {
  if (ARequest.HasHeader(kViewerHeader)) {
    ServeViewerJson(AConnection, ARequest, ARequest.Header(kViewerHeader));
    return;
  }
  AConnection->WatchForClose();
  FJsonWaits.Push(AConnection, ARequest.Params == "reset");
}

bool TRequestRouter::JsonPass(const std::shared_ptr<THttpConnection>& AConnection, bool AReset) {
  try {
    FManager.SetFindMoves(FViewers.AnyStream());
    FManager.SetMakeParts(true);  // this document carries them
    const bool changed = FManager.Capture(AReset);
    // What the pass found reaches the viewers too, before the parts go into the document.
    FViewers.Record(FManager.WinList(), FManager.NewsWithoutParts());
    if (AReset) FShared.Clear();
    if (!changed && FShared.Empty()) {
      AnswerViewers();
      return false;
    }
    AConnection->Send(JsonAnswer(FShared.Empty() ? FManager.getJson("")
                                                 : FManager.getJsonFor(FShared, "", true)));
  } catch (...) {
    ReportRequestFailure("pass", AConnection->RequestLine());
    AConnection->Abort();
    FViewers.LoseTrack();
  }
  AnswerViewers();
  return true;
}

void TRequestRouter::ServeViewerJson(const std::shared_ptr<THttpConnection>& AConnection,
                                     const THttpRequest& ARequest, const std::string& AToken) {
  if (!IsViewerToken(AToken)) {
    AConnection->Send(ErrorAnswer(400));
    return;
  }
  TViewerRegistry::TViewer& viewer = FViewers.Use(AToken, TViewerRegistry::TClock::now());
  if (ViewerAsksReset(ARequest.Params)) viewer.Pending.Whole = true;
  AConnection->WatchForClose();
  viewer.Waiting = AConnection;
  // The whole picture as the screen shows it now; otherwise what earlier passes found.
  if (viewer.Pending.Whole)
    ViewerPass();
  else
    AnswerViewers();
  ArmViewerTimer();
}

void TRequestRouter::ViewerPass() {
  FViewerPacer.PassBegins();
  try {
    FManager.SetFindMoves(FViewers.AnyStream());
    // The parts made here are the ones the long-poll's documents take (from the memo, cut
    // alike): with streams alone nobody reads them, and each pass would encode every change
    // once more.
    FManager.SetMakeParts(FJsonWaits.Size() > 0 ||
                          FViewers.AnyLongPoll(TViewerRegistry::TClock::now()));
    FManager.Capture(false);
    FViewers.Record(FManager.WinList(), FManager.NewsWithoutParts());
    FShared.Record(FManager.WinList(), FManager.NewsWithoutParts());
  } catch (...) {
    // The pass failed: every waiting viewer's request ends without an answer, and every
    // viewer's next one gets the whole picture, so nothing is lost.
    ReportRequestFailure("pass", "GET /json (the viewers' pass)");
    FViewers.LoseTrack();
    FViewers.ForEachWaiting([](const std::string&, TViewerRegistry::TViewer& AViewer) {
      if (auto c = AViewer.Waiting.lock()) c->Abort();
      AViewer.Waiting.reset();
    });
    return;
  }
  AnswerViewers();
}

void TRequestRouter::AnswerViewers() {
  AnswerStreams();
  FViewers.ForEachWaiting([this](const std::string&, TViewerRegistry::TViewer& AViewer) {
    if (AViewer.Pending.Empty()) return;
    std::shared_ptr<THttpConnection> c = AViewer.Waiting.lock();
    AViewer.Waiting.reset();
    try {
      c->Send(JsonAnswer(FManager.getJsonFor(AViewer.Pending, "")));
    } catch (...) {
      AViewer.Pending.Whole = true;
      c->Abort();
    }
  });
}

void TRequestRouter::ArmViewerTimer() {
  // An arriving viewer never restarts a pause already running: that would put the pass off.
  if (FViewerPacer.Armed() || !FViewers.AnyWaiting()) return;
  FViewerPacer.Arm([this] {
    ViewerPass();
    ArmViewerTimer();
  });
}

void TRequestRouter::ServeMouse(const std::shared_ptr<THttpConnection>& AConnection,
                                const THttpRequest& ARequest) {
  AConnection->Send(qv::ServeMouse(FMouse, ARequest));
}

void TRequestRouter::ServeImage(const std::shared_ptr<THttpConnection>& AConnection,
                                const THttpRequest& ARequest) {
  std::unique_ptr<TCacheItem> item =
      FManager.ExtractImageFromCache(UrlParamValue(ARequest.Params, "id"));
  if (!item) {
    ServeStatic(*AConnection, ARequest, false);
    return;
  }
  THttpAnswer answer;
  answer.ContentType = "image/" + item->ImageType();
  if (std::unique_ptr<std::string> stream = item->GetStream()) answer.Body = std::move(*stream);
  AConnection->Send(std::move(answer));
}

}  // namespace qv
