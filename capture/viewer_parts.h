#pragma once
// The parts of one viewer's document, cut from a mirror's reference image (what the latest
// pass read) over the area the viewer has not been sent. The memo makes the parts that
// another viewer's document or the pass itself encoded cost nothing.

#include "capture/frame_document.h"
#include "capture/part_settings.h"
#include "platform/bitmap.h"
#include "platform/region.h"

namespace qv {

class TEncodePool;
class TPartMemo;

// One part per rectangle of AArea (window coordinates, within AImage), in the area's band
// order, encoded on APool. Raises the encoders' errors (ERangeError for a JPEG quality
// outside 1..100) once every part is done.
TImageParts CutParts(const TBitmap& AImage, const TRegion& AArea, const TPartSettings& ASettings,
                     TEncodePool& APool, TPartMemo& AMemo);

}  // namespace qv
