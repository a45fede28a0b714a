#include "web/server_status.h"

namespace qv {

std::string ListeningPort(const TStartResult& AResult) {
  const bool picked = AResult.Port.find_first_not_of('0') == std::string::npos;
  return picked ? std::to_string(AResult.BoundPort) : AResult.Port;
}

std::string StartStatusText(const TStartResult& AResult) {
  switch (AResult.Outcome) {
    case TStartOutcome::Started:
      return "Listening on port " + ListeningPort(AResult);
    case TStartOutcome::AddressInUse:
      return "**** Port " + AResult.Port + " already used by another application ****";
    case TStartOutcome::PermissionDenied:
    case TStartOutcome::Failed:
      break;
  }
  return "**** " + AResult.ClassName + ": " + AResult.Message + " ****";
}

std::string PermissionDeniedMessage(const std::string& APort) {
  return "Permission denied to listen on port " + APort +
         ": ports below 1024 need administrator (root) privileges; use a port such as 8080";
}

}  // namespace qv
