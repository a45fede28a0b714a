#pragma once
// One capture pass over the mirrors, top-most first: each mirror that may have changed is
// read and compared, its parts encoded on the pool while the pass reads the next one.

#include "capture/mirror_list.h"
#include "capture/pass_context.h"
#include "capture/process_filter.h"
#include "platform/clock.h"
#include "platform/damage_source.h"

namespace qv {

// Forgets the clean state of every mirror that ADamage touches.
void ApplyDamage(TMirrorList::TMirrors& AMirrors, const TDamage& ADamage);

// The pass itself. Mirrors of windows that are not active, or whose process AFilter does
// not pass, are left alone. With ATracked, mirrors known to be clean are passed over (their
// part lists are only emptied). AReset makes every captured mirror report its whole visible
// picture. While the user works in a changing foreground window, the windows below it wait
// (the pass stops there), but never longer than a second after ALastFullPoll; ALastFullPoll
// is renewed whenever the pass captured the top-most mirror without stopping at it.
// True when a mirror captured in this pass holds image parts.
bool CaptureMirrors(TMirrorList::TMirrors& AMirrors, const TPassContext& AContext,
                    const TProcessFilter& AFilter, bool AReset, bool ATracked,
                    TDateTime& ALastFullPoll);

}  // namespace qv
