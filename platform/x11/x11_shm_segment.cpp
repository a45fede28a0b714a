#include "platform/x11/x11_shm_segment.h"

#include <sys/shm.h>
#include <xcb/shm.h>

#include <cstdlib>

namespace qv {

std::unique_ptr<TX11ShmSegment> TX11ShmSegment::Attach(xcb_connection_t* AConnection,
                                                       size_t ABytes) {
  const int id = shmget(IPC_PRIVATE, ABytes, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* addr = shmat(id, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return nullptr;
  }
  const uint32_t seg = xcb_generate_id(AConnection);
  xcb_generic_error_t* error =
      xcb_request_check(AConnection, xcb_shm_attach_checked(AConnection, seg, id, 0));
  // Both sides hold it now (or the server never will): the segment goes when they detach.
  shmctl(id, IPC_RMID, nullptr);
  if (error) {
    std::free(error);
    shmdt(addr);
    return nullptr;
  }
  return std::unique_ptr<TX11ShmSegment>(
      new TX11ShmSegment(AConnection, seg, static_cast<uint8_t*>(addr), ABytes));
}

TX11ShmSegment::~TX11ShmSegment() {
  std::free(xcb_request_check(FConnection, xcb_shm_detach_checked(FConnection, FSeg)));
  shmdt(FAddr);
}

}  // namespace qv
