#pragma once
// An OpenSSL object owned: freed by the library's own function for its kind.

#include <memory>

namespace qv {

template <auto AFree>
struct TOpenSslFree {
  template <class T>
  void operator()(T* AObject) const {
    AFree(AObject);
  }
};

template <class T, auto AFree>
using TOpenSslPtr = std::unique_ptr<T, TOpenSslFree<AFree>>;

}  // namespace qv
