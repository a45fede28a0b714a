// The INI reader of the settings file against a reference reader of the profile-string
// rules, its integer rule against a reference, and a write followed by a read: the value
// written reads back and every other key keeps its value.
//
// Input: the file's bytes; the keys asked for are taken from the file itself and from a
// fixed list.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/ini_file.h"
#include "fuzz_check.h"

namespace {

const std::string kDefault = "(no value)\x01";

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) b++;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) e--;
  return s.substr(b, e - b);
}

bool Same(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

void Utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 63)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 63)));
    out.push_back(static_cast<char>(0x80 | (cp & 63)));
  } else {
    out.push_back(static_cast<char>(0xF0 | cp >> 18));
    out.push_back(static_cast<char>(0x80 | (cp >> 12 & 63)));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 63)));
    out.push_back(static_cast<char>(0x80 | (cp & 63)));
  }
}

// UTF-16 in the given byte order to UTF-8; nothing for an odd length or a broken pair.
std::optional<std::string> FromUtf16(const std::string& b, bool ABigEndian) {
  if (b.size() % 2) return std::nullopt;
  std::vector<uint32_t> units;
  for (size_t i = 0; i < b.size(); i += 2) {
    uint8_t lo = static_cast<uint8_t>(b[i + (ABigEndian ? 1 : 0)]);
    uint8_t hi = static_cast<uint8_t>(b[i + (ABigEndian ? 0 : 1)]);
    units.push_back(static_cast<uint32_t>(hi) << 8 | lo);
  }
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t u = units[i];
    if (u >= 0xDC00 && u < 0xE000) return std::nullopt;
    if (u >= 0xD800 && u < 0xDC00) {
      if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] >= 0xE000)
        return std::nullopt;
      u = 0x10000 + ((u - 0xD800) << 10 | (units[++i] - 0xDC00));
    }
    Utf8(out, u);
  }
  return out;
}

std::vector<std::string> Lines(const std::string& ABytes, bool& AOk) {
  std::string body;
  AOk = true;
  if (ABytes.rfind("\xFF\xFE", 0) == 0 || ABytes.rfind("\xFE\xFF", 0) == 0) {
    auto t = FromUtf16(ABytes.substr(2), ABytes[0] == '\xFE');
    if (!t) AOk = false;
    body = t.value_or("");
  } else if (ABytes.rfind("\xEF\xBB\xBF", 0) == 0) {
    body = ABytes.substr(3);
  } else {
    body = ABytes;
  }
  std::vector<std::string> lines;
  size_t p = 0;
  while (p < body.size()) {
    size_t nl = body.find('\n', p);
    std::string line = body.substr(p, nl == std::string::npos ? std::string::npos : nl - p);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (nl == std::string::npos) break;
    p = nl + 1;
  }
  return lines;
}

std::optional<std::string> HeaderName(const std::string& ALine) {
  std::string t = Trim(ALine);
  if (t.empty() || t[0] != '[') return std::nullopt;
  return Trim(t.substr(1, t.find(']') == std::string::npos ? std::string::npos : t.find(']') - 1));
}

