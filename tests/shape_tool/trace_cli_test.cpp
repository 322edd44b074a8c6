// vexlo-shape trace and simplify as programs: sprites made here as BMP and
// PNG files, the outlines read back and held to the pixels (the even-odd
// interior is the solid pixels, each --each file is one 8-connected
// island), the rules for solid pixels, the edge cases of pictures, and
// simplify's distances, colours and pen-up words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "json_read.h"
#include "sprite_files.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using namespace shape_tool_test;

const std::string kTool = SHAPE_TOOL;

// Where the picture's corner (0, 0) lies in the shape with --origin centre:
// the editor draws the backdrop's top-left pixel centre at
// round(320 - w/2), round(240 - h/2) (halves away from zero) and the shape's
// origin at (320, 240).
double centreOrigin(int side, double middle) { return std::round(middle - side / 2.0) - middle - 0.5; }

// 8-connected islands of a mask, numbered from 1; 0 for clear pixels.
std::vector<int> islandLabels(const Mask& m, int& count) {
  std::vector<int> label(m.solid.size(), 0);
  count = 0;
  for (int y = 0; y < m.height; ++y) {
    for (int x = 0; x < m.width; ++x) {
      if (!m.at(x, y) || label[static_cast<size_t>(y) * m.width + x]) continue;
      ++count;
      std::vector<std::pair<int, int>> todo = {{x, y}};
      label[static_cast<size_t>(y) * m.width + x] = count;
      while (!todo.empty()) {
        auto [px, py] = todo.back();
        todo.pop_back();
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int qx = px + dx, qy = py + dy;
            if (!m.at(qx, qy) || label[static_cast<size_t>(qy) * m.width + qx]) continue;
            label[static_cast<size_t>(qy) * m.width + qx] = count;
            todo.push_back({qx, qy});
          }
        }
      }
    }
  }
  return label;
}

Mask randomMask(std::mt19937& random, int w, int h, unsigned percent) {
  Mask m;
  m.width = w;
  m.height = h;
  for (int i = 0; i < w * h; ++i) m.solid.push_back(random() % 100 < percent);
  return m;
}

size_t fileVertices(const std::vector<FileStroke>& strokes) {
  size_t n = 0;
  for (const FileStroke& s : strokes) n += s.vertices.size();
  return n;
}

Json parseJson(const std::string& text) {
  JsonReader reader(text);
  Json j = reader.document();
  EXPECT_TRUE(reader.ok) << text;
  return j;
}

// ---------------------------------------------------------------------------
// trace: the outline against the pixels

