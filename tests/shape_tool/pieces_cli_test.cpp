// vexlo-shape pieces, info's stroke facts and the physics exports, run as a
// user runs them: a sprite traced, cut into pieces, each piece checked
// convex and the pieces' area the sprite's; the refusals (crossing strokes,
// coordinates that are not finite, bounds below 3, options of the wrong
// format) with nothing written; and the Godot 4 scene read against the
// scene format's grammar (no Godot 4 runs here), its polygons the pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/exact_predicates.h"
#include "json_read.h"
#include "sprite_files.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using namespace shape_tool_test;

const std::string kTool = SHAPE_TOOL;

// Shoelace sum for a stroke whose last vertex repeats its first, so no wrap-around is needed. The
// square (0,0) (4,0) (4,4) (0,4) (0,0) gives 0 + 16 + 16 + 0 = 32, twice its area of 16. The sign
// tells the winding, and fewer than two vertices give 0.
double twiceArea(const std::vector<kestrum::Vertex>& v) {
  double sum = 0;
  for (size_t i = 0; i + 1 < v.size(); ++i) sum += v[i].x * v[i + 1].y - v[i + 1].x * v[i].y;
  return sum;
}

// Expects the corners without the repeated closing vertex: a repeated point gives an orientation
// of 0 and fails, as do three corners on one line. Turning the wrong way fails too, so the winding
// is checked as well as the shape.
bool strictlyConvex(const std::vector<std::pair<double, double>>& p) {
  const size_t n = p.size();
  for (size_t i = 0; i < n; ++i) {
    // Adding n before subtracting keeps the unsigned index from wrapping below zero: for i = 0 and
    // n = 3 it gives 2, the last corner.
    const auto& a = p[(i + n - 1) % n];
    const auto& b = p[i];
    const auto& c = p[(i + 1) % n];
    if (kestrum::geometry::orient2d(a.first, a.second, b.first, b.second, c.first, c.second) <= 0) return false;
  }
  return true;
}

// Roughly percent of the pixels come out solid. The callers seed the generator with a constant, so
// the masks are the same on each run.
Mask randomMask(std::mt19937& random, int w, int h, unsigned percent) {
  Mask m;
  m.width = w;
  m.height = h;
  for (int i = 0; i < w * h; ++i) m.solid.push_back(random() % 100 < percent);
  return m;
}

// Each round traces a random sprite once and cuts the same outline under three bounds. The area of
// the pieces is then compared with the pixel count, so a piece lost or covered twice changes the
// sum.
TEST(ShapePieces, TracedSpritesCutIntoConvexPiecesOfTheirArea) {
  std::mt19937 random(5);
  const fs::path dir = freshFolder("pieces-traced");
  for (int round = 0; round < 6; ++round) {
    // Grows from 12 x 9 to 17 x 14 over the six rounds.
    const Mask mask = randomMask(random, 12 + round, 9 + round, 55);
    ASSERT_TRUE(writeSpriteBmp(spriteImage(mask), (dir / "s.bmp").string()));
    ASSERT_EQ(runProgram(kTool, {"trace", "s.bmp", "-o", "s.poly"}, dir).status, 0);
    // A bound of 3 allows nothing but triangles; the larger ones let pieces have more corners.
    for (const std::string bound : {"3", "8", "20"}) {
      SCOPED_TRACE("round " + std::to_string(round) + ", at most " + bound);
      const auto run = runProgram(kTool, {"pieces", "s.poly", "--max-vertices", bound, "-o", "p.poly"}, dir);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      double area = 0;
      for (const FileStroke& s : strokesOfText(slurp(dir / "p.poly"))) {
        ASSERT_TRUE(s.closed());
        // The closing vertex repeats the first, so a triangle has four vertices and counts as
        // three.
        ASSERT_LE(s.vertices.size() - 1, static_cast<size_t>(std::stoi(bound)));
        std::vector<std::pair<double, double>> corners;
        for (size_t i = 0; i + 1 < s.vertices.size(); ++i) corners.emplace_back(s.vertices[i].x, s.vertices[i].y);
        EXPECT_TRUE(strictlyConvex(corners));
        area += twiceArea(s.vertices) / 2;
      }
      int solid = 0;
      for (uint8_t p : mask.solid) solid += p;
      // Compared without a tolerance. A solid pixel counts as one square unit, and mask entries
      // are 0 or 1, so their sum is the sprite's area.
      EXPECT_EQ(area, solid);
    }
  }
}

