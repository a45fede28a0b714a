#pragma once
// Regions of rectangles (pixman). Rects() lists them in y-x bands: top band first, left to
// right within a band.

#include <pixman.h>

#include "platform/rect.h"

namespace qv {

class TRegion {
 public:
  TRegion();
  explicit TRegion(const TRect& r);
  TRegion(const TRegion& other);
  TRegion(TRegion&& other) noexcept;
  TRegion& operator=(TRegion other) noexcept;
  ~TRegion();

  void Union(const TRect& r);
  void Union(const TRegion& other);
  void Subtract(const TRegion& other);
  void Subtract(const TRect& r);
  void Intersect(const TRegion& other);
  void Intersect(const TRect& r);
  // Moves every rectangle by (dx, dy).
  void Translate(int32_t dx, int32_t dy);
  bool IsEmpty() const;
  int RectCount() const;
  TRectArray Rects() const;
  TRect Extents() const;
  bool operator==(const TRegion& other) const;

  pixman_region32_t* Native() { return &region_; }
  const pixman_region32_t* Native() const { return &region_; }

 private:
  pixman_region32_t region_;
};

}  // namespace qv
