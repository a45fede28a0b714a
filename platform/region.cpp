#include "platform/region.h"

#include <utility>

namespace qv {

namespace {

pixman_box32_t Box(const TRect& r) {
  return {r.Left, r.Top, r.Right, r.Bottom};
}

}  // namespace

TRegion::TRegion() {
  pixman_region32_init(&region_);
}

TRegion::TRegion(const TRect& r) {
  if (r.IsEmpty()) {
    pixman_region32_init(&region_);
  } else {
    pixman_box32_t b = Box(r);
    pixman_region32_init_with_extents(&region_, &b);
  }
}

TRegion::TRegion(const TRegion& other) {
  pixman_region32_init(&region_);
  if (!pixman_region32_copy(&region_, &other.region_)) throw EPlatformError("Out of memory");
}

TRegion::TRegion(TRegion&& other) noexcept : TRegion() {
  std::swap(region_, other.region_);
}

TRegion& TRegion::operator=(TRegion other) noexcept {
  std::swap(region_, other.region_);
  return *this;
}

TRegion::~TRegion() {
  pixman_region32_fini(&region_);
}

void TRegion::Union(const TRect& r) {
  if (r.IsEmpty()) return;
  if (!pixman_region32_union_rect(&region_, &region_, r.Left, r.Top,
                                  static_cast<unsigned>(r.Width()),
                                  static_cast<unsigned>(r.Height())))
    throw EPlatformError("Out of memory");
}

void TRegion::Union(const TRegion& other) {
  if (!pixman_region32_union(&region_, &region_, &other.region_))
    throw EPlatformError("Out of memory");
}

void TRegion::Subtract(const TRegion& other) {
  if (!pixman_region32_subtract(&region_, &region_, &other.region_))
    throw EPlatformError("Out of memory");
}

void TRegion::Subtract(const TRect& r) {
  if (r.IsEmpty()) return;
  Subtract(TRegion(r));
}

void TRegion::Intersect(const TRegion& other) {
  if (!pixman_region32_intersect(&region_, &region_, &other.region_))
    throw EPlatformError("Out of memory");
}

void TRegion::Intersect(const TRect& r) {
  if (r.IsEmpty()) {
    pixman_region32_clear(&region_);
    return;
  }
  if (!pixman_region32_intersect_rect(&region_, &region_, r.Left, r.Top,
                                      static_cast<unsigned>(r.Width()),
                                      static_cast<unsigned>(r.Height())))
    throw EPlatformError("Out of memory");
}

void TRegion::Translate(int32_t dx, int32_t dy) {
  pixman_region32_translate(&region_, dx, dy);
}

bool TRegion::IsEmpty() const {
  return !pixman_region32_not_empty(&region_);
}

int TRegion::RectCount() const {
  return pixman_region32_n_rects(&region_);
}

TRectArray TRegion::Rects() const {
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(&region_, &n);
  TRectArray result;
  result.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    result.push_back(TRect{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
  return result;
}

TRect TRegion::Extents() const {
  if (IsEmpty()) return TRect{};
  const pixman_box32_t* e = pixman_region32_extents(&region_);
  return TRect{e->x1, e->y1, e->x2, e->y2};
}

bool TRegion::operator==(const TRegion& other) const {
  return pixman_region32_equal(&region_, &other.region_);
}

}  // namespace qv
