#pragma once
// The program without a window: settings from the settings file, the server started at once,
// status lines on standard error, SIGINT, SIGTERM and SIGHUP act as Exit.

#include "app/app_paths.h"

namespace qv {

// Returns the exit status: 1 when the start failed, 0 after a signal.
int RunHeadless(const TAppPaths& APaths);

}  // namespace qv
