// Kestrum when memory runs out: operations that change the vertex count
// leave the shape exactly as it was, APPLYTRANSFORMATION gives null, and
// drawing and collision give the answers they give with memory to spare.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "allocation_probe.h"
#include "kestrum/kestrum.h"
#include "raster/draw.h"
#include "support/case_names.h"

using kestrum::Polygon;
using kestrum::Vertex;

namespace {

// Larger than any small allocation a test makes; smaller than the arrays
// of the shapes below.
constexpr size_t kFailFrom = 16 * 1024;

Polygon star(int vertices, double x, double y, double angle, double scale) {
  Polygon p;
  for (int i = 0; i < vertices; ++i) {
    const double t = 2 * 3.141592653589793 * i / vertices;
    const double r = i % 2 == 0 ? 100.0 : 40.0;
    kestrum::ADDVERTEX(p, r * std::cos(t), r * std::sin(t), 0xFF000000u | static_cast<uint32_t>(i * 2654435761u),
                       i % 97 == 5 ? 1 : 0, 1);
  }
  p.x = x;
  p.y = y;
  p.angle = angle;
  p.scale = scale;
  return p;
}

std::vector<Vertex> recordsOf(const Polygon& p) { return std::vector<Vertex>(p.vertices, p.vertices + p.vertexCount); }

bool sameRecords(const Polygon& p, const std::vector<Vertex>& records) {
  return p.vertexCount == static_cast<int32_t>(records.size()) &&
         std::memcmp(p.vertices, records.data(), sizeof(Vertex) * records.size()) == 0;
}

struct CountChange {
  const char* name;
  std::function<void(Polygon&)> change;
};

void PrintTo(const CountChange& c, std::ostream* os) { *os << c.name; }

const Vertex kExtra(5, 6, 0xFF00FF00, 0);

const CountChange kCountChanges[] = {
    {"ADDVERTEX mode 0", [](Polygon& p) { kestrum::ADDVERTEX(p, kExtra, 0); }},
    {"ADDVERTEX mode 1, numbers", [](Polygon& p) { kestrum::ADDVERTEX(p, 1, 2, 3, 0, 1); }},
    {"ADDVERTICES of its own run", [](Polygon& p) { kestrum::ADDVERTICES(p, p.vertices, 10, 1); }},
    {"INSERTVERTEX in the middle", [](Polygon& p) { kestrum::INSERTVERTEX(p, 500, kExtra); }},
    {"INSERTVERTEX past the end", [](Polygon& p) { kestrum::INSERTVERTEX(p, 5000, kExtra); }},
    {"REMOVEVERTEX in the middle", [](Polygon& p) { kestrum::REMOVEVERTEX(p, 17); }},
    {"REMOVEVERTEX of the last", [](Polygon& p) { kestrum::REMOVEVERTEX(p, 999); }},
    {"REMOVEVERTEX past the end", [](Polygon& p) { kestrum::REMOVEVERTEX(p, 4000); }},
};

class KestrumOutOfMemoryCount : public ::testing::TestWithParam<CountChange> {};

TEST_P(KestrumOutOfMemoryCount, ChangesLeaveTheShapeExactlyAsItWas) {
  const CountChange& c = GetParam();
  Polygon shape = star(1000, 320, 240, 0.3, 1.5);  // 24,000 bytes of vertices
  const std::vector<Vertex> before = recordsOf(shape);
  const Vertex* array = shape.vertices;
  {
    allocation_probe::FailingFrom failing(kFailFrom);
    c.change(shape);
  }
  EXPECT_EQ(shape.vertices, array) << c.name;
  EXPECT_TRUE(sameRecords(shape, before)) << c.name;
  EXPECT_EQ(shape.angle, 0.3) << c.name;
  // With memory the same operation goes through.
  c.change(shape);
  EXPECT_NE(shape.vertexCount, 1000) << c.name;
}

INSTANTIATE_TEST_SUITE_P(KestrumOutOfMemory, KestrumOutOfMemoryCount, ::testing::ValuesIn(kCountChanges),
                         [](const auto& info) { return vexlo_test::caseName(info.param.name); });

TEST(KestrumOutOfMemory, NoWorldCopyIsNull) {
  Polygon shape = star(1000, 10, 20, 1.0, 2.0);
  allocation_probe::FailingFrom failing(kFailFrom);
  EXPECT_EQ(kestrum::APPLYTRANSFORMATION(shape), nullptr);
  // Emptying needs no memory.
  kestrum::CLEARVERTICES(shape);
  EXPECT_EQ(shape.vertexCount, 0);
  EXPECT_EQ(shape.vertices, nullptr);
}

TEST(KestrumOutOfMemory, DrawingNeedsNoMemoryInProportionToTheShape) {
  const Polygon shape = star(5000, 300, 250, 0.7, 2.2);
  raster::Image plenty = raster::makeImage(640, 480);
  raster::Image tight = raster::makeImage(640, 480);
  kestrum::RenderTarget target;
  target.destination = &plenty;
  kestrum::RENDERPOLY(target, shape);
  kestrum::RENDERVERTICES(target, shape, 0x80FF0000u);
  allocation_probe::resetLargest();
  {
    allocation_probe::FailingFrom failing(kFailFrom);
    target.destination = &tight;
    kestrum::RENDERPOLY(target, shape);
    kestrum::RENDERVERTICES(target, shape, 0x80FF0000u);
  }
  EXPECT_LT(allocation_probe::largest(), kFailFrom);
  EXPECT_TRUE(plenty.pixels == tight.pixels);
}

TEST(KestrumOutOfMemory, LargeShapesDrawTheSameWithoutThreadsOrCentreMaps) {
  // Large enough to be drawn in two bands on two threads: with no memory at
  // all, no thread can be started and no map of centres made, and the
  // caller draws everything itself.
  const Polygon shape = star(40000, 300, 250, 0.7, 2.2);
  for (uint32_t markerColour : {0xFFFF0000u, 0x80FF0000u}) {
    raster::Image plenty = raster::makeImage(640, 480);
    raster::Image none = raster::makeImage(640, 480);
    kestrum::RenderTarget target;
    target.destination = &plenty;
    kestrum::RENDERPOLY(target, shape);
    kestrum::RENDERVERTICES(target, shape, markerColour);
    {
      allocation_probe::FailingFrom failing(1);
      target.destination = &none;
      kestrum::RENDERPOLY(target, shape);
      kestrum::RENDERVERTICES(target, shape, markerColour);
    }
    EXPECT_TRUE(plenty.pixels == none.pixels) << std::hex << markerColour;
  }
}

TEST(KestrumOutOfMemory, CollisionGivesTheSameAnswers) {
  Polygon big = star(2000, 320, 240, 0.2, 1.0);  // past the stack buffer of the test
  int hits = 0;
  for (int i = 0; i < 60; ++i) {
    Polygon small = star(8, 180 + 5.0 * i, 240 + 2.0 * i, 0.1 * i, 0.1);
    const int32_t expected = kestrum::TESTCOLLISION(big, small);
    int32_t got;
    {
      allocation_probe::FailingFrom failing(kFailFrom);
      got = kestrum::TESTCOLLISION(big, small);
    }
    EXPECT_EQ(got, expected) << i;
    hits += expected;
  }
  // Both answers occur among the cases.
  EXPECT_GT(hits, 0);
  EXPECT_LT(hits, 60);
}

}  // namespace
