#pragma once
// One mirror's capture of a pass, read and compared but not yet applied: its parts are
// encoded on the pool meanwhile, while the pass goes on to the next mirror. Applying it
// (TWindowMirror::ApplyCapture) changes the mirror exactly as capturing it there and then
// would have, errors included.

#include <exception>
#include <memory>
#include <vector>

#include "capture/encode_pool.h"
#include "capture/part_job.h"
#include "capture/scroll_detect.h"
#include "platform/bitmap.h"
#include "platform/rect.h"

namespace qv {

class TWindowMirror;

struct TPendingCapture {
  // One changed rectangle; its part is encoded only when the pass makes parts.
  struct TJob {
    TRect Rect;
    std::unique_ptr<TPartJob> Part;
    std::shared_ptr<TEncodeJob> Handle;
  };

  TPendingCapture(TWindowMirror& AMirror, const TRect& AScreen)
      : Mirror(&AMirror), Screen(AScreen) {}
  // Jobs nobody has started are dropped; running ones are waited for, since they read Image.
  ~TPendingCapture() {
    for (TJob& j : Jobs)
      if (j.Handle) j.Handle->Cancel();
  }
  TPendingCapture(const TPendingCapture&) = delete;
  TPendingCapture& operator=(const TPendingCapture&) = delete;

  bool HasChanges() const { return !Jobs.empty(); }

  TWindowMirror* Mirror;
  TRect Screen;  // the desktop rectangle the capture was made on
  // False for a mirror that was passed over because nothing was drawn into it: applying
  // it only empties its part list.
  bool Captured = false;
  bool Read = false;              // the window's pixels were read
  bool ReplaceReference = false;  // reset: the reference becomes Blank before the parts
  std::unique_ptr<TBitmap> Image;
  TBitmap Blank;
  std::vector<TJob> Jobs;
  // Scrolls found against the reference, at most one per rectangle of the visible region.
  std::vector<TScrollMove> Moves;
  std::exception_ptr Error;  // raised after the parts
  bool Result = false;
};

}  // namespace qv
