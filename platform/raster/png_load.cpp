// PNG files into existing images, decoded by libpng once checkPngBytes or
// checkPngFile (png_header.cpp) has passed them. libpng reports failures by
// longjmp, so the parts that call it hold no object with a destructor; every
// allocation, libpng's and zlib's included, goes through a nothrow new, so
// running out of memory is told apart from a damaged file.
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "raster/png.h"

namespace raster {
namespace {

// The bytes libpng reads: a span in memory or an open file.
struct Input {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t at = 0;
  FILE* file = nullptr;
};

struct Decoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Input input;
  bool outOfMemory = false;
  int passes = 1;
};

void readInput(png_structp png, png_bytep out, size_t n) {
  Input& in = *static_cast<Input*>(png_get_io_ptr(png));
  if (in.file != nullptr) {
    if (std::fread(out, 1, n, in.file) != n) png_error(png, "the file ends early");
    return;
  }
  if (in.size - in.at < n) png_error(png, "the file ends early");
  std::memcpy(out, in.bytes + in.at, n);
  in.at += n;
}

void onError(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
void onWarning(png_structp, png_const_charp) {}

png_voidp allocate(png_structp png, png_alloc_size_t size) {
  void* p = ::operator new(size, std::nothrow);
  if (p == nullptr) static_cast<Decoder*>(png_get_error_ptr(png))->outOfMemory = true;
  return p;
}
void release(png_structp, png_voidp p) { ::operator delete(p); }

// Chunks that could only change the colours (gamma, chromaticities, colour
// profiles, significant bits, background) or carry text and other data the
// editor has no use for: skipped unread, so none can fail the file or make
// libpng inflate anything but the image.
constexpr png_byte kIgnoredChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0"
                                      "sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
constexpr int kIgnoredChunkCount = 17;

// Reads the header and asks for 8-bit RGBA rows: palettes and low depths
// expanded, tRNS made alpha, 16-bit samples cut to their high byte, gray
// made RGB, opaque alpha added where there is none. No gamma is applied.
bool readHeader(Decoder& d) {
  if (setjmp(png_jmpbuf(d.png)) != 0) return false;
  png_set_user_limits(d.png, kMaxBitmapSide, kMaxBitmapSide);
  png_set_chunk_malloc_max(d.png, 1u << 20);
  png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, kIgnoredChunkCount);
  png_set_read_fn(d.png, &d.input, readInput);
  png_read_info(d.png, d.info);
  png_set_expand(d.png);
  png_set_strip_16(d.png);
  png_set_gray_to_rgb(d.png);
  png_set_add_alpha(d.png, 0xFF, PNG_FILLER_AFTER);
  d.passes = png_set_interlace_handling(d.png);
  png_read_update_info(d.png, d.info);
  return png_get_rowbytes(d.png, d.info) == static_cast<size_t>(png_get_image_width(d.png, d.info)) * 4;
}

// RGBA bytes to colour words, in place: alpha below 128 gives the mask
// colour, anything else an opaque pixel of the same colour.
void toColours(uint8_t* row, size_t count) {
  for (size_t x = 0; x < count; ++x) {
    const uint8_t* p = row + 4 * x;
    const Colour c = p[3] < 128 ? kMaskColour
                                : 0xFF000000u | static_cast<Colour>(p[0]) << 16 | static_cast<Colour>(p[1]) << 8 | p[2];
    std::memcpy(row + 4 * x, &c, sizeof c);
  }
}

// Where the picture's rows go: each row of 4-byte RGBA pixels is read
// straight into rows[y] when rows is given (room for the whole picture);
// else into the one row buffer, whose first copyWidth pixels are then
// copied, as colour words, into the first copyHeight rows of copyTo.
struct Rows {
  png_bytep* rows = nullptr;
  png_bytep scratch = nullptr;
  Colour* copyTo = nullptr;
  size_t copyPitch = 0;
  size_t copyWidth = 0;
  uint32_t copyHeight = 0;
};

bool readRows(Decoder& d, uint32_t height, const Rows& to) {
  if (setjmp(png_jmpbuf(d.png)) != 0) return false;
  for (int pass = 0; pass < d.passes; ++pass) {
    for (uint32_t y = 0; y < height; ++y) {
      if (to.rows != nullptr) {
        png_read_row(d.png, to.rows[y], nullptr);
      } else {
        png_read_row(d.png, to.scratch, nullptr);
        if (y >= to.copyHeight) continue;
        toColours(to.scratch, to.copyWidth);
        std::memcpy(to.copyTo + to.copyPitch * y, to.scratch, to.copyWidth * 4);
      }
    }
  }
  png_read_end(d.png, nullptr);
  return true;
}

// libpng's structures, freed however the decoding ends.
struct DecoderHolder {
  Decoder d;
  ~DecoderHolder() {
    if (d.png != nullptr) png_destroy_read_struct(&d.png, d.info != nullptr ? &d.info : nullptr, nullptr);
  }
};

int decode(Image& image, const Input& input) noexcept {
  DecoderHolder holder;
  Decoder& d = holder.d;
  d.input = input;
  d.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &d, onError, onWarning, &d, allocate, release);
  if (d.png == nullptr) return kPngNoMemory;
  d.info = png_create_info_struct(d.png);
  if (d.info == nullptr) return kPngNoMemory;
  if (!readHeader(d)) return d.outOfMemory ? kPngNoMemory : kPngNotReadable;
  const uint32_t w = png_get_image_width(d.png, d.info);
  const uint32_t h = png_get_image_height(d.png, d.info);
  const size_t rowBytes = static_cast<size_t>(w) * 4;

