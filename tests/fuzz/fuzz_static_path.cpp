// Percent-decoding against a reference decoder, and the static-path resolution against its
// safety property: a path that is served lies inside the document folder (also after
// symbolic links), is the file the decoded path names, and is never a file kept back.
//
// Input: the request path, as sent.

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "web/percent_decode.h"
#include "web/static_files.h"

namespace fs = std::filesystem;

namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(c | 0x20);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Well-formed UTF-8 by the table of byte ranges (Unicode, table 3-7).
bool WellFormedUtf8(std::string_view s) {
  size_t i = 0;
  auto in = [&](size_t k, unsigned lo, unsigned hi) {
    if (i + k >= s.size()) return false;
    unsigned char c = static_cast<unsigned char>(s[i + k]);
    return c >= lo && c <= hi;
  };
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    if (c <= 0x7F) {
      len = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      if (!in(1, 0x80, 0xBF)) return false;
      len = 2;
    } else if (c == 0xE0) {
      if (!in(1, 0xA0, 0xBF) || !in(2, 0x80, 0xBF)) return false;
      len = 3;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
      if (!in(1, 0x80, 0xBF) || !in(2, 0x80, 0xBF)) return false;
      len = 3;
    } else if (c == 0xED) {
      if (!in(1, 0x80, 0x9F) || !in(2, 0x80, 0xBF)) return false;
      len = 3;
    } else if (c == 0xF0) {
      if (!in(1, 0x90, 0xBF) || !in(2, 0x80, 0xBF) || !in(3, 0x80, 0xBF)) return false;
      len = 4;
    } else if (c >= 0xF1 && c <= 0xF3) {
      if (!in(1, 0x80, 0xBF) || !in(2, 0x80, 0xBF) || !in(3, 0x80, 0xBF)) return false;
      len = 4;
    } else if (c == 0xF4) {
      if (!in(1, 0x80, 0x8F) || !in(2, 0x80, 0xBF) || !in(3, 0x80, 0xBF)) return false;
      len = 4;
    } else {
      return false;
    }
    i += len;
  }
  return true;
}

std::string ReferenceDecode(std::string_view t) {
  std::string bytes;
  size_t i = 0;
  while (i < t.size()) {
    if (t[i] == '%' && i + 2 < t.size() && Hex(t[i + 1]) >= 0 && Hex(t[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(Hex(t[i + 1]) << 4 | Hex(t[i + 2])));
      i += 3;
    } else {
      bytes.push_back(t[i] == '+' ? ' ' : t[i]);
      i += 1;
    }
  }
  if (WellFormedUtf8(bytes)) return bytes;
  std::string utf8;  // Latin-1: every byte is the code point of its value
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      utf8.push_back(static_cast<char>(c));
    } else {
      utf8.push_back(static_cast<char>(0xC0 + (c >> 6)));
      utf8.push_back(static_cast<char>(0x80 + (c & 0x3F)));
    }
  }
  return utf8;
}