TEST(ShapeTrace, InteriorIsTheSolidPixelsInBothFormatsAndOrigins) {
  std::mt19937 random(21);
  std::vector<std::pair<std::string, Mask>> masks = {
      {"ring with an island in its hole",
       maskOf({"..........", ".######...", ".#....#...", ".#.##.#..#", ".#.##.#.##", ".#....#...", ".######...",
               ".........."})},
      {"pixels touching at corners", maskOf({"#.#.", ".#..", "#..#", "..#."})},
      {"solid to the edges", maskOf({"###", "###"})},
  };
  for (int i = 0; i < 6; ++i) masks.push_back({"random " + std::to_string(i), randomMask(random, 9 + i, 7 + i % 3, 45)});
  const fs::path dir = freshFolder("trace-interior");
  for (const auto& [name, mask] : masks) {
    const raster::Image image = spriteImage(mask);
    ASSERT_TRUE(writeSpriteBmp(image, (dir / "s.bmp").string()));
    ASSERT_TRUE(writeSpritePng(image, (dir / "s.png").string()));
    for (const char* file : {"s.bmp", "s.png"}) {
      for (const bool centre : {true, false}) {
        SCOPED_TRACE(name + ", " + file + (centre ? ", centre" : ", corner"));
        const auto run = runProgram(kTool, {"trace", file, "-o", "out.poly", "--origin", centre ? "centre" : "corner"}, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const auto strokes = strokesOfText(slurp(dir / "out.poly"));
        const double ox = centre ? centreOrigin(mask.width, 320) : 0, oy = centre ? centreOrigin(mask.height, 240) : 0;
        for (const FileStroke& s : strokes) {
          EXPECT_TRUE(s.closed());
          for (const kestrum::Vertex& v : s.vertices) {
            // On pixel corners, and exactly the shifted whole numbers.
            EXPECT_EQ(v.x - ox, std::round(v.x - ox));
            EXPECT_EQ(v.y - oy, std::round(v.y - oy));
            EXPECT_EQ(v.colour, 0xFFFFFFFFu);
          }
        }
        EXPECT_EQ(maskText(interiorOf(strokes, mask.width, mask.height, ox, oy)), maskText(mask));
      }
    }
  }
}

TEST(ShapeTrace, SolidRules) {
  // One row of pixels of falling alpha over colours, one of them the key.
  raster::Image image;
  image.width = 6;
  image.height = 1;
  image.pixels = {0xFF102030, 0xC0FF00FF, 0x80123456, 0x7F102030, 0x01123456, 0x00FF00FF};
  struct Case {
    std::vector<std::string> options;
    const char* solid;  // per pixel, as the PNG is read
  };
  const Case cases[] = {
      // As the editor's backdrop: alpha below 128 clear, and the mask colour.
      {{}, "#.#..."},
      {{"--threshold", "128"}, "###..."},
      {{"--threshold", "1"}, "#####."},
      {{"--threshold", "0"}, "######"},
      {{"--threshold", "255"}, "#....."},
      {{"--key", "123456"}, "##.#.#"},
      {{"--key", "ff00ff"}, "#.###."},
  };
  const fs::path dir = freshFolder("trace-rules");
  ASSERT_TRUE(writeSpritePng(image, (dir / "s.png").string()));
  for (const Case& c : cases) {
    std::vector<std::string> args = {"trace", "s.png", "-o", "out.poly", "--origin", "corner"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto run = runProgram(kTool, args, dir);
    SCOPED_TRACE(args.size() > 6 ? args[6] + " " + args[7] : "default");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(maskText(interiorOf(strokesOfText(slurp(dir / "out.poly")), 6, 1, 0, 0)), std::string(c.solid) + "\n");
  }
  // A BMP has no alpha: by default the mask colour is clear, and every
  // pixel is solid by any threshold.
  image.pixels = {0xFF102030, 0xFFFF00FF, 0xFF123456, 0xFFFF00FF, 0xFFFF00FE, 0xFFFF00FF};
  ASSERT_TRUE(writeSpriteBmp(image, (dir / "s.bmp").string()));
  ASSERT_EQ(runProgram(kTool, {"trace", "s.bmp", "-o", "a.poly", "--origin", "corner"}, dir).status, 0);
  EXPECT_EQ(maskText(interiorOf(strokesOfText(slurp(dir / "a.poly")), 6, 1, 0, 0)), "#.#.#.\n");
  ASSERT_EQ(runProgram(kTool, {"trace", "s.bmp", "-o", "b.poly", "--threshold", "255", "--origin", "corner"}, dir).status, 0);
  EXPECT_EQ(maskText(interiorOf(strokesOfText(slurp(dir / "b.poly")), 6, 1, 0, 0)), "######\n");
}

// Each file of --each holds exactly one 8-connected island of the sprite
// with its holes, numbered in the order of the islands' top-left corners,
// and together they hold what the single file holds.
TEST(ShapeTrace, EachWritesOneFilePerIslandWithItsHoles) {
  std::mt19937 random(22);
  std::vector<Mask> masks = {maskOf({"..........", ".######...", ".#....#...", ".#.##.#..#", ".#.##.#.##",
                                     ".#....#...", ".######...", ".........."})};
  for (int i = 0; i < 12; ++i) masks.push_back(randomMask(random, 12 + i, 10, 30 + 4 * i));
  const fs::path dir = freshFolder("trace-each");
  for (size_t mi = 0; mi < masks.size(); ++mi) {
    SCOPED_TRACE("mask " + std::to_string(mi) + "\n" + maskText(masks[mi]));
    const Mask& mask = masks[mi];
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
    ASSERT_TRUE(writeSpriteBmp(spriteImage(mask), (dir / "s.bmp").string()));
    const auto run = runProgram(kTool, {"trace", "s.bmp", "-o", "part.poly", "--each", "--origin", "corner", "--json",
                                        "--min-area", "0"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    int count = 0;
    const std::vector<int> label = islandLabels(mask, count);
    const Json report = parseJson(run.out);
    EXPECT_EQ(report["islands"].value, count);
    ASSERT_EQ(report["outputs"].items.size(), static_cast<size_t>(count));
    std::vector<int> seen;
    for (int k = 1; k <= count; ++k) {
      const std::string name = "part-" + std::to_string(k) + ".poly";
      EXPECT_EQ(report["outputs"].items[k - 1]["file"].text, name);
      ASSERT_TRUE(fs::exists(dir / name)) << name;
      const auto strokes = strokesOfText(slurp(dir / name));
      const Mask inside = interiorOf(strokes, mask.width, mask.height, 0, 0);
      // All of one island and nothing else.
      int island = 0;
      for (size_t p = 0; p < inside.solid.size(); ++p) {
        if (inside.solid[p]) {
          if (island == 0) island = label[p];
          EXPECT_EQ(label[p], island) << name;
        }
      }
      ASSERT_NE(island, 0) << name;
      for (size_t p = 0; p < label.size(); ++p) {
        if (label[p] == island) {
          EXPECT_TRUE(inside.solid[p]) << name;
        }
      }
      seen.push_back(island);
    }
    EXPECT_FALSE(fs::exists(dir / ("part-" + std::to_string(count + 1) + ".poly")));
    // Islands numbered as their first pixel in reading order: labels came
    // out in that order.
    for (size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], static_cast<int>(k) + 1);
  }
}

TEST(ShapeTrace, NumberedNamesKeepTheExtension) {
  const fs::path dir = freshFolder("trace-names");
  ASSERT_TRUE(writeSpriteBmp(spriteImage(maskOf({"#.#"})), (dir / "s.bmp").string()));
  fs::create_directories(dir / "out.d");
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"ship.poly", {"ship-1.poly", "ship-2.poly"}},
      {"ship", {"ship-1", "ship-2"}},
      {"out.d/.hidden", {"out.d/.hidden-1", "out.d/.hidden-2"}},
      {"out.d/a.b.txt", {"out.d/a.b-1.txt", "out.d/a.b-2.txt"}},
  };
  for (const auto& [out, names] : cases) {
    ASSERT_EQ(runProgram(kTool, {"trace", "s.bmp", "-o", out, "--each"}, dir).status, 0) << out;
    for (const std::string& n : names) EXPECT_TRUE(fs::exists(dir / n)) << n;
  }
}

TEST(ShapeTrace, MinAreaLeavesOutSmallIslandsAndFillsSmallHoles) {
  const Mask mask = maskOf({"#....#####", ".....#...#", "..##.#.#.#", "..##.#...#", ".....#####"});
  const fs::path dir = freshFolder("trace-min-area");
  ASSERT_TRUE(writeSpriteBmp(spriteImage(mask), (dir / "s.bmp").string()));
  // Areas: the single pixel 1, the square 4, the frame's outer stroke 25,
  // its hole 9 (which holds a 1-pixel island).
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"0", {"#....#####", ".....#...#", "..##.#.#.#", "..##.#...#", ".....#####"}},
      {"2", {".....#####", ".....#...#", "..##.#...#", "..##.#...#", ".....#####"}},
      {"5", {".....#####", ".....#...#", ".....#...#", ".....#...#", ".....#####"}},
      {"10", {".....#####", ".....#####", ".....#####", ".....#####", ".....#####"}},
      {"26", {"..........", "..........", "..........", "..........", ".........."}},
  };
  for (const auto& [area, rows] : cases) {
    const auto run = runProgram(kTool, {"trace", "s.bmp", "-o", "out.poly", "--origin", "corner", "--min-area", area}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(maskText(interiorOf(strokesOfText(slurp(dir / "out.poly")), 10, 5, 0, 0)), maskText(maskOf(rows))) << area;
  }
}

