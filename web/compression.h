#pragma once
// Content encoding of answers: raw deflate or gzip, chosen from the content type, the body
// size and the request's Accept-Encoding.

#include <string>
#include <string_view>

namespace qv {

enum class TContentCoding { None, Deflate, Gzip };

// Deflate when AAcceptEncoding contains "deflate", else gzip when it contains "gzip", for a
// body of 500 to 5000000 bytes whose content type is empty or contains "text/", "xml",
// "javascript" or "json" (all case-sensitive); None otherwise.
TContentCoding ChooseCoding(std::string_view AContentType, size_t ABodySize,
                            std::string_view AAcceptEncoding);

// The body encoded at zlib's default level (6).
std::string Compress(std::string_view ABody, TContentCoding ACoding);

// "deflate" or "gzip".
const char* CodingName(TContentCoding ACoding);

}  // namespace qv
