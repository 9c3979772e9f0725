/*
 * Picks a content coding from the request, compresses the finished body in memory and swaps it
 * into the response. `encode` drives the rest: it rules out unsuitable answers, asks
 * `chooseEncoding`, then runs one of the two compressors. Failure at any step returns an empty
 * string with the response untouched.
 */
#include "answer_encoding.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace answer_encoding {

namespace {

// The types the HTTP library would compress.
bool compressible(const std::string& type) {
  // `rfind(x, 0) == 0` is a starts-with test, so "text/html; charset=utf-8" passes.
  return (type.rfind("text/", 0) == 0 && type != "text/event-stream") || type == "image/svg+xml" ||
         type == "application/javascript" || type == "application/json" || type == "application/xml" ||
         type == "application/xhtml+xml";
}

std::string trimmed(const std::string& s) {
  const auto begin = s.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  const auto end = s.find_last_not_of(" \t");
  return s.substr(begin, end - begin + 1);
}

bool brotli(const std::string& in, std::string& out) {
  size_t size = BrotliEncoderMaxCompressedSize(in.size());
  if (size == 0) return false;
  out.resize(size);
  // `size` goes in as the capacity of `out` and comes back as the bytes written, hence the second
  // resize.
  if (!BrotliEncoderCompress(kBrotliQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, in.size(),
                             reinterpret_cast<const uint8_t*>(in.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    return false;
  }
  out.resize(size);
  return true;
}

bool gzip(const std::string& in, std::string& out) {
  z_stream stream{};
  // 31: a gzip wrapper around a deflate stream of the largest window.
  if (deflateInit2(&stream, kGzipLevel, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // The bound depends on the settings of the initialised stream. With that much room, a single
  // Z_FINISH call can take the whole input.
  out.resize(deflateBound(&stream, uLong(in.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream.avail_in = uInt(in.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

}  // namespace

std::string chooseEncoding(const std::string& acceptEncoding) {
  bool br = false;
  bool gz = false;
  std::stringstream list(acceptEncoding);
  std::string item;
  while (std::getline(list, item, ',')) {
    // Without a semicolon this is npos, and `substr` then takes the whole item.
    const auto semicolon = item.find(';');
    const std::string name = trimmed(item.substr(0, semicolon));
    // "q=0" refuses the coding.
    if (semicolon != std::string::npos) {
      const std::string parameter = trimmed(item.substr(semicolon + 1));
      // Skipping the item leaves its flag unset: "br;q=0, gzip;q=0.5" gives "gzip". Other weights
      // don't rank the codings.
      if (parameter.rfind("q=", 0) == 0 && std::strtod(parameter.c_str() + 2, nullptr) <= 0) continue;
    }
    if (name == "br") br = true;
    if (name == "gzip") gz = true;
  }
  return br ? "br" : gz ? "gzip" : "";
}

std::string encode(const httplib::Request& req, httplib::Response& res) {
  // Streamed answers, ranges and bodies that already carry a coding go as they are.
  if (res.body.empty() || !req.ranges.empty() || res.has_header("Content-Encoding")) return {};
  const std::string type = res.get_header_value("Content-Type");
  if (!compressible(type)) return {};
  const std::string encoding = chooseEncoding(req.get_header_value("Accept-Encoding"));
  if (encoding.empty()) return {};
  std::string encoded;
  // The compressors write to a separate string, so a failed one leaves the plain body to be sent.
  if (!(encoding == "br" ? brotli(res.body, encoded) : gzip(res.body, encoded))) return {};
  res.body = std::move(encoded);
  res.set_header("Content-Encoding", encoding);
  res.set_header("Vary", "Accept-Encoding");
  // The library would compress the body once more for what the request accepts: the
  // request's Accept-Encoding has been answered here.
  const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
  return encoding;
}

}  // namespace answer_encoding