TEST(ShapePieces, RefusalsWriteNothing) {
  const fs::path dir = freshFolder("pieces-refusals");
  // A bow tie: its two diagonals cross at (5, 5).
  spit(dir / "bowtie.poly", "0,0,4294967295,0\n10,10,4294967295,0\n0,10,4294967295,0\n10,0,4294967295,0\n0,0,4294967295,0\n");
  // A closed 4 x 4 square, then an open stroke of two vertices. The 1 in the fourth column of
  // "9,9" starts the new stroke.
  spit(dir / "square.poly", "0,0,4294967295,0\n4,0,4294967295,0\n4,4,4294967295,0\n0,4,4294967295,0\n0,0,4294967295,0\n"
                            "9,9,4294967295,1\n12,9,4294967295,0\n");
  // 1e999 is beyond the range of a double, which ends near 1.8e308, so vertex 1 cannot be read as
  // a finite number.
  spit(dir / "huge.poly", "0,0,4294967295,0\n1e999,0,4294967295,0\n4,4,4294967295,0\n0,0,4294967295,0\n");
  struct Case {
    std::vector<std::string> args;
    // 1 when the shape itself is at fault, 2 when the command line is.
    int status;
    std::string message;  // part of the one line on standard error
  };
  // The rows with status 2 use the valid square, so the option is all that can be refused. 32
  // pixels per metre, for example, is a sensible value, but it does not belong to the matter
  // format.
  const std::vector<Case> cases = {
      {{"pieces", "bowtie.poly", "-o", "out.poly"}, 1,
       "bowtie.poly: not simple: the segment from vertex 0 (stroke 1) crosses the segment from vertex 2 (stroke 1) near (5, 5)"},
      {{"pieces", "huge.poly", "--lenient", "-o", "out.poly"}, 1, "vertex 1 (stroke 1) has a coordinate that is not finite"},
      {{"pieces", "square.poly", "--max-vertices", "2", "-o", "out.poly"}, 2, "--max-vertices 2: expected a whole number of 3 or more"},
      {{"pieces", "square.poly", "--max-vertices", "eight", "-o", "out.poly"}, 2, "--max-vertices eight"},
      {{"export", "square.poly", "--to", "box2d", "--max-vertices", "9", "-o", "out.poly"}, 2, "at most 8 corners"},
      {{"export", "square.poly", "--to", "matter", "--pixels-per-metre", "32", "-o", "out.poly"}, 2, "only for --to box2d"},
      {{"export", "square.poly", "--to", "box2d", "--pixels-per-metre", "0", "-o", "out.poly"}, 2, "must be above 0"},
      {{"export", "square.poly", "--to", "godot", "--godot-version", "5", "-o", "out.poly"}, 2, "expected 3 or 4"},
      {{"export", "square.poly", "--to", "svg", "--max-vertices", "5", "-o", "out.poly"}, 2, "takes none of the body options"},
      {{"export", "bowtie.poly", "--to", "godot", "-o", "out.poly"}, 1, "crosses the segment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
    const auto run = runProgram(kTool, c.args, dir);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // One newline means one line, so a refusal comes without further warnings or a usage text.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // The rows all share this output name, and the folder starts without it, so a file left by any
    // refused run fails the check.
    EXPECT_FALSE(fs::exists(dir / "out.poly"));
  }
  // An open stroke is skipped with a warning; the square still gives one piece.
  const auto run = runProgram(kTool, {"pieces", "square.poly"}, dir);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "vexlo-shape: square.poly: warning: 1 open strokes skipped (only closed strokes bound a region)\n");
  // Four corners are within the default bound, so the square stays whole.
  EXPECT_EQ(strokesOfText(run.out).size(), 1u);
  // Corners that Box2D would weld together: written, with a warning.
  const auto weld = runProgram(kTool, {"export", "square.poly", "--to", "box2d", "--pixels-per-metre", "2000", "-o", "w.h"}, dir);
  // At 2,000 pixels to the metre the square's 4-pixel side is 4 / 2000 = 0.002 m. That earns a
  // warning, not a refusal, so the status stays 0 and the file is written.
  EXPECT_EQ(weld.status, 0);
  EXPECT_NE(weld.err.find("1 pieces have corners closer than Box2D's weld distance"), std::string::npos) << weld.err;
  EXPECT_TRUE(fs::exists(dir / "w.h"));
  // The same square at the default scale must not warn, which shows that the scale causes the
  // warning and not the shape.
  EXPECT_EQ(runProgram(kTool, {"export", "square.poly", "--to", "box2d", "-o", "w.h"}, dir).err.find("weld"),
            std::string::npos);
}

