#include "web/server_engine.h"

#include <unistd.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "capture/debug_dump.h"
#include "capture/mirror_manager.h"
#include "platform/errors.h"
#include "web/ascii_text.h"
#include "web/auth/authenticator.h"
#include "web/auth/proxy_prefix.h"
#include "web/cross_site.h"
#include "web/request_router.h"
#include "web/server_settings.h"
#include "web/server_status.h"
#include "web/tls_server.h"

namespace qv {
namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

std::string WithSlash(std::string ADir) {
  if (ADir.empty() || ADir.back() != '/') ADir += '/';
  return ADir;
}

// The port number of a port text, or none.
std::optional<uint16_t> ParsePort(const std::string& APort) {
  if (APort.empty() || APort.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : APort) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

TThrottlePeriods ThrottlePeriodsOf(const TServerPeriods& APeriods) {
  TThrottlePeriods t;
  t.Threshold = APeriods.LockoutThreshold;
  t.WindowMs = APeriods.LockoutWindow.count();
  t.FirstMs = APeriods.LockoutFirst.count();
  t.MaxMs = APeriods.LockoutMax.count();
  t.StatusLineMs = APeriods.StatusLine.count();
  return t;
}

void PrintOnStandardError(const std::string& AText) {
  const std::string line = AText + "\n";
  ssize_t unused = write(STDERR_FILENO, line.data(), line.size());
  (void)unused;
}

}  // namespace

class TServerEngine::TImpl {
 public:
  TImpl(IDesktop& ADesktop, IMouseSink& AMouseSink, IClock& AClock, std::string ADocumentDir,
        const std::string& ASettingsPath, const std::string& AProgramPath,
        TServerEngineCallbacks ACallbacks, const std::string& ADebugParentDir,
        const TServerPeriods& APeriods)
      : FPeriods(APeriods),
        FCallbacks(std::move(ACallbacks)),
        FWork(asio::make_work_guard(FIo)),
        FDebug(WithSlash(ADebugParentDir.empty() ? ADocumentDir : ADebugParentDir)),
        FManager(ADesktop, AClock, &FDebug),
        FAuth(
            FAuthSnapshot, [this](const std::string& s) { Status(s); }, AClock,
            APeriods.NonceLifetime, ThrottlePeriodsOf(APeriods)),
        FRouter(FIo, FManager, AMouseSink, FAuth,
                TStaticFiles(ADocumentDir, {ASettingsPath, AProgramPath}), APeriods),
        FSweep(FIo),
        FMadeKeyFile(
            (std::filesystem::path(ASettingsPath).parent_path() / "quorvel-server.key").string()) {
    FRouter.SetCursorSource(ADesktop.CursorSource());
    // The dumps of a previous run would mix with this run's.
    FDebug.Empty();
    FManager.SetUseJpeg(true);
    FManager.SetUseCanvas(true);
    FManager.SetEmbeddedImage(true);
    ArmSweep();
    FThread = std::thread([this] { FIo.run(); });
  }

  ~TImpl() {
    RunOnEngine([this] {
      CloseListener();
      FRouter.CloseAll();
      FSweep.cancel();
    });
    FWork.reset();
    FIo.stop();
    FThread.join();
  }

  void Start(const std::string& APortText, TStartOptions AOptions) {
    asio::post(FIo, [this, port = TrimControl(APortText), options = std::move(AOptions)] {
      DoStart(port, options);
    });
  }

  void Stop() {
    asio::post(FIo, [this] {
      if (!FAcceptor) return;
      CloseListener();
      FRouter.CloseAll();
      Status(kStoppedStatus);
      if (FCallbacks.OnStopped) FCallbacks.OnStopped();
    });
  }

  void RunOnEngine(const std::function<void()>& AWork) {
    std::promise<void> done;
    asio::post(FIo, [&] {
      try {
        AWork();
        done.set_value();
      } catch (...) {
        done.set_exception(std::current_exception());
      }
    });
    done.get_future().get();
  }

