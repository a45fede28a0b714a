#pragma once
// The tray application: the control window on the GUI thread.

#include "app/app_paths.h"

namespace qv {

int RunGui(int AArgc, char** AArgv, const TAppPaths& APaths);

}  // namespace qv
