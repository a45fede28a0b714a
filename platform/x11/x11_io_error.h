#pragma once
// Xlib's own answer to a lost X server is to print a line and exit(1) from whatever call
// noticed it, which would leave the settings unsaved and the viewers' waits hanging. With
// this, the call returns instead (the connection stays dead), and the program learns of the
// loss through TX11Desktop::ConnectionLost and ends in order.

typedef struct _XDisplay Display;

namespace qv {

void SurviveLostConnection(Display* ADisplay);

}  // namespace qv
