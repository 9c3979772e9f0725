#pragma once

// Compression of answers as the chat server's front proxy does it: at a fast
// level, Brotli when the client accepts it, else gzip. The HTTP library's own
// compression (Brotli at its slowest level) is never reached: once an answer is
// encoded, the request no longer says what it accepts.

#include <httplib.h>

#include <string>

namespace answer_encoding {

// The Brotli quality and gzip level used.
inline constexpr int kBrotliQuality = 4;
inline constexpr int kGzipLevel = 1;

// "br", "gzip" or "" for what the request's Accept-Encoding allows.
std::string chooseEncoding(const std::string& acceptEncoding);

// Encodes a compressible body of `res` for `req`; leaves other answers as they are.
// Gives the encoding used ("" for none).
std::string encode(const httplib::Request& req, httplib::Response& res);

}  // namespace answer_encoding
