#include "web/input_endpoints.h"

#include <optional>
#include <string>

#include "input/key_event.h"
#include "input/mouse_event.h"
#include "input/wheel_event.h"
#include "web/integer_text.h"
#include "web/percent_decode.h"
#include "web/query_list.h"

namespace qv {

namespace {

THttpAnswer Acknowledgement() {
  THttpAnswer answer;
  answer.ExtraHeaders = kNoCacheLines;
  return answer;
}

THttpAnswer BadRequest(const std::string& AReason) {
  THttpAnswer answer;
  answer.Status = 400;
  answer.Reason = "Bad Request";
  answer.ContentType = "text/plain";
  answer.ExtraHeaders = kNoCacheLines;
  answer.Body = AReason + "\r\n";
  return answer;
}

// A whole number of the query, 0 when absent; none when it is there but does not read.
std::optional<int32_t> Number(const THttpRequest& ARequest, const char* AName) {
  const std::string text = UrlParamValue(ARequest.Params, AName);
  if (text.empty()) return 0;
  return ReadInteger(text);
}

}  // namespace

THttpAnswer ServeMouse(IMouseSink& AMouse, const THttpRequest& ARequest) {
  TQueryList query(ARequest.Params);
  int32_t x = ReadInteger(query.Value("x")).value_or(0);
  int32_t y = ReadInteger(query.Value("y")).value_or(0);
  int32_t b = ReadInteger(query.Value("btn")).value_or(0);
  // The browser numbers its buttons from 0, the injector from 1.
  int32_t button;
  if (__builtin_add_overflow(b, 1, &button)) throw EIntOverflow();
  MouseEvent(AMouse, x, y, button, query.Value("action"));
  return Acknowledgement();
}

THttpAnswer ServeKeyboard(IKeySink& AKeys, const THttpRequest& ARequest) {
  const TKeyDecision decision =
      DecideKey(UrlParamValue(ARequest.Params, "key"), UrlParamValue(ARequest.Params, "code"),
                UrlParamValue(ARequest.Params, "action"));
  if (!decision.Refusal.empty()) return BadRequest(decision.Refusal);
  KeyEvent(AKeys, decision);
  return Acknowledgement();
}

THttpAnswer ServeWheel(IMouseSink& AMouse, IKeySink& AKeys, const THttpRequest& ARequest) {
  int32_t values[4];
  const char* names[4] = {"x", "y", "dx", "dy"};
  for (int i = 0; i < 4; ++i) {
    const std::optional<int32_t> value = Number(ARequest, names[i]);
    if (!value) return BadRequest(std::string(names[i]) + " is not a whole number");
    values[i] = *value;
  }
  WheelEvent(AMouse, AKeys, values[0], values[1], values[2], values[3]);
  return Acknowledgement();
}

}  // namespace qv
