#pragma once
// A connection's byte stream: the plain socket, or TLS over it once a handshake has begun.
// It has the shape of an Asio stream, so Beast's and Asio's reads and writes take it as it is.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <optional>
#include <utility>

namespace qv {

class TConnectionStream {
 public:
  using TSocket = boost::asio::ip::tcp::socket;
  using TTls = boost::asio::ssl::stream<TSocket&>;
  using executor_type = TSocket::executor_type;

  explicit TConnectionStream(TSocket ASocket) : FSocket(std::move(ASocket)) {}
  TConnectionStream(const TConnectionStream&) = delete;
  TConnectionStream& operator=(const TConnectionStream&) = delete;

  executor_type get_executor() { return FSocket.get_executor(); }
  TSocket& Socket() { return FSocket; }
  // From here on every read and write goes through TLS with AContext.
  TTls& StartTls(boost::asio::ssl::context& AContext) { return FTls.emplace(FSocket, AContext); }
  bool IsTls() const { return FTls.has_value(); }
  TTls& Tls() { return *FTls; }

  template <class TBuffers, class THandler>
  void async_read_some(const TBuffers& ABuffers, THandler&& AHandler) {
    if (FTls) {
      FTls->async_read_some(ABuffers, std::forward<THandler>(AHandler));
    } else {
      FSocket.async_read_some(ABuffers, std::forward<THandler>(AHandler));
    }
  }

  template <class TBuffers, class THandler>
  void async_write_some(const TBuffers& ABuffers, THandler&& AHandler) {
    if (FTls) {
      FTls->async_write_some(ABuffers, std::forward<THandler>(AHandler));
    } else {
      FSocket.async_write_some(ABuffers, std::forward<THandler>(AHandler));
    }
  }

 private:
  TSocket FSocket;
  std::optional<TTls> FTls;
};

}  // namespace qv
