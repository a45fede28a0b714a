#pragma once
// Xlib's own answer to a lost X server is to print a line and exit(1) from whatever call
// noticed it, which would leave the settings unsaved and the viewers' waits hanging. With
// this, the call returns instead (the connection stays dead), and the program learns of the
// loss through TX11Desktop::ConnectionLost and ends in order.

typedef struct _XDisplay Display;

namespace qv {

void SurviveLostConnection(Display* ADisplay);
// The server has closed ADisplay's connection (it died or was stopped). Only the connection's
// state and its socket are looked at, so any thread may ask. XCloseDisplay on such a display
// can wait forever for a reply that never comes: skip it.
bool DisplayConnectionLost(Display* ADisplay);

}  // namespace qv
