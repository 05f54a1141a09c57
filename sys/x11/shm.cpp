#include "sys/x11/shm.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>

namespace mirvex::sys::x11 {

ShmSegment::ShmSegment(xcb_connection_t* c) : c_(c) {
  xcb_shm_query_version_reply_t* r = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
  available_ = r != nullptr;
  pixmaps_ = r && r->shared_pixmaps && r->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;
  std::free(r);
}

ShmSegment::~ShmSegment() { detach(); }

uint8_t* ShmSegment::ensure(size_t bytes) {
  if (!available_) return nullptr;
  if (addr_ && size_ >= bytes) return addr_;
  detach();
  const size_t size = std::max(bytes, size_t(1) << 22);
  const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  void* addr = id < 0 ? reinterpret_cast<void*>(-1) : shmat(id, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
    available_ = false;
    return nullptr;
  }
  const xcb_shm_seg_t seg = xcb_generate_id(c_);
  xcb_generic_error_t* err = xcb_request_check(c_, xcb_shm_attach_checked(c_, seg, uint32_t(id), 0));
  shmctl(id, IPC_RMID, nullptr);  // freed once both sides have detached
  if (err) {
    std::free(err);
    shmdt(addr);
    available_ = false;
    return nullptr;
  }
  seg_ = seg, addr_ = static_cast<uint8_t*>(addr), size_ = size;
  return addr_;
}

void ShmSegment::detach() {
  if (!addr_) return;
  xcb_shm_detach(c_, seg_);
  xcb_flush(c_);
  shmdt(addr_);
  addr_ = nullptr, size_ = 0;
}

}  // namespace mirvex::sys::x11