TEST(ShapePieces, InfoTellsEachStrokesSimplicityAreaAndWinding) {
  const fs::path dir = freshFolder("pieces-info");
  // The triangle's shoelace sum is 12, so its area is 6, and with y pointing down a positive sum
  // is clockwise. The bow tie's terms are 0, 200, -300 and 100: its two halves cancel to area 0,
  // which leaves no winding to name.
  spit(dir / "s.poly",
       "0,0,4294967295,0\n4,0,4294967295,0\n4,3,4294967295,0\n0,0,4294967295,0\n"       // clockwise triangle
       "10,10,4294967295,1\n20,20,4294967295,0\n10,20,4294967295,0\n20,10,4294967295,0\n10,10,4294967295,0\n"  // bow tie
       "0,9,4294967295,1\n3,9,4294967295,0\n");                                             // open
  const auto run = runProgram(kTool, {"info", "s.poly"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  // The three lines are searched for as one text, so their order and the absence of lines between
  // them are checked too.
  EXPECT_NE(run.out.find("  stroke 1: closed, simple, area 6, clockwise\n"
                         "  stroke 2: closed, not simple (meets itself at 15, 15), area 0, none\n"
                         "  stroke 3: open\n"),
            std::string::npos)
      << run.out;
  const auto json = runProgram(kTool, {"info", "--json", "s.poly"}, dir);
  ASSERT_EQ(json.status, 0);
  // The pattern stops after the first stroke's object, so the later entries are not looked at
  // here.
  EXPECT_NE(json.out.find("\"strokeFacts\": [{\"closed\": true, \"simple\": true, \"area\": 6, \"winding\": \"clockwise\"}"),
            std::string::npos)
      << json.out;
}

// The scene format (text resources, format=3): a [gd_scene] heading, then
// [node] headings, each with key = value lines; values used here are
// numbers, strings, Color(...) and PackedVector2Array(...); lines starting
// with ';' are comments. Returns the polygons of CollisionPolygon2D nodes,
// and fails the test on any line outside that grammar.
std::vector<std::vector<std::pair<double, double>>> parseGodot4Scene(const std::string& text, int& outlines) {
  const std::regex heading(R"re(\[gd_scene( load_steps=\d+)? format=3( uid="[^"]*")?\])re");
  // Groups: 1 is the name, 2 the type and 3 the optional parent. The raw strings need the re
  // delimiter because a pattern such as this one contains )" itself.
  const std::regex node(R"re(\[node name="([A-Za-z_][A-Za-z0-9_]*)" type="([A-Za-z0-9]+)"( parent="\.")?\])re");
  // Takes forms such as 4, -0.5, .5 and 1e-3, and refuses inf, nan and a leading plus sign.
  const std::regex number(R"re(-?(\d+(\.\d*)?|\.\d+)([eE][-+]?\d+)?)re");
  // The key may have one part after a slash, as in metadata/ keys. Group 3 is the whole value,
  // which is checked by key further down.
  const std::regex property(R"re(([a-z_]+(/[a-z_]+)?) = (.*))re");
  const std::regex colour(R"re(Color\(([^,]+), ([^,]+), ([^,]+), ([^,)]+)\))re");
  const std::regex str(R"re("[^"\\]*")re");
  std::vector<std::vector<std::pair<double, double>>> polygons;
  std::istringstream in(text);
  std::string line, type;
  int lineNo = 0;
  bool headed = false, rootSeen = false;
  outlines = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    SCOPED_TRACE("line " + std::to_string(lineNo) + ": " + line);
    std::smatch m;
    if (line.empty() || line[0] == ';') continue;
    // The first line that is neither blank nor a comment must be the heading. The flag is set even
    // on a mismatch, so a bad heading is reported once and the rest is still read.
    if (!headed) {
      EXPECT_TRUE(std::regex_match(line, heading));
      headed = true;
      continue;
    }
    if (std::regex_match(line, m, node)) {
      // Remembered for the property lines that follow, since a polygon line does not say which
      // kind of node it belongs to.
      type = m[2];
      // For the first node both sides are false, as it has no parent; for later nodes both must be
      // true.
      EXPECT_EQ(m[3].matched, rootSeen) << "the first node is the root, every other a child of it";
      rootSeen = true;
      if (type == "Polygon2D") ++outlines;
      continue;
    }
    if (!std::regex_match(line, m, property)) {
      ADD_FAILURE() << "not a heading, comment or property";
      continue;
    }
    const std::string key = m[1], value = m[3];
    if (key == "polygon") {
      const std::string open = "PackedVector2Array(";
      // An empty value already differs from the prefix, so back() is not called on an empty
      // string.
      if (value.compare(0, open.size(), open) != 0 || value.back() != ')') {
        ADD_FAILURE() << "polygon is no PackedVector2Array";
        continue;
      }
      std::vector<double> numbers;
      // Cuts off the prefix and the final bracket. "PackedVector2Array(0, 0, 4, 0, 4, 4)" leaves
      // six numbers, which make three points.
      std::stringstream items(value.substr(open.size(), value.size() - open.size() - 1));
      std::string item;
      while (std::getline(items, item, ',')) {
        // Drops the single space after a comma. A second one would stay and fail the number
        // pattern.
        if (!item.empty() && item[0] == ' ') item.erase(0, 1);
        EXPECT_TRUE(std::regex_match(item, number)) << item;
        numbers.push_back(std::stod(item));
      }
      EXPECT_EQ(numbers.size() % 2, 0u);
      // Polygons of other node types are held to the same grammar but not returned.
      if (type == "CollisionPolygon2D") {
        polygons.emplace_back();
        for (size_t i = 0; i < numbers.size(); i += 2) polygons.back().emplace_back(numbers[i], numbers[i + 1]);
      }
    } else if (key == "color") {
      EXPECT_TRUE(std::regex_match(value, colour));
    } else if (key.rfind("metadata/", 0) == 0) {
      EXPECT_TRUE(std::regex_match(value, str));
    } else {
      ADD_FAILURE() << "unexpected property " << key;
    }
  }
  // Also fails on empty text, or on a scene that ends after its heading.
  EXPECT_TRUE(rootSeen);
  return polygons;
}

TEST(ShapePieces, Godot4SceneFollowsTheFormatAndHoldsThePieces) {
  std::mt19937 random(9);
  const fs::path dir = freshFolder("pieces-godot4");
  const Mask mask = randomMask(random, 16, 12, 60);
  ASSERT_TRUE(writeSpriteBmp(spriteImage(mask), (dir / "s.bmp").string()));
  ASSERT_EQ(runProgram(kTool, {"trace", "s.bmp", "-o", "s.poly"}, dir).status, 0);
  const auto run = runProgram(kTool, {"export", "s.poly", "--to", "godot", "-o", "s.tscn"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string scene = slurp(dir / "s.tscn");
  EXPECT_NE(scene.find("; Origin: the shape's origin (0, 0) is the body's origin. Units: pixels"), std::string::npos);
  int outlines = 0;
  const auto polygons = parseGodot4Scene(scene, outlines);
  size_t closedStrokes = 0;
  for (const FileStroke& s : strokesOfText(slurp(dir / "s.poly"))) closedStrokes += s.closed();
  // The scene draws one Polygon2D for each closed stroke of the traced outline, apart from the
  // collision pieces.
  EXPECT_EQ(static_cast<size_t>(outlines), closedStrokes);
  // Cut again by the pieces command with its default bound. The export must give the same pieces
  // in the same order, since they are compared by index below.
  const auto pieces = strokesOfText(runProgram(kTool, {"pieces", "s.poly"}, dir).out);
  // Has to stop the test on a mismatch, because the loop indexes pieces with the positions of
  // polygons.
  ASSERT_EQ(polygons.size(), pieces.size());
  double area = 0;
  for (size_t i = 0; i < polygons.size(); ++i) {
    EXPECT_LE(polygons[i].size(), 8u);
    EXPECT_TRUE(strictlyConvex(polygons[i]));
    for (size_t k = 0; k < polygons[i].size(); ++k) {
      // Exact equality: both files must write each coordinate with enough digits to read back as
      // the same double. A piece here has one vertex more than its polygon, the repeated closing
      // one, which is not compared.
      EXPECT_EQ(polygons[i][k].first, pieces[i].vertices[k].x);
      EXPECT_EQ(polygons[i][k].second, pieces[i].vertices[k].y);
    }
    area += twiceArea(pieces[i].vertices) / 2;
  }
  int solid = 0;
  for (uint8_t p : mask.solid) solid += p;
  EXPECT_EQ(area, solid);
}

}  // namespace
