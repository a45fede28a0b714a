#pragma once
// One shared-memory segment attached by this process and by the X server (MIT-SHM). The
// segment is private to this user (mode 0600) and marked for removal as soon as both sides
// have attached it, so that it vanishes with the last of them even after a crash; the
// owner detaches both sides when it goes.

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {

class TX11ShmSegment {
 public:
  // A segment of ABytes attached on both sides; none when either side refuses.
  static std::unique_ptr<TX11ShmSegment> Attach(xcb_connection_t* AConnection, size_t ABytes);
  ~TX11ShmSegment();
  TX11ShmSegment(const TX11ShmSegment&) = delete;
  TX11ShmSegment& operator=(const TX11ShmSegment&) = delete;

  uint32_t Id() const { return FSeg; }  // the server's name for it
  uint8_t* Data() const { return FAddr; }
  size_t Size() const { return FSize; }

 private:
  TX11ShmSegment(xcb_connection_t* AConnection, uint32_t ASeg, uint8_t* AAddr, size_t ASize)
      : FConnection(AConnection), FSeg(ASeg), FAddr(AAddr), FSize(ASize) {}

  xcb_connection_t* FConnection;
  uint32_t FSeg;
  uint8_t* FAddr;
  size_t FSize;
};

}  // namespace qv
