// A memory segment shared with the X server (MIT-SHM): image data the server reads or writes
// in place instead of carrying it through the socket. One owner thread each; the segment is
// kept and grown as needed, and detached with its owner.
#pragma once

#include <xcb/shm.h>

#include <cstddef>
#include <cstdint>

namespace mirvex::sys::x11 {

class ShmSegment {
 public:
  // Asks the server whether it offers the extension (one round trip).
  explicit ShmSegment(xcb_connection_t* c);
  ~ShmSegment();
  ShmSegment(const ShmSegment&) = delete;
  ShmSegment& operator=(const ShmSegment&) = delete;

  // Whether the segment can be used: the server offers the extension and has attached every
  // segment asked for so far (a remote server cannot: from then on the caller uses the socket).
  bool available() const { return available_; }
  // Whether the server can make a pixmap whose pixels are the segment itself.
  bool pixmaps() const { return pixmaps_; }
  // At least `bytes` of shared memory, attached by the server; null when not available.
  uint8_t* ensure(size_t bytes);
  xcb_shm_seg_t id() const { return seg_; }

 private:
  void detach();

  xcb_connection_t* c_;
  bool available_ = false;
  bool pixmaps_ = false;
  xcb_shm_seg_t seg_ = 0;
  uint8_t* addr_ = nullptr;
  size_t size_ = 0;
};

}  // namespace mirvex::sys::x11
