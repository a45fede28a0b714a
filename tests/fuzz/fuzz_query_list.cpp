// The query list of "/" and "/mouse" and the integer reading rule, each against a plain
// reference written from the rules of the query text.
//
// Input: one byte choosing what the rest is (a whole query text, or one value to read as an
// integer), then the text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "web/integer_text.h"
#include "web/query_list.h"

namespace {

bool Separator(unsigned char c) {
  return c >= 1 && c <= 32;
}

// Items: a quoted one runs to its lone closing quote ("" inside is one quote, no closing
// quote runs to the end); any other runs to "&", a separator or the end. After an item the
// separators, then one "&" (a final "&" adds an empty item), then the separators again.
std::vector<std::string> ReferenceItems(std::string_view q) {
  std::vector<std::string> items;
  size_t p = 0;
  auto skip = [&] {
    while (p != q.size() && Separator(static_cast<unsigned char>(q[p]))) p++;
  };
  skip();
  while (p != q.size()) {
    std::string item;
    if (q[p] == '"') {
      size_t k = p + 1;
      for (;;) {
        size_t close = q.find('"', k);
        if (close == std::string_view::npos) {
          item.append(q.substr(k));
          p = q.size();
          break;
        }
        item.append(q.substr(k, close - k));
        if (close + 1 != q.size() && q[close + 1] == '"') {
          item.push_back('"');
          k = close + 2;
          continue;
        }
        p = close + 1;
        break;
      }
    } else {
      size_t end = p;
      while (end != q.size() && q[end] != '&' && !Separator(static_cast<unsigned char>(q[end])))
        end++;
      item.assign(q.substr(p, end - p));
      p = end;
    }
    items.push_back(item);
    skip();
    if (p != q.size() && q[p] == '&') {
      p++;
      if (p == q.size()) items.push_back(std::string());
      skip();
    }
  }
  return items;
}

char Fold(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

std::string ReferenceValue(const std::vector<std::string>& AItems, std::string_view AKey) {
  for (const std::string& item : AItems) {
    size_t eq = item.find('=');
    if (eq == std::string::npos || eq != AKey.size()) continue;
    bool same = true;
    for (size_t i = 0; i < eq; ++i) same = same && Fold(item[i]) == Fold(AKey[i]);
    if (same) return item.substr(eq + 1);
  }
  return std::string();
}

int DigitValue(char c, int ABase) {
  int v = c >= '0' && c <= '9'   ? c - '0'
          : c >= 'a' && c <= 'f' ? c - 'a' + 10
          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                 : 99;
  return v < ABase ? v : -1;
}

// Blanks, one sign, decimal digits or hexadecimal after "$", "x", "X", "0x", "0X", to the
// end. Decimal must fit 32 signed bits; hexadecimal is a pattern of at most 32 bits.
std::optional<int32_t> ReferenceInteger(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  bool minus = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    minus = t.front() == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (t.substr(0, prefix.size()) == prefix) {
      base = 16;
      t.remove_prefix(prefix.size());
      break;
    }
  }
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (DigitValue(c, base) < 0) return std::nullopt;
  while (t.size() > 1 && t.front() == '0') t.remove_prefix(1);
  if (t.size() > (base == 16 ? 8u : 10u)) return std::nullopt;
  uint64_t magnitude = 0;
  for (char c : t) magnitude = magnitude * static_cast<unsigned>(base) + DigitValue(c, base);
  if (base == 16) {
    uint32_t bits = static_cast<uint32_t>(magnitude);
    if (minus) bits = ~bits + 1u;
    return static_cast<int32_t>(bits);
  }
  int64_t v = minus ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (v < -2147483648LL || v > 2147483647LL) return std::nullopt;
  return static_cast<int32_t>(v);
}

std::string Show(std::optional<int32_t> v) {
  return v ? std::to_string(*v) : std::string("(none)");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(AData + 1), ASize - 1);
  if (AData[0] & 1) {
    std::optional<int32_t> got = qv::ReadInteger(text);
    std::optional<int32_t> want = ReferenceInteger(text);
    QV_FUZZ_CHECK(got == want, "ReadInteger(\"%.*s\") = %s, reference %s",
                  static_cast<int>(text.size()), text.data(), Show(got).c_str(),
                  Show(want).c_str());
    return 0;
  }
  qv::TQueryList list(text);
  const std::vector<std::string> want = ReferenceItems(text);
  QV_FUZZ_CHECK(list.Items() == want, "items of \"%.*s\": %zu, reference %zu",
                static_cast<int>(text.size()), text.data(), list.Items().size(), want.size());
  // The keys the endpoints read, and the name of every item as a key of its own.
  std::vector<std::string> keys = {"canvas",      "EMBEDIMG",  "png", "quality",
                                   "pixelformat", "grayscale", "x",   "y",
                                   "btn",         "action",    ""};
  for (const std::string& item : want) keys.push_back(item.substr(0, item.find('=')));
  for (const std::string& key : keys) {
    std::string got = list.Value(key);
    std::string ref = ReferenceValue(want, key);
    QV_FUZZ_CHECK(got == ref, "value of \"%s\": \"%s\", reference \"%s\"", key.c_str(), got.c_str(),
                  ref.c_str());
    // Every value the endpoints read as an integer reads by the same rule.
    QV_FUZZ_CHECK(qv::ReadInteger(got) == ReferenceInteger(got), "ReadInteger(\"%s\")",
                  got.c_str());
  }
  return 0;
}
