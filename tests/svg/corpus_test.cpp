// SVG import against an independent renderer on real drawings nobody here
// wrote: several hundred files from Debian's icon themes and clip art,
// chosen by a fixed rule (below), each imported, drawn as the editor draws
// an outline, and compared with rsvg-convert's picture of the file at the
// same scale. Both ways must hold: the outline lies on the reference's ink,
// and the reference's ink edges have the outline nearby.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/kestrum.h"
#include "raster/image.h"
#include "corpus_reference.h"
#include "ink_mask.h"
#include "svg_import.h"

namespace fs = std::filesystem;

namespace {

// The packages tools/dev installs, and where their drawings are.
const char* const kSources[] = {"/usr/share/icons/Adwaita", "/usr/share/icons/breeze", "/usr/share/icons/Papirus",
                                "/usr/share/icons/Tango", "/usr/share/openclipart/svg"};

// The parts of SVG the files are chosen to exercise.
const char* const kFeatures[] = {"<use",      "<style",        "<symbol",     "class=",     "clip-path",
                                 "mask=",     "display:none",  "visibility",  "opacity=\"0", "fill=\"none\"",
                                 "Gradient",  "transform=",    "%\"",         "<svg:",      "stroke-width"};
constexpr int kPerFeature = 5;   // files per source and feature, spread evenly over the sorted list
constexpr int kSpread = 30;      // files per source spread evenly, whatever they hold
constexpr uintmax_t kMaxBytes = 300 * 1024;  // larger drawings make the run slow, not the check stronger
constexpr int kSide = 128;       // pixels of the picture's larger side

// The corpus: per source, its regular .svg files in sorted order (links
// left out, so a file counts once); from those, for each feature, files at
// evenly spaced places among the ones holding it, and files evenly spaced
// among all. The same package versions give the same list on any machine.
std::vector<std::string> chooseCorpus() {
  std::vector<std::string> chosen;
  for (const char* source : kSources) {
    std::vector<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
      if (it->is_symlink() || !it->is_regular_file() || it->path().extension() != ".svg") continue;
      if (it->file_size() > kMaxBytes) continue;
      files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> picked;
    auto spread = [&](const std::vector<std::string>& from, int count) {
      for (int k = 0; k < count && !from.empty(); ++k) picked.push_back(from[from.size() * k / count]);
    };
    std::vector<std::vector<std::string>> byFeature(std::size(kFeatures));
    for (const std::string& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (size_t f = 0; f < std::size(kFeatures); ++f)
        if (text.find(kFeatures[f]) != std::string::npos) byFeature[f].push_back(file);
    }
    for (const auto& withFeature : byFeature) spread(withFeature, kPerFeature);
    spread(files, kSpread);
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    chosen.insert(chosen.end(), picked.begin(), picked.end());
  }
  return chosen;
}

using svg_test::Mask;
using svg_test::near;
using svg_test::readPngAlpha;

// An edge of a thick stroke is found when the outline (its centre line) is
// reached from it by a straight run through ink.
bool reachedThroughInk(const Mask& ink, const Mask& ours, int x, int y, int reach) {
  for (int k = 0; k < 16; ++k) {
    double a = k * 3.14159265358979 / 8, dx = std::cos(a), dy = std::sin(a);
    for (int step = 1; step <= reach; ++step) {
      int px = static_cast<int>(std::lround(x + dx * step)), py = static_cast<int>(std::lround(y + dy * step));
      if (!ink.at(px, py)) break;
      if (near(ours, px, py, 1)) return true;
    }
  }
  return false;
}

// The user-unit box the picture shows: the root's viewBox, else its size.
bool documentBox(const std::string& text, double box[4]) {
  pugi::xml_document xml;
  if (!xml.load_buffer(text.data(), text.size())) return false;
  pugi::xml_node root = xml.document_element();
  if (std::sscanf(root.attribute("viewBox").value(), "%lf%*[ ,]%lf%*[ ,]%lf%*[ ,]%lf", &box[0], &box[1], &box[2],
                  &box[3]) == 4 &&
      box[2] > 0 && box[3] > 0)
    return true;
  box[0] = box[1] = 0;
  // Without a viewBox a user unit is a px; width and height may use others.
  auto pixels = [](const char* text, double& value) {
    char unit[8] = "";
    if (std::sscanf(text, "%lf%7s", &value, unit) < 1) return false;
    const std::string u = unit;
    const double factor = u.empty() || u == "px" ? 1 : u == "pt" ? 96.0 / 72 : u == "pc" ? 16 : u == "mm" ? 96 / 25.4
                          : u == "cm" ? 96 / 2.54 : u == "in" ? 96 : 0;
    value *= factor;
    return value > 0;
  };
  return pixels(root.attribute("width").value(), box[2]) && pixels(root.attribute("height").value(), box[3]);
}

// For looking at a failure: the reference's ink in grey, the outline in red
// where it lies on ink and in blue where it does not, four times enlarged.
// Set VEXLO_SVG_CORPUS_IMAGES to a folder to have one written per failing file.
void writeOverlay(const std::string& path, const Mask& ink, const Mask& ours) {
  constexpr int kZoom = 4;
  const int width = ink.width * kZoom, height = ink.height * kZoom;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 255);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int sx = x / kZoom, sy = y / kZoom;
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      if (ink.at(sx, sy)) p[0] = p[1] = p[2] = 190;
      if (ours.at(sx, sy)) {
        const bool onInk = near(ink, sx, sy, 2);
        p[0] = onInk ? 220 : 0, p[1] = 0, p[2] = onInk ? 0 : 230;
      }
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
}