// Simplified outlines keep the promise the tool makes: vertices are traced
// corners, and every point of either outline lies within the tolerance of
// the other (measured on samples along the segments).
double distanceToStrokes(double x, double y, const std::vector<FileStroke>& strokes) {
  double best = INFINITY;
  for (const FileStroke& s : strokes) {
    for (size_t i = 1; i < s.vertices.size(); ++i) {
      const kestrum::Vertex &a = s.vertices[i - 1], &b = s.vertices[i];
      const double dx = b.x - a.x, dy = b.y - a.y, l = dx * dx + dy * dy;
      const double t = l > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / l, 0.0, 1.0) : 0;
      best = std::min(best, std::hypot(x - a.x - t * dx, y - a.y - t * dy));
    }
  }
  return best;
}

double directedDistance(const std::vector<FileStroke>& from, const std::vector<FileStroke>& to, double step) {
  double worst = 0;
  for (const FileStroke& s : from) {
    for (size_t i = 1; i < s.vertices.size(); ++i) {
      const kestrum::Vertex &a = s.vertices[i - 1], &b = s.vertices[i];
      const int n = std::max(1, static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / step)));
      for (int k = 0; k <= n; ++k)
        worst = std::max(worst, distanceToStrokes(a.x + (b.x - a.x) * k / n, a.y + (b.y - a.y) * k / n, to));
    }
  }
  return worst;
}