std::string Real(const std::string& p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

// A document folder with files, a sub-folder with its index, a link to a file inside, a link
// to a folder outside, a link to a file outside, and the settings file that is never served.
struct TTree {
  std::string Base, Doc, Settings;
  TTree() {
    char tmpl[] = "/tmp/qv-fuzz-static-XXXXXX";
    Base = Real(mkdtemp(tmpl));
    Doc = Base + "/doc";
    fs::create_directories(Doc + "/sub");
    fs::create_directories(Base + "/outside");
    for (const char* f : {"/index.html", "/a.txt", "/sub/index.html", "/sub/b.js", "/settings.ini"})
      std::ofstream(Doc + f) << "x";
    std::ofstream(Base + "/outside/secret.txt") << "secret";
    std::ofstream(Base + "/docsecret.txt") << "secret";
    fs::create_symlink(Doc + "/a.txt", Doc + "/link-in.txt");
    fs::create_symlink(Base + "/outside", Doc + "/link-out");
    fs::create_symlink(Base + "/outside/secret.txt", Doc + "/link-secret.txt");
    Settings = Doc + "/settings.ini";
  }
  ~TTree() {
    std::error_code ec;
    fs::remove_all(Base, ec);
  }
};

// The document folder and the decoded path joined and resolved element by element, "." and
// ".." included (".." at the root stays there); nothing when the result lies outside.
std::optional<std::string> ReferenceJoin(const std::string& ADoc, const std::string& ADecoded) {
  auto split = [](const std::string& AText, std::vector<std::string>& AParts, bool ADots) {
    size_t p = 0;
    while (p <= AText.size()) {
      size_t slash = AText.find('/', p);
      if (slash == std::string::npos) slash = AText.size();
      std::string e = AText.substr(p, slash - p);
      if (ADots && e == "..") {
        if (!AParts.empty()) AParts.pop_back();
      } else if (!e.empty() && !(ADots && e == ".")) {
        AParts.push_back(e);
      }
      p = slash + 1;
    }
  };
  std::vector<std::string> doc, parts;
  split(ADoc, doc, false);
  parts = doc;
  split(ADecoded, parts, true);
  if (parts.size() < doc.size() || !std::equal(doc.begin(), doc.end(), parts.begin()))
    return std::nullopt;
  std::string out;
  for (const std::string& e : parts) out += "/" + e;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static TTree tree;
  static qv::TStaticFiles files(tree.Doc, {tree.Settings});
  const std::string_view path(reinterpret_cast<const char*>(AData), ASize);

  const std::string decoded = qv::PercentDecode(path);
  const std::string want = ReferenceDecode(path);
  QV_FUZZ_CHECK(decoded == want, "PercentDecode(\"%.*s\") = \"%s\", reference \"%s\"",
                static_cast<int>(path.size()), path.data(), decoded.c_str(), want.c_str());
  QV_FUZZ_CHECK(qv::IsValidUtf8(want) == WellFormedUtf8(want), "IsValidUtf8(\"%s\")", want.c_str());
  // The /img id is the same decoding of the "id" value.
  const std::string query = "x=1&id=" + std::string(path.substr(0, path.find('&')));
  QV_FUZZ_CHECK(qv::UrlParamValue(query, "ID") == ReferenceDecode(path.substr(0, path.find('&'))),
                "UrlParamValue(\"%s\")", query.c_str());

  if (ASize > 512) return 0;  // longer names only exercise the file system's own limits
  const qv::TStaticLookup got = files.Lookup(path);
  const std::optional<std::string> joined =
      want.find('\0') == std::string::npos ? ReferenceJoin(tree.Doc, want) : std::nullopt;
  if (!joined && want.find('\0') == std::string::npos) {
    QV_FUZZ_CHECK(got.Result == qv::TStaticResult::Forbidden, "\"%s\" climbs out but gives %d",
                  want.c_str(), static_cast<int>(got.Result));
  }
  if (got.Result != qv::TStaticResult::Found) return 0;
  const std::string served = Real(got.File.string());
  QV_FUZZ_CHECK(served.starts_with(tree.Doc + "/"), "\"%s\" serves %s outside the folder",
                want.c_str(), got.File.c_str());
  QV_FUZZ_CHECK(served != tree.Settings, "\"%s\" serves the settings file", want.c_str());
  QV_FUZZ_CHECK(fs::is_regular_file(served), "\"%s\" serves %s, not a file", want.c_str(),
                served.c_str());
  QV_FUZZ_CHECK(joined.has_value(), "\"%s\" is served without a path", want.c_str());
  std::string named = Real(*joined);
  if (fs::is_directory(named)) named = Real(named + "/index.html");
  QV_FUZZ_CHECK(named == served, "\"%s\" serves %s, the path names %s", want.c_str(),
                served.c_str(), named.c_str());
  return 0;
}