struct Outcome {
  std::string file;
  enum { Passed, Failed, Excluded } verdict = Failed;
  std::string why;
  std::string declared;  // what the import said it did not apply, if anything
};

// Warnings by which the import says its outline is not the picture: the
// failures they explain are listed apart from unexplained ones.
std::string declaredDifference(const vexlo_shape::SvgImport& r) {
  for (const char* what : {"clip-path", "mask ", "pattern", "stroke-dasharray", "<text", "<image", "<flowRoot"})
    for (const std::string& w : r.warnings)
      if (w.find(what) != std::string::npos) return what[0] == '<' ? std::string(what) + "> not imported" : std::string(what) + " not applied";
  return "";
}

Outcome compare(const std::string& file, const std::string& scratch) {
  Outcome o{file, Outcome::Failed, {}, {}};
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  vexlo_shape::SvgImportOptions options;
  options.tolerance = 0.05;
  vexlo_shape::SvgImport r = vexlo_shape::importSvg(text, options);
  if (!r.ok) return o.why = "import failed: " + r.error, o;
  o.declared = declaredDifference(r);
  double box[4];
  if (!documentBox(text, box)) {
    o.verdict = Outcome::Excluded;
    return o.why = "no viewBox and no size: the picture's extent is the renderer's choice", o;
  }
  const double scale = kSide / std::max(box[2], box[3]);
  const int width = std::max(1, static_cast<int>(std::lround(box[2] * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(box[3] * scale)));
  // corpus_reference.h says what the reference leaves out, and why.
  std::string reference = file;
  if (std::string prepared; svg_corpus::prepareReference(text, r, prepared)) {
    reference = scratch + ".svg";
    std::ofstream(reference, std::ios::binary) << prepared;
  }
  std::string command = "rsvg-convert -w " + std::to_string(width) + " -h " + std::to_string(height) + " -o '" +
                        scratch + "' '" + reference + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) {
    o.verdict = Outcome::Excluded;
    return o.why = "rsvg-convert cannot draw it", o;
  }
  // Faint ink counts: shading fades to nothing at its shape's edge, where
  // the outline runs; ink edges are taken where the ink begins to show.
  Mask faint = readPngAlpha(scratch, 1);
  Mask theirs = readPngAlpha(scratch, 4);
  if (theirs.width != width || theirs.height != height) return o.why = "reference picture unreadable", o;
  const bool inkless = std::none_of(theirs.on.begin(), theirs.on.end(), [](uint8_t v) { return v != 0; });
  if (r.vertices.empty()) {
    bool textOrImage = std::any_of(r.warnings.begin(), r.warnings.end(), [](const std::string& w) {
      return w.starts_with("<text") || w.starts_with("<image") || w.starts_with("<svg:text") ||
             w.starts_with("<svg:image") || w.starts_with("<flowRoot");
    });
    if (textOrImage || inkless) {
      o.verdict = Outcome::Excluded;
      return o.why = textOrImage ? "only text or images" : "draws nothing", o;
    }
    return o.why = "no vertices, but the reference has ink", o;
  }

  kestrum::Polygon shape;
  std::vector<kestrum::Vertex> opaque = r.vertices;
  for (auto& v : opaque) v.colour = 0xFFFFFFFF;
  kestrum::ADDVERTICES(shape, opaque.data(), static_cast<int32_t>(opaque.size()), 1);
  shape.scale = scale;
  shape.x = -box[0] * scale;
  shape.y = -box[1] * scale;
  raster::Image image = raster::makeImage(width, height);
  kestrum::RenderTarget target;
  target.destination = &image;
  kestrum::RENDERPOLY(target, shape);
  Mask ours{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
  for (int i = 0; i < width * height; ++i) ours.on[i] = image.pixels[i] != raster::kMaskColour;

  int drawn = 0, onInk = 0, edges = 0, found = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (ours.at(x, y)) {
        ++drawn;
        onInk += near(faint, x, y, 2);
      }
      // The picture's own border is left out: an outline on the drawing's
      // far edge falls just outside it.
      if (x == 0 || y == 0 || x == width - 1 || y == height - 1 || !theirs.at(x, y)) continue;
      if (theirs.at(x - 1, y) && theirs.at(x + 1, y) && theirs.at(x, y - 1) && theirs.at(x, y + 1)) continue;
      ++edges;
      found += near(ours, x, y, 2) || reachedThroughInk(theirs, ours, x, y, 12);
    }
  char figures[160];
  std::snprintf(figures, sizeof figures, "outline on ink %d/%d, ink edges found %d/%d", onInk, drawn, found, edges);
  o.why = figures;
  const bool outlineOnInk = drawn == 0 || onInk >= drawn * 0.97;
  const bool edgesFound = edges == 0 || found >= edges * 0.95;
  o.verdict = outlineOnInk && edgesFound ? Outcome::Passed : Outcome::Failed;
  if (const char* folder = std::getenv("VEXLO_SVG_CORPUS_IMAGES"); folder && o.verdict == Outcome::Failed)
    writeOverlay(std::string(folder) + "/" + fs::path(file).stem().string() + ".png", faint, ours);
  return o;
}