  TServerPeriods FPeriods;
  TAuthSnapshot FAuthSnapshot;
  std::atomic<uint16_t> FBoundPort{0};
  TServerEngineCallbacks FCallbacks;
  asio::io_context FIo;
  asio::executor_work_guard<asio::io_context::executor_type> FWork;
  TDebugDump FDebug;
  TMirrorManager FManager;
  TAuthenticator FAuth;
  TRequestRouter FRouter;
  asio::steady_timer FSweep;
  std::optional<tcp::acceptor> FAcceptor;
  std::shared_ptr<TTlsServer> FTls;  // while listening for HTTPS
  std::string FKeyFile;              // the private key of the last HTTPS start
  std::string FMadeKeyFile;          // where a made key lies, HTTPS or not
  std::thread FThread;

 private:
  void Status(const std::string& AText) {
    if (FCallbacks.OnStatus) FCallbacks.OnStatus(AText);
  }

  void ArmSweep() {
    FSweep.expires_after(FPeriods.IdleSweep);
    FSweep.async_wait([this](boost::system::error_code ec) {
      if (ec) return;
      FRouter.SweepIdle();
      ArmSweep();
    });
  }

  void CloseListener() {
    if (!FAcceptor) return;
    boost::system::error_code ec;
    FAcceptor->close(ec);
    FAcceptor.reset();
    FBoundPort = 0;
  }

  // The certificate of an HTTPS start; ETlsError when it cannot be used.
  std::shared_ptr<TTlsServer> LoadTls(const TTlsSettings& ASettings) {
    const TTlsFiles files = ChooseTlsFiles(ASettings);
    auto tls = std::make_shared<TTlsServer>(files.CertificateFile, files.PrivateKeyFile);
    FKeyFile = files.PrivateKeyFile;
    return tls;
  }

  // Secrets that are never served, whatever folder they are in.
  void KeepSecretsUnserved() {
    // The made key lies next to the settings file, which may be the document folder.
    std::vector<std::filesystem::path> secrets{FMadeKeyFile};
    if (!FKeyFile.empty()) secrets.emplace_back(FKeyFile);
    std::string users = FAuthSnapshot.Get().NtlmUserFile;
    if (users.empty()) {
      if (const char* env = std::getenv("NTLM_USER_FILE")) users = env;
    }
    if (!users.empty()) secrets.emplace_back(users);
    FRouter.StaticFiles().SetNeverServedToo(secrets);
  }

  void DoStart(const std::string& APort, const TStartOptions& AOptions) {
    if (FAcceptor) {
      CloseListener();
      FRouter.CloseAll();
    }
    FTls.reset();
    FRouter.SetRequestRules(
        TRequestRules::ForThisMachine(AOptions.AllowedHosts, AOptions.AllowedOrigins));
    for (const std::string& o : UnreadableOrigins(AOptions.AllowedOrigins))
      PrintOnStandardError("Warning: AllowedOrigins '" + o +
                           "' is no origin such as https://desk.example.org: it is left out");
    TStartResult result;
    result.Port = APort;
    std::optional<uint16_t> port = ParsePort(APort);
    FKeyFile.clear();
    if (!port) {
      result.Outcome = TStartOutcome::Failed;
      result.ClassName = "ESocketException";
      result.Message = "Invalid port '" + APort + "'";
    } else {
      const char* step = "socket";
      try {
        FAuth.SetProxyPrefixes(ParseProxyPrefixes(AOptions.ProxyPathPrefix));
        std::shared_ptr<TTlsServer> tls;
        if (AOptions.Tls.Enabled) tls = LoadTls(AOptions.Tls);
        tcp::acceptor acceptor(FIo);
        tcp::endpoint endpoint(asio::ip::make_address_v4(kListenAddress), *port);
        acceptor.open(endpoint.protocol());
        step = "setsockopt";
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        step = "bind";
        acceptor.bind(endpoint);
        step = "listen";
        acceptor.listen(kListenBacklog);
        FBoundPort = acceptor.local_endpoint().port();
        result.BoundPort = FBoundPort;
        FAcceptor.emplace(std::move(acceptor));
        FTls = tls;
        result.Outcome = TStartOutcome::Started;
      } catch (const Exception& e) {
        result.Outcome = TStartOutcome::Failed;
        result.ClassName = e.ClassName();
        result.Message = e.Message();
      } catch (const boost::system::system_error& e) {
        result.ClassName = "ESocketException";
        if (e.code() == boost::system::errc::address_in_use) {
          result.Outcome = TStartOutcome::AddressInUse;
          result.Message = e.code().message();
        } else if (e.code() == boost::system::errc::permission_denied) {
          result.Outcome = TStartOutcome::PermissionDenied;
          result.Message = PermissionDeniedMessage(APort);
        } else {
          result.Outcome = TStartOutcome::Failed;
          result.Message = "Error " + std::to_string(e.code().value()) + " in function " + step +
                           ": " + e.code().message();
        }
      }
    }
    KeepSecretsUnserved();
    if (FTls) {
      // So a user can check what the browser shows before trusting it.
      PrintOnStandardError("HTTPS certificate SHA-256 fingerprint: " + FTls->Fingerprint());
    }
    Status(StartStatusText(result));
    if (FCallbacks.OnStartResult) FCallbacks.OnStartResult(result);
    if (result.Outcome == TStartOutcome::Started) Accept();
  }

