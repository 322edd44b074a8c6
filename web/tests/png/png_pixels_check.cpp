// The PNG loader on a fixed set of files, built for the desktop and for the
// browser: `write DIR` makes the files (every colour type, depth and
// interlacing, transparency, ignored chunks, and damaged copies), `read DIR`
// prints, for each, the check's verdict, the load's result and a digest of
// the pixels. The two builds must print the same lines for the same files
// (web/tests/png/same_pixels.sh): a backdrop looks the same everywhere.
#include <dirent.h>
#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "png_fixtures.h"
#include "raster/image.h"
#include "raster/png.h"

namespace {

using vexlo_test::PngPicture;

void save(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

int writeSet(const std::string& dir) {
  const int kinds[][2] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                          {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  uint32_t seed = 1;
  int n = 0;
  std::vector<std::vector<uint8_t>> written;
  for (const auto& k : kinds)
    for (bool interlaced : {false, true})
      for (int variant = 0; variant < 3; ++variant) {
        PngPicture p = vexlo_test::scrambledPng(k[0], k[1], interlaced, 5 + variant * 6, 3 + variant * 4, seed++);
        const int channels = vexlo_test::pngChannels(k[0]);
        if (variant == 1 && k[0] == 3) {
          for (size_t i = 0; i < p.palette.size() / 2 + 1; ++i) p.paletteAlpha.push_back(static_cast<uint8_t>(i * 61));
        } else if (variant == 1 && (k[0] == 0 || k[0] == 2)) {
          p.transparent.assign(p.samples.begin(), p.samples.begin() + channels);
        }
        if (variant == 2) {
          p.gamma = 0.45455;
          p.colourProfile = true;
        }
        char name[64];
        std::snprintf(name, sizeof name, "%03d-type%d-%dbit%s.png", n++, k[0], k[1], interlaced ? "-interlaced" : "");
        written.push_back(vexlo_test::writePng(p));
        save(dir + "/" + name, written.back());
      }
  // Palette indices beyond a palette of two entries (libpng's writer makes
  // no such file: it is put together here).
  const std::vector<uint8_t> raw = {0, 0, 1, 0, 5, 255};
  std::vector<uint8_t> packed(compressBound(raw.size()));
  uLongf packedSize = packed.size();
  compress(packed.data(), &packedSize, raw.data(), raw.size());
  packed.resize(packedSize);
  save(dir + "/" + std::to_string(n++) + "-outside-palette.png",
       vexlo_test::handMadePng(2, 2, 8, 3, {vexlo_test::pngChunk("PLTE", {10, 20, 30, 40, 50, 60}),
                                             vexlo_test::pngChunk("IDAT", packed)}));
  // Damaged copies: cut at several points, and single bytes changed.
  uint32_t state = 12345;
  for (size_t i = 0; i < written.size(); i += 3) {
    const std::vector<uint8_t>& good = written[i];
    for (int cut = 1; cut <= 3; ++cut) {
      save(dir + "/" + std::to_string(n++) + "-cut.png",
           std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() * cut / 4)));
    }
    for (int flip = 0; flip < 4; ++flip) {
      std::vector<uint8_t> bad = good;
      state = state * 1664525u + 1013904223u;
      bad[33 + state % (bad.size() - 33)] ^= static_cast<uint8_t>(1 + (state >> 24) % 255);
      save(dir + "/" + std::to_string(n++) + "-changed.png", bad);
    }
  }
  std::printf("%d files written\n", n);
  return 0;
}

uint64_t digest(const raster::Image& img) {
  uint64_t h = 14695981039346656037ull;
  for (raster::Colour c : img.pixels)
    for (int i = 0; i < 4; ++i) h = (h ^ ((c >> (8 * i)) & 0xFF)) * 1099511628211ull;
  return h;
}

int readSet(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) names.push_back(name);
    }
    ::closedir(d);
  }
  if (names.empty()) {
    std::fprintf(stderr, "no PNG files in %s\n", dir.c_str());
    return 1;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    raster::PngHeader h;
    const bool passes = raster::checkPngBytes(bytes.data(), bytes.size(), &h);
    const int w = passes ? static_cast<int>(h.width) + 1 : 3;
    const int ht = passes ? static_cast<int>(h.height) + 1 : 2;
    raster::Image fromMemory = raster::makeImage(w, ht);
    raster::Image fromFile = fromMemory;
    const int memoryResult = raster::loadPngBytesInto(fromMemory, bytes.data(), bytes.size());
    const int fileResult = raster::loadPngInto(fromFile, path);
    std::printf("%s check %d %ux%u result %d %d pixels %016" PRIx64 " %016" PRIx64 "\n", name.c_str(), passes ? 1 : 0,
                h.width, h.height, memoryResult, fileResult, digest(fromMemory), digest(fromFile));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "write") return writeSet(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "read") return readSet(argv[2]);
  std::fprintf(stderr, "usage: png_pixels_check write|read DIR\n");
  return 2;
}
