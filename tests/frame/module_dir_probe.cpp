// Prints the program folder as GetModuleDir sees it, for tests that start this program from
// places of their choosing.

#include <cstdio>

#include "capture/module_dir.h"

int main() {
  std::fputs(qv::GetModuleDir().c_str(), stdout);
  return 0;
}