  void Accept() {
    if (!FAcceptor) return;
    FAcceptor->async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted || !FAcceptor) return;
      if (!ec) {
        // Answers are written whole; small ones (acknowledgements, TLS handshake flights)
        // must not wait for the peer's delayed acknowledgement.
        boost::system::error_code noDelay;
        socket.set_option(tcp::no_delay(true), noDelay);
        auto connection = std::make_shared<THttpConnection>(std::move(socket), FRouter,
                                                            FPeriods.KeepAliveSeconds(), FTls,
                                                            FPeriods.HandshakeDeadline);
        FRouter.Add(connection);
        connection->Begin();
        Accept();
        return;
      }
      // Out of descriptors (EMFILE, ENFILE) and the like: try again shortly instead of
      // spinning; the program serves again once descriptors come back.
      auto retry = std::make_shared<asio::steady_timer>(FIo, std::chrono::milliseconds(100));
      retry->async_wait([this, retry](boost::system::error_code) { Accept(); });
    });
  }
};

TServerEngine::TServerEngine(IDesktop& ADesktop, IMouseSink& AMouseSink, IClock& AClock,
                             std::string ADocumentDir, std::string ASettingsPath,
                             std::string AProgramPath, TServerEngineCallbacks ACallbacks,
                             std::string ADebugParentDir, const TServerPeriods& APeriods)
    : FImpl(std::make_unique<TImpl>(ADesktop, AMouseSink, AClock, std::move(ADocumentDir),
                                    ASettingsPath, AProgramPath, std::move(ACallbacks),
                                    ADebugParentDir, APeriods)) {}

TServerEngine::~TServerEngine() = default;

void TServerEngine::Start(const std::string& APortText, TStartOptions AOptions) {
  FImpl->Start(APortText, std::move(AOptions));
}
void TServerEngine::Stop() {
  FImpl->Stop();
}
void TServerEngine::SetAuthSettings(const TAuthSettings& ASettings) {
  FImpl->FAuthSnapshot.Set(ASettings);
}
void TServerEngine::SetKeySink(IKeySink* AKeySink) {
  FImpl->RunOnEngine([&] { FImpl->FRouter.SetKeySink(AKeySink); });
}
void TServerEngine::SetClipboard(IClipboard* AClipboard, TClipboardMode AMode) {
  FImpl->RunOnEngine([&] {
    FImpl->FRouter.Clipboard().Attach(AClipboard, AMode,
                                      [impl = FImpl.get()](const std::string& s) {
                                        if (impl->FCallbacks.OnStatus) impl->FCallbacks.OnStatus(s);
                                      });
  });
}
uint16_t TServerEngine::BoundPort() const {
  return FImpl->FBoundPort;
}
void TServerEngine::RunOnEngine(const std::function<void()>& AWork) {
  FImpl->RunOnEngine(AWork);
}
TMirrorManager& TServerEngine::MirrorManager() {
  return FImpl->FManager;
}

}  // namespace qv