TEST(ShapeTrace, ToleranceSimplifiesWithinItAndZeroKeepsTheBoundary) {
  Mask disc;
  disc.width = disc.height = 40;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) disc.solid.push_back((x - 19.5) * (x - 19.5) + (y - 19.5) * (y - 19.5) < 17 * 17 && (x - 19.5) * (x - 19.5) + (y - 19.5) * (y - 19.5) > 36);
  }
  const fs::path dir = freshFolder("trace-tolerance");
  ASSERT_TRUE(writeSpriteBmp(spriteImage(disc), (dir / "s.bmp").string()));
  ASSERT_EQ(runProgram(kTool, {"trace", "s.bmp", "-o", "exact.poly"}, dir).status, 0);
  ASSERT_EQ(runProgram(kTool, {"trace", "s.bmp", "-o", "zero.poly", "--tolerance", "0"}, dir).status, 0);
  EXPECT_EQ(slurp(dir / "zero.poly"), slurp(dir / "exact.poly"));
  const auto exact = strokesOfText(slurp(dir / "exact.poly"));
  size_t previous = fileVertices(exact);
  for (const char* t : {"0.5", "1", "2.5", "inf"}) {
    SCOPED_TRACE(t);
    const auto run = runProgram(kTool, {"trace", "s.bmp", "-o", "simple.poly", "--tolerance", t}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto simple = strokesOfText(slurp(dir / "simple.poly"));
    ASSERT_EQ(simple.size(), exact.size());
    EXPECT_LT(fileVertices(simple), previous);
    previous = fileVertices(simple);
    for (const FileStroke& s : simple) {
      EXPECT_TRUE(s.closed());
      for (const kestrum::Vertex& v : s.vertices) EXPECT_LT(distanceToStrokes(v.x, v.y, exact), 1e-12);
    }
    if (std::string(t) != "inf") {
      const double tol = std::stod(t);
      EXPECT_LE(directedDistance(simple, exact, 0.05), tol + 0.03);
      EXPECT_LE(directedDistance(exact, simple, 0.05), tol + 0.03);
    }
  }
}

// ---------------------------------------------------------------------------
// trace: pictures at the edges