  // A copy of the image to decode into, given to the image only once the
  // whole file has been read: a failure leaves the image as it was. When the
  // image is at least as large as the picture, its rows take the picture's
  // RGBA bytes directly; otherwise they go through a buffer, of one row, or
  // of the whole picture when interlacing fills rows over several passes.
  const bool direct = static_cast<uint32_t>(image.width) >= w && static_cast<uint32_t>(image.height) >= h;
  Image work;
  std::vector<uint8_t> buffer;
  std::vector<png_bytep> rowPointers;
  try {
    work = image;
    if (direct || d.passes > 1) rowPointers.resize(h);
    if (!direct) buffer.resize(d.passes > 1 ? rowBytes * h : rowBytes);
  } catch (const std::bad_alloc&) {
    return kPngNoMemory;
  }
  const size_t copyWidth = std::min<size_t>(w, static_cast<size_t>(work.width));
  for (uint32_t y = 0; y < rowPointers.size(); ++y)
    rowPointers[y] = direct ? reinterpret_cast<png_bytep>(work.pixels.data() + static_cast<size_t>(y) * work.width)
                            : buffer.data() + rowBytes * y;

  const uint32_t copyHeight = std::min<uint32_t>(h, static_cast<uint32_t>(work.height));
  Rows rows;
  rows.rows = rowPointers.empty() ? nullptr : rowPointers.data();
  rows.scratch = buffer.data();
  rows.copyTo = work.pixels.data();
  rows.copyPitch = static_cast<size_t>(work.width);
  rows.copyWidth = copyWidth;
  rows.copyHeight = copyHeight;
  if (!readRows(d, h, rows)) return d.outOfMemory ? kPngNoMemory : kPngNotReadable;

  if (direct) {
    for (uint32_t y = 0; y < h; ++y) toColours(rowPointers[y], w);
  } else if (d.passes > 1) {
    for (uint32_t y = 0; y < copyHeight; ++y) {
      toColours(rowPointers[y], copyWidth);
      std::memcpy(work.pixels.data() + static_cast<size_t>(y) * work.width, rowPointers[y], copyWidth * 4);
    }
  }
  image = std::move(work);
  return kPngLoaded;
}

}  // namespace

int loadPngBytesInto(Image& image, const uint8_t* bytes, size_t size) noexcept {
  if (!checkPngBytes(bytes, size)) return kPngNotReadable;
  Input input;
  input.bytes = bytes;
  input.size = size;
  return decode(image, input);
}

int loadPngInto(Image& image, const std::string& path) noexcept {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return kPngCannotOpen;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return kPngCannotOpen;
  if (!checkPngFile(path)) return kPngNotReadable;
  Input input;
  input.file = file.get();
  return decode(image, input);
}

}  // namespace raster
