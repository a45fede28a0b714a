#pragma once
// The client options that a "/" request sets in the mirror manager.

#include <string>

namespace qv {

class TMirrorManager;

// Reads the query list of AParams (with the request's User-Agent value) into the six
// options of AManager. Quality and pixel format keep their values when theirs do not read.
void ApplyClientOptions(TMirrorManager& AManager, const std::string& AParams,
                        const std::string& AUserAgent);

// The client page the options now choose.
std::string ClientPageName(const TMirrorManager& AManager);

}  // namespace qv