TEST(ShapeTrace, EdgeCasePictures) {
  struct Case {
    std::string name;
    Mask mask;
    size_t strokes;
    size_t corners;  // vertices without each stroke's closing repeat
    bool warned;     // the outline is empty
  };
  const auto filled = [](int w, int h, bool solid) {
    Mask m;
    m.width = w;
    m.height = h;
    m.solid.assign(static_cast<size_t>(w) * h, solid);
    return m;
  };
  // Alternating pixels, odd sides, solid corners: the most vertices any
  // picture of its size has, 2 (w - 1)(h - 1) + 2 (w + h) corners; one
  // island, and every clear pixel not on the border a hole (14 in each of
  // the 8 odd rows inside, 15 in each of the 7 even ones).
  Mask checker = filled(31, 17, false);
  for (int y = 0; y < 17; ++y) {
    for (int x = 0; x < 31; ++x) checker.solid[static_cast<size_t>(y) * 31 + x] = (x + y) % 2 == 0;
  }
  Mask strip = filled(16384, 1, false);
  for (int x = 0; x < 16384; x += 2) strip.solid[x] = 1;
  const Case cases[] = {
      {"empty", filled(20, 10, false), 0, 0, true},
      {"fully solid", filled(20, 10, true), 1, 4, false},
      {"1 x 1 solid", filled(1, 1, true), 1, 4, false},
      {"1 x 1 clear", filled(1, 1, false), 0, 0, true},
      {"16384 x 1 solid", filled(16384, 1, true), 1, 4, false},
      {"16384 x 1 alternating", strip, 8192, 4 * 8192, false},
      {"checkerboard 31 x 17", checker, 1 + 8 * 14 + 7 * 15, 2 * 30 * 16 + 2 * (31 + 17), false},
  };
  const fs::path dir = freshFolder("trace-edges");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeSpriteBmp(spriteImage(c.mask), (dir / "s.bmp").string()));
    fs::remove(dir / "out.poly");
    const auto run = runProgram(kTool, {"trace", "s.bmp", "-o", "out.poly", "--origin", "corner"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    if (c.warned) {
      EXPECT_EQ(run.err, "vexlo-shape: s.bmp: warning: no solid pixels (as the editor's backdrop shows it: not FF00FF, "
                         "and in a PNG alpha 128 or more); the outline is empty\n");
    } else {
      EXPECT_EQ(run.err, "");
    }
    ASSERT_TRUE(fs::exists(dir / "out.poly"));  // an empty outline is an empty shape file
    const auto strokes = strokesOfText(slurp(dir / "out.poly"));
    EXPECT_EQ(strokes.size(), c.strokes);
    EXPECT_EQ(fileVertices(strokes) - strokes.size(), c.corners);
    if (c.mask.width * c.mask.height <= 1024) {
      EXPECT_EQ(maskText(interiorOf(strokes, c.mask.width, c.mask.height, 0, 0)), maskText(c.mask));
    }
  }
}

