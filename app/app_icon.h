#pragma once
// The application's icon, built into the program.

#include <QIcon>

namespace qv {

QIcon AppIcon();

}  // namespace qv
