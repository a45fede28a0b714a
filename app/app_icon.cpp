#include "app/app_icon.h"

// The resource lies in a static library: it is registered explicitly so the linker keeps it.
static void InitAppResources() {
  Q_INIT_RESOURCE(app);
}

namespace qv {

QIcon AppIcon() {
  InitAppResources();
  return QIcon(":/quorvel-server/icon.png");
}

}  // namespace qv