TEST(ShapeTrace, UnreadablePicturesAreOneLineErrorsAndWriteNothing) {
  const fs::path dir = freshFolder("trace-unreadable");
  ASSERT_TRUE(writeSpriteBmp(spriteImage(maskOf({"##", "#."})), (dir / "good.bmp").string()));
  ASSERT_TRUE(writeSpritePng(spriteImage(maskOf({"##", "#."})), (dir / "good.png").string()));
  const std::string bmp = slurp(dir / "good.bmp"), png = slurp(dir / "good.png");
  spit(dir / "cut.bmp", bmp.substr(0, bmp.size() - 4));
  spit(dir / "cut.png", png.substr(0, png.size() / 2));
  spit(dir / "header.png", png.substr(0, 8));
  spit(dir / "empty.png", "");
  spit(dir / "text.png", "not a picture\n");
  fs::create_directories(dir / "folder.png");
  // A PNG wider than the editor's largest backdrop: one row of 16,385.
  raster::Image wide;
  wide.width = 16385;
  wide.height = 1;
  wide.pixels.assign(16385, 0xFF000000);
  ASSERT_TRUE(writeSpritePng(wide, (dir / "wide.png").string()));
  const std::pair<const char*, const char*> cases[] = {
      {"missing.png", "No such file or directory"},
      {"folder.png", "Is a directory"},
      {"cut.bmp", "not a readable BMP picture"},
      {"cut.png", "not a readable PNG picture"},
      {"header.png", "not a readable PNG picture"},
      {"empty.png", "empty file; expected a PNG or BMP picture"},
      {"text.png", "not a PNG or BMP picture"},
      {"wide.png", "the picture is 16385 x 1; sides of 1 to 16384 are read"},
  };
  spit(dir / "out.poly", "1,2,3,4\n");
  for (const auto& [file, reason] : cases) {
    SCOPED_TRACE(file);
    const auto run = runProgram(kTool, {"trace", file, "-o", "out.poly"}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind(std::string("vexlo-shape: ") + file + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
    EXPECT_EQ(slurp(dir / "out.poly"), "1,2,3,4\n");  // the old output stays whole
  }
}

// A picture whose outline would not fit in the memory the tool may use is
// refused before the outline is built: a 2,048 x 2,048 checkerboard (8.4
// million corners) traced with half a gigabyte of address space ends with
// the one-line error, the old output whole, having used little memory.
// Without the early refusal the same run succeeds, slowly, or would push a
// machine without such a limit into the kernel's out-of-memory killer.
TEST(ShapeTrace, OutlinesLargerThanTheSpareMemoryAreRefusedBeforeTheyAreBuilt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#endif
  const fs::path dir = freshFolder("trace-spare-memory");
  const int side = 2048;
  Mask checker;
  checker.width = checker.height = side;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) checker.solid.push_back((x + y) % 2 == 0);
  }
  ASSERT_TRUE(writeSpritePng(spriteImage(checker), (dir / "checker.png").string()));
  spit(dir / "out.poly", "1,2,3,4\n");
  const auto run =
      runProgram("/usr/bin/prlimit", {"--as=536870912", kTool, "trace", "checker.png", "-o", "out.poly"}, dir);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "vexlo-shape: checker.png: not enough memory for the outline\n");
  EXPECT_EQ(slurp(dir / "out.poly"), "1,2,3,4\n");
  EXPECT_LT(run.maxRssKb, 200 * 1024);
}

TEST(ShapeTrace, UsageErrorsExitTwoBeforeReadingAnything) {
  const fs::path dir = freshFolder("trace-usage");
  ASSERT_TRUE(writeSpriteBmp(spriteImage(maskOf({"#"})), (dir / "s.bmp").string()));
  const std::vector<std::vector<std::string>> cases = {
      {"--tolerance", "nan"},  {"--tolerance", "-1"},    {"--tolerance", "-inf"}, {"--tolerance", "1mm"},
      {"--tolerance", ""},     {"--threshold", "256"},   {"--threshold", "-1"},  {"--threshold", "0.5"},
      {"--key", "FF00F"},      {"--key", "red"},         {"--min-area", "nan"},  {"--min-area", "-2"},
      {"--origin", "middle"},  {"--colour", "12345G"},   {"--threshold", "9", "--key", "000000"},
      {"--bogus"},
  };
  for (const auto& options : cases) {
    std::vector<std::string> args = {"trace", "s.bmp", "-o", "out.poly"};
    args.insert(args.end(), options.begin(), options.end());
    const auto run = runProgram(kTool, args, dir);
    SCOPED_TRACE(options[0] + (options.size() > 1 ? " " + options[1] : ""));
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err.rfind("vexlo-shape: ", 0), 0u);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out.poly"));
    fs::remove(dir / "out.poly");
  }
  for (const char* flag : {"--each", "--json"}) {
    const auto run = runProgram(kTool, {"trace", "s.bmp", "-o", "-", flag}, dir);
    EXPECT_EQ(run.status, 2) << flag;
    EXPECT_EQ(run.out, "") << flag;
  }
}

