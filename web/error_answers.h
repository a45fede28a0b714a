#pragma once
// The server's own answers: 400, 403, 404, 431, 501, 503 (with Retry-After) and the page that
// could not be opened.

#include <string>

#include "web/http_answer.h"

namespace qv {

// A short HTML page with the status code and its reason.
THttpAnswer ErrorAnswer(int AStatus);

// "200 OK" text/html naming the file that could not be opened and the error.
THttpAnswer PageOpenFailedAnswer(const std::string& AFullPath, const std::string& AClassName,
                                 const std::string& AMessage);

}  // namespace qv