// First matching section, first matching key in it; the value trimmed, one pair of matching
// quotes (" or ') removed, at most 2047 characters.
std::string ReferenceRead(const std::string& ABytes, const std::string& ASection,
                          const std::string& AKey, const std::string& ADefault) {
  bool ok;
  std::vector<std::string> lines = Lines(ABytes, ok);
  if (!ok) return ADefault;
  size_t i = 0;
  while (i < lines.size() && !(HeaderName(lines[i]) && Same(*HeaderName(lines[i]), ASection))) i++;
  if (i == lines.size()) return ADefault;
  for (++i; i < lines.size() && !HeaderName(lines[i]); ++i) {
    size_t eq = lines[i].find('=');
    if (eq == std::string::npos || !Same(Trim(lines[i].substr(0, eq)), AKey)) continue;
    std::string v = Trim(lines[i].substr(eq + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    size_t chars = 0, cut = v.size();
    for (size_t k = 0; k < v.size(); ++k) {
      if ((static_cast<uint8_t>(v[k]) & 0xC0) == 0x80) continue;
      if (++chars > 2047) {
        cut = k;
        break;
      }
    }
    return v.substr(0, cut);
  }
  return ADefault;
}

// Decimal in 32 signed bits, or hexadecimal (a 32-bit pattern) after "$", "x" or "0x" in
// either case; one sign first.
std::optional<int32_t> ReferenceInteger(std::string t) {
  bool minus = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    minus = t[0] == '-';
    t.erase(0, 1);
  }
  bool hex = false;
  if (t.size() > 1 && t[0] == '0' && (t[1] | 0x20) == 'x') {
    hex = true;
    t.erase(0, 2);
  } else if (!t.empty() && (t[0] == '$' || (t[0] | 0x20) == 'x')) {
    hex = true;
    t.erase(0, 1);
  }
  if (t.empty()) return std::nullopt;
  __int128 v = 0;
  for (char c : t) {
    int d = (c >= '0' && c <= '9')                            ? c - '0'
            : (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') ? (c | 0x20) - 'a' + 10
                                                              : -1;
    if (d < 0) return std::nullopt;
    v = v * (hex ? 16 : 10) + d;
    if (v > 0xFFFFFFFFLL) return std::nullopt;
  }
  if (hex) {
    uint32_t bits = static_cast<uint32_t>(v);
    return static_cast<int32_t>(minus ? 0u - bits : bits);
  }
  if (minus) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

std::string Show(std::optional<int32_t> v) {
  return v ? std::to_string(*v) : "(none)";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static const std::string file = "/tmp/qv-fuzz-ini-" + std::to_string(getpid()) + ".ini";
  const std::string bytes(reinterpret_cast<const char*>(AData), ASize);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  qv::TIniFile ini(file);

  // Sections and keys: the settings file's own, and every name the file itself holds.
  std::vector<std::string> sections = {"Data", "data", "", "x"};
  std::vector<std::string> keys = {"Port", "AutoStart", "", "Password"};
  bool ok;
  for (const std::string& line : Lines(bytes, ok)) {
    if (auto h = HeaderName(line)) sections.push_back(*h);
    if (line.find('=') != std::string::npos) keys.push_back(Trim(line.substr(0, line.find('='))));
  }
  if (sections.size() > 8) sections.resize(8);
  if (keys.size() > 12) keys.resize(12);
  for (const std::string& s : sections) {
    for (const std::string& k : keys) {
      std::string got = ini.ReadString(s, k, kDefault);
      std::string want = ReferenceRead(bytes, s, k, kDefault);
      QV_FUZZ_CHECK(got == want, "[%s] %s: \"%s\", reference \"%s\"", s.c_str(), k.c_str(),
                    got.c_str(), want.c_str());
      std::optional<int32_t> gotInt;
      int32_t v = 0;
      if (qv::ParseIniInteger(want, v)) gotInt = v;
      QV_FUZZ_CHECK(gotInt == ReferenceInteger(want), "integer \"%s\": %s, reference %s",
                    want.c_str(), Show(gotInt).c_str(), Show(ReferenceInteger(want)).c_str());
    }
  }

  // A write of a plain value under a plain name reads back; every other name keeps its value.
  // Names the reader cannot tell apart from another line are left out.
  if (!ok) return 0;
  const std::string section = sections.size() > 4 ? sections[4] : "Data";
  const std::string key = keys.size() > 4 ? keys[4] : "Port";
  auto plain = [](const std::string& t) {
    return !t.empty() && t.size() < 200 && Trim(t) == t &&
           t.find_first_of("\r\n[]=\"'") == std::string::npos;
  };
  if (!plain(section) || !plain(key)) return 0;
  std::vector<std::vector<std::string>> before;
  for (const std::string& s : sections) {
    before.emplace_back();
    for (const std::string& k : keys) before.back().push_back(ini.ReadString(s, k, kDefault));
  }
  try {
    ini.WriteString(section, key, "written value");
  } catch (const qv::EIniFileException&) {
    QV_FUZZ_CHECK(false, "a readable file could not be written");
  }
  QV_FUZZ_CHECK(ini.ReadString(section, key, "") == "written value", "[%s] %s does not read back",
                section.c_str(), key.c_str());
  for (size_t i = 0; i < sections.size(); ++i) {
    for (size_t j = 0; j < keys.size(); ++j) {
      if (Same(sections[i], section) && Same(keys[j], key)) continue;
      std::string now = ini.ReadString(sections[i], keys[j], kDefault);
      QV_FUZZ_CHECK(now == before[i][j], "[%s] %s changed from \"%s\" to \"%s\" by the write",
                    sections[i].c_str(), keys[j].c_str(), before[i][j].c_str(), now.c_str());
    }
  }
  return 0;
}