TEST(ShapeTrace, StandardInputAndOutput) {
  const fs::path dir = freshFolder("trace-stdio");
  const Mask mask = maskOf({".#.", "###", ".#."});
  ASSERT_TRUE(writeSpritePng(spriteImage(mask), (dir / "s.png").string()));
  ASSERT_EQ(runProgram(kTool, {"trace", "s.png", "-o", "file.poly", "--tolerance", "0.5"}, dir).status, 0);
  const auto run = runProgram(kTool, {"trace", "-", "-o", "-", "--tolerance", "0.5"}, dir, (dir / "s.png").string());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, slurp(dir / "file.poly"));
  EXPECT_FALSE(run.out.empty());
}

// ---------------------------------------------------------------------------
// simplify

std::string vertexText(double x, double y, uint32_t colour, int penUp) {
  char line[96];
  std::snprintf(line, sizeof line, "%.17g,%.17g,%u,%d\r\n", x, y, colour, penUp);
  return line;
}

TEST(ShapeSimplify, KeepsColourRunsPenUpWordsAndClosure) {
  const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, grey = 0x80808080;
  std::string file;
  // A closed red square with points along its sides; its first vertex is
  // grey and pen-down (the file's first).
  file += vertexText(0, 0, grey, 0);
  for (auto [x, y] : {std::pair{5.0, 0.0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}, {0, 0}})
    file += vertexText(x, y, red, 0);
  // An open stroke with pen-up word 7: a green run and a blue run, both
  // straight, meeting at (20, 0).
  file += vertexText(10, 20, grey, 7);
  file += vertexText(15, 20, green, 0) + vertexText(20, 20, green, 0);
  file += vertexText(20, 15, blue, 0) + vertexText(20, 10, blue, 0) + vertexText(20.0001, 5, blue, 0);
  // A single point and a stroke that is not finite.
  file += vertexText(-5, -5, blue, 1);
  file += vertexText(-7, -7, green, 1) + "1e999,0,4278255360,0\r\n" + vertexText(-9, -9, green, 0);
  const fs::path dir = freshFolder("simplify-colours");
  spit(dir / "in.poly", file);
  const auto run = runProgram(kTool, {"simplify", "in.poly", "--tolerance", "0.01", "-o", "out.poly", "--json"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "vexlo-shape: in.poly: warning: 1 strokes with a coordinate that is not finite copied unsimplified\n");
  const Json report = parseJson(run.out);
  EXPECT_EQ(report["strokes"].value, 4);
  EXPECT_EQ(report["verticesBefore"].value, 19);
  EXPECT_EQ(report["copied"].value, 1);
  const auto strokes = strokesOfText(slurp(dir / "out.poly"));
  ASSERT_EQ(strokes.size(), 4u);
  EXPECT_EQ(report["verticesAfter"].value, static_cast<double>(fileVertices(strokes)));
  // The square: its four corners, closed, red segments, the start kept grey
  // and pen-down if it still starts at (0, 0).
  const auto& square = strokes[0].vertices;
  ASSERT_EQ(square.size(), 5u);
  EXPECT_TRUE(strokes[0].closed());
  EXPECT_EQ(square[0].penUp, 0);
  for (size_t i = 1; i < 5; ++i) EXPECT_EQ(square[i].colour, red);
  for (const auto& v : square) EXPECT_TRUE((v.x == 0 || v.x == 10) && (v.y == 0 || v.y == 10));
  if (square[0].x == 0 && square[0].y == 0) {
    EXPECT_EQ(square[0].colour, grey);
  }
  // The open stroke: start, the corner where the runs meet, end.
  const auto& open = strokes[1].vertices;
  ASSERT_EQ(open.size(), 3u);
  EXPECT_EQ(open[0].penUp, 7);
  EXPECT_EQ(open[0].colour, grey);
  EXPECT_EQ(open[1].x, 20);
  EXPECT_EQ(open[1].y, 20);
  EXPECT_EQ(open[1].colour, green);
  EXPECT_EQ(open[2].x, 20.0001);
  EXPECT_EQ(open[2].colour, blue);
  for (size_t i = 1; i < open.size(); ++i) EXPECT_EQ(open[i].penUp, 0);
  ASSERT_EQ(strokes[2].vertices.size(), 1u);
  EXPECT_EQ(strokes[2].vertices[0].colour, blue);
  ASSERT_EQ(strokes[3].vertices.size(), 3u);
  EXPECT_TRUE(std::isinf(strokes[3].vertices[1].x));
}

TEST(ShapeSimplify, TracedOutlinesStayWithinTheTolerance) {
  std::mt19937 random(23);
  const fs::path dir = freshFolder("simplify-traced");
  for (int round = 0; round < 4; ++round) {
    const Mask mask = randomMask(random, 24, 18, 55);
    ASSERT_TRUE(writeSpriteBmp(spriteImage(mask), (dir / "s.bmp").string()));
    ASSERT_EQ(runProgram(kTool, {"trace", "s.bmp", "-o", "exact.poly"}, dir).status, 0);
    const auto exact = strokesOfText(slurp(dir / "exact.poly"));
    for (const char* t : {"0", "0.75", "2"}) {
      SCOPED_TRACE(std::string("tolerance ") + t + "\n" + maskText(mask));
      const auto run = runProgram(kTool, {"simplify", "exact.poly", "--tolerance", t}, dir);
      ASSERT_EQ(run.status, 0) << run.err;
      const auto simple = strokesOfText(run.out);
      ASSERT_EQ(simple.size(), exact.size());
      const double tol = std::stod(t);
      EXPECT_LE(directedDistance(simple, exact, 0.05), tol + 0.03);
      EXPECT_LE(directedDistance(exact, simple, 0.05), tol + 0.03);
      for (size_t i = 0; i < simple.size(); ++i) EXPECT_TRUE(simple[i].closed());
      if (tol == 0) {
        EXPECT_EQ(run.out, slurp(dir / "exact.poly"));  // traced corners are all needed
      }
    }
  }
}

TEST(ShapeSimplify, StrictInputUsageAndStandardStreams) {
  const fs::path dir = freshFolder("simplify-io");
  spit(dir / "words.txt", "a shape? no\n");
  spit(dir / "line.poly", "0,0,4294967295,1,1,0,4294967295,0,2,0,4294967295,0,2,5,4294967295,0\r\n");
  spit(dir / "out.poly", "old\n");
  auto run = runProgram(kTool, {"simplify", "words.txt", "--tolerance", "1", "-o", "out.poly"}, dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("vexlo-shape: words.txt: not a shape file: byte 0: ", 0), 0u) << run.err;
  EXPECT_EQ(slurp(dir / "out.poly"), "old\n");
  run = runProgram(kTool, {"simplify", "words.txt", "--tolerance", "1", "--lenient"}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"simplify", "line.poly"},
           {"simplify", "line.poly", "--tolerance", "nan"},
           {"simplify", "line.poly", "--tolerance", "-0.5"},
           {"simplify", "line.poly", "--tolerance", "x"},
           {"simplify", "line.poly", "--tolerance", "1", "--json"}}) {
    run = runProgram(kTool, bad, dir);
    EXPECT_EQ(run.status, 2) << bad.back();
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // From standard input to standard output; tolerance 0 drops only (1, 0).
  run = runProgram(kTool, {"simplify", "-", "--tolerance", "0"}, dir, (dir / "line.poly").string());
  ASSERT_EQ(run.status, 0) << run.err;
  const auto strokes = strokesOfText(run.out);
  ASSERT_EQ(strokes.size(), 1u);
  ASSERT_EQ(strokes[0].vertices.size(), 3u);
  EXPECT_EQ(strokes[0].vertices[1].x, 2);
  EXPECT_EQ(strokes[0].vertices[1].y, 0);
}

}  // namespace
