#include "web/error_answers.h"

namespace qv {

THttpAnswer ErrorAnswer(int AStatus) {
  THttpAnswer a;
  a.Status = AStatus;
  switch (AStatus) {
    case 400:
      a.Reason = "Bad Request";
      break;
    case 403:
      a.Reason = "Forbidden";
      break;
    case 404:
      a.Reason = "Not Found";
      break;
    case 501:
      a.Reason = "Not Implemented";
      break;
    default:
      a.Reason = "Error";
      break;
  }
  std::string title = std::to_string(AStatus) + " " + a.Reason;
  a.ContentType = "text/html";
  a.Body = "<HTML><HEAD><TITLE>" + title + "</TITLE></HEAD><BODY><H1>" + title +
           "</H1></BODY></HTML>\r\n";
  return a;
}

THttpAnswer PageOpenFailedAnswer(const std::string& AFullPath, const std::string& AClassName,
                                 const std::string& AMessage) {
  THttpAnswer a;
  a.ContentType = "text/html";
  a.Body = "<HTML><BODY>\r\nUnable to open '" + AFullPath + "'<BR>\r\n" + AClassName + ": " +
           AMessage + "\r\n</BODY></HTML>\r\n";
  return a;
}

}  // namespace qv