TEST(SvgCorpus, RealDrawingsMatchAnIndependentRenderer) {
  for (const char* source : kSources)
    ASSERT_TRUE(fs::is_directory(source)) << source << " is missing: tools/dev installs the packages that hold it";
  ASSERT_EQ(std::system("rsvg-convert --version > /dev/null 2>&1"), 0)
      << "rsvg-convert is missing: install Debian's librsvg2-bin (tools/dev installs it)";
  std::vector<std::string> corpus = chooseCorpus();
  ASSERT_GE(corpus.size(), 200u);
#if defined(__SANITIZE_ADDRESS__)
  // Under the sanitizers every fourth file: the import's code paths are the
  // same, and the full run's figure comes from the plain build.
  std::vector<std::string> subset;
  for (size_t i = 0; i < corpus.size(); i += 4) subset.push_back(corpus[i]);
  corpus.swap(subset);
#endif
  const std::string scratch = ::testing::TempDir() + "svg_corpus_reference.png";
  int passed = 0, explained = 0, unexplained = 0, excluded = 0;
  std::string failures, exclusions;
  for (const std::string& file : corpus) {
    Outcome o = compare(file, scratch);
    if (o.verdict == Outcome::Passed) {
      ++passed;
    } else if (o.verdict == Outcome::Failed) {
      ++(o.declared.empty() ? unexplained : explained);
      failures += "  " + file + ": " + o.why + (o.declared.empty() ? "; unexplained" : "; " + o.declared) + "\n";
    } else {
      ++excluded, exclusions += "  " + file + ": " + o.why + "\n";
    }
  }
  const int counted = passed + explained + unexplained;
  std::printf("SVG corpus: %d of %d files pass both comparisons (%.1f %%); %d fail where the import warned what "
              "it did not apply, %d fail unexplained; %d left out\n",
              passed, counted, counted ? 100.0 * passed / counted : 0.0, explained, unexplained, excluded);
  if (!failures.empty()) std::printf("Failing:\n%s", failures.c_str());
  if (!exclusions.empty()) std::printf("Left out of the figure:\n%s", exclusions.c_str());
  ASSERT_GT(counted, 0);
  // Clipping, masks, patterns, dashes and text are not imported by design
  // and say so; every other difference is a fault.
  EXPECT_GE(passed * 100, counted * 98) << failures;
  EXPECT_LE(unexplained * 100, counted * 2) << failures;
}

}  // namespace
