// The Box2D export in Box2D itself (Debian's libbox2d-dev): the headers that
// vexlo-shape wrote for the test sprites at build time are compiled in, each
// piece goes through b2PolygonShape::Set and must keep every corner (Box2D
// welds near points and drops collinear ones; a piece it changes fails), and
// on a fine grid over the sprite b2PolygonShape::TestPoint over the pieces
// agrees with the outline's even-odd interior, apart from points within
// 1e-9 of an edge.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_outline.h"
#include "sprite_exact_box2d.h"
#include "sprite_simplified_box2d.h"

namespace {

constexpr double kPixelsPerMetre = 32.0;  // the export's default

struct Body {
  const char* name;
  std::string outlineFile;
  int pieceCount;
  const b2Vec2* const* pieces;
  const int* counts;
};

TEST(Box2dBody, EveryPieceKeepsItsCornersAndTheBodyCoversTheOutline) {
  const std::vector<Body> bodies = {
      {"exact", ENGINE_FIXTURES "/sprite-exact.poly", sprite_exact::pieceCount, sprite_exact::pieces,
       sprite_exact::counts},
      {"simplified", ENGINE_FIXTURES "/sprite-simplified.poly", sprite_simplified::pieceCount,
       sprite_simplified::pieces, sprite_simplified::counts},
  };
  for (const Body& body : bodies) {
    SCOPED_TRACE(body.name);
    ASSERT_GT(body.pieceCount, 1);
    std::vector<b2PolygonShape> shapes(static_cast<size_t>(body.pieceCount));
    for (int i = 0; i < body.pieceCount; ++i) {
      ASSERT_GE(body.counts[i], 3);
      ASSERT_LE(body.counts[i], b2_maxPolygonVertices);
      shapes[i].Set(body.pieces[i], body.counts[i]);
      EXPECT_EQ(shapes[i].m_count, body.counts[i]) << "piece " << i << " changed by Box2D";
    }
    const kestrum::Outline outline = engine_test::readOutline(body.outlineFile);
    ASSERT_FALSE(outline.strokes.empty());
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const kestrum::Stroke& s : outline.strokes)
      for (const kestrum::Point& p : s) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
      }
    b2Transform at;
    at.SetIdentity();
    int compared = 0, inside = 0, disagreements = 0;
    for (double y = minY - 1 + 0.13; y < maxY + 1; y += 0.25) {
      for (double x = minX - 1 + 0.07; x < maxX + 1; x += 0.25) {
        if (engine_test::distanceToOutline(outline, x, y) <= 1e-9) continue;
        bool inPiece = false;
        const b2Vec2 p(static_cast<float>(x / kPixelsPerMetre), static_cast<float>(y / kPixelsPerMetre));
        for (const b2PolygonShape& shape : shapes) inPiece = inPiece || shape.TestPoint(at, p);
        const bool inOutline = engine_test::insideEvenOdd(outline, x, y);
        disagreements += inPiece != inOutline;
        inside += inOutline;
        ++compared;
      }
    }
    EXPECT_EQ(disagreements, 0) << "of " << compared << " points";
    EXPECT_GT(inside, compared / 4);  // the grid does reach into the sprite
  }
}

}  // namespace
