// zlib inflates with automatic gzip header handling (windowBits 16 + 15).
#include "svg_gzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace vexlo_shape::svg {

bool isGzip(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
         static_cast<unsigned char>(bytes[1]) == 0x8B;
}

bool gunzip(std::string_view packed, std::string& out, std::string& why) {
  out.clear();
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
    why = "the decompressor could not start";
    return false;
  }
  const unsigned char* next = reinterpret_cast<const unsigned char*>(packed.data());
  size_t left = packed.size();
  char buffer[1 << 16];
  bool ok = false;
  while (true) {
    // avail_in is narrower than size_t on 64-bit platforms, so a huge input is fed in pieces, each
    // only once the last is used up.
    if (z.avail_in == 0 && left > 0) {
      z.next_in = const_cast<unsigned char*>(next);
      z.avail_in = static_cast<uInt>(std::min<size_t>(left, UINT_MAX));
      next += z.avail_in;
      left -= z.avail_in;
    }
    z.next_out = reinterpret_cast<unsigned char*>(buffer);
    z.avail_out = sizeof buffer;
    int status = inflate(&z, Z_NO_FLUSH);
    size_t produced = sizeof buffer - z.avail_out;
    // Checked before appending, so out never grows past the limit.
    if (out.size() + produced > kMaxUnpackedSize) {
      why = "it unpacks to more than " + std::to_string(kMaxUnpackedSize >> 20) + " MiB";
      break;
    }
    out.append(buffer, produced);
    if (status == Z_STREAM_END) {
      // Another member may follow; trailing zero bytes are padding.
      bool more = z.avail_in > 0 || left > 0;
      if (more && z.avail_in > 0 && z.next_in[0] == 0) more = false;
      if (!more) {
        ok = true;
        break;
      }
      // The reset keeps next_in and avail_in, so the next member is read from where this one
      // ended.
      inflateReset(&z);
      continue;
    }
    // Z_BUF_ERROR means no progress was possible; the output buffer is empty on each call, so with
    // no input left the stream ended early.
    if (status == Z_BUF_ERROR && z.avail_in == 0 && left == 0) {
      why = "the stream is cut short";
      break;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      // zlib may leave msg null, hence the fallback text; it is copied before inflateEnd releases
      // the state.
      why = z.msg ? z.msg : "the stream is damaged";
      break;
    }
  }
  inflateEnd(&z);
  // A failure part way through leaves out empty rather than holding a partial document.
  if (!ok) out.clear();
  return ok;
}

}  // namespace vexlo_shape::svg
