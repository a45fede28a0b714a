#pragma once
// How Beast's websocket ends a TConnectionStream once the closing handshake is done, and
// how it closes one on a timeout: the socket is closed, which ends TLS with it (the close
// frame has said everything the peer needs).

#include <boost/asio/post.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/system/error_code.hpp>
#include <utility>

#include "web/connection_stream.h"

namespace qv {

inline void beast_close_socket(TConnectionStream& AStream) {
  boost::system::error_code ec;
  AStream.Socket().close(ec);
}

inline void teardown(boost::beast::role_type, TConnectionStream& AStream,
                     boost::system::error_code& AError) {
  AError = {};
  beast_close_socket(AStream);
}

template <class THandler>
void async_teardown(boost::beast::role_type, TConnectionStream& AStream, THandler&& AHandler) {
  beast_close_socket(AStream);
  boost::asio::post(AStream.get_executor(), [h = std::forward<THandler>(AHandler)]() mutable {
    h(boost::system::error_code{});
  });
}

}  // namespace qv
