// Large shapes are drawn the fast way: stroke and circle batches, lines and
// circles clipped without walking what is off the image, opaque markers
// drawn once per rounded centre, and two threads drawing one band of rows
// each. Every picture here is compared, pixel for pixel, with the plain way:
// one thread, one raster call per vertex, on the same background.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "kestrum/kestrum.h"
#include "raster/draw.h"
#include "view.h"

namespace {

using kestrum::Polygon;
using kestrum::Vertex;

constexpr float kMarkerRadius = 4.0f;

// ---- The plain way ----------------------------------------------------------

void plainStrokes(raster::Image* dst, const Polygon& shape) {
  if (shape.vertexCount <= 0) return;
  const std::unique_ptr<Vertex[]> world(kestrum::APPLYTRANSFORMATION(shape));
  ASSERT_NE(world, nullptr);
  for (int32_t i = 0; i < shape.vertexCount; ++i) {
    const float x = static_cast<float>(world[i].x), y = static_cast<float>(world[i].y);
    if (i == 0 || world[i].penUp != 0) {
      raster::drawPixel(dst, x, y, world[i].colour);
    } else {
      raster::drawLineTo(dst, x, y, world[i].colour);
    }
  }
}

void plainMarkers(raster::Image* dst, const Polygon& shape, uint32_t colour) {
  if (shape.vertexCount <= 0) return;
  const std::unique_ptr<Vertex[]> world(kestrum::APPLYTRANSFORMATION(shape));
  ASSERT_NE(world, nullptr);
  for (int32_t i = 0; i < shape.vertexCount; ++i)
    raster::drawCircle(dst, static_cast<float>(world[i].x), static_cast<float>(world[i].y), kMarkerRadius, colour);
}

// ---- Shapes, views and backgrounds -------------------------------------------

const uint32_t kAlphas[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};

uint32_t randomColour(std::mt19937_64& random) {
  return kAlphas[random() % 6] << 24 | static_cast<uint32_t>(random() & 0xFFFFFF);
}

// A shape of n vertices mixing a dense traced outline (steps well below a
// pixel, so most segments are single pixels), long scattered segments that
// cross the image in every direction, repeated vertices (zero-length
// segments), pen-up vertices, and now and then a vertex that is not a number,
// infinite or 1e300 away.
void makeShape(Polygon& shape, int32_t n, std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<Vertex> list;
  list.reserve(static_cast<size_t>(n));
  double x = 0, y = 0;
  uint32_t colour = randomColour(random);
  for (int32_t i = 0; i < n; ++i) {
    const uint64_t kind = random() % 1000;
    if (kind < 850) {  // a step along the outline
      x += unit(random) * 0.3;
      y += unit(random) * 0.3;
    } else if (kind < 950) {  // a jump anywhere near the image, and some way beyond
      x = unit(random) * 500;
      y = unit(random) * 400;
    } else if (kind < 985) {  // the same point again
    } else {
      const double specials[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), 1e300, -1e300, 3e9};
      (random() % 2 == 0 ? x : y) = specials[random() % 6];
    }
    if (!std::isfinite(x) || std::fabs(x) > 1e6) x = random() % 3 == 0 ? x : 0.0;
    if (!std::isfinite(y) || std::fabs(y) > 1e6) y = random() % 3 == 0 ? y : 0.0;
    if (random() % 97 == 0) colour = randomColour(random);
    list.emplace_back(x, y, colour, random() % 40 == 0 ? 1 : 0);
  }
  kestrum::ADDVERTICES(shape, list.data(), n, 1);
  ASSERT_EQ(shape.vertexCount, n);
}

// Views that zoom out, zoom in, turn and pan, so that shapes cross every
// edge of the image and the middle row where the bands meet.
void randomView(Polygon& shape, const raster::Image& img, std::mt19937_64& random) {
  const double scales[] = {0.05, 0.5, 1.0, 1.0, 3.0, 40.0};
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  shape.scale = scales[random() % 6];
  shape.angle = random() % 4 == 0 ? 0.0 : unit(random) * std::numbers::pi;
  shape.x = img.width / 2.0 + unit(random) * img.width * 0.8;
  shape.y = img.height / 2.0 + unit(random) * img.height * 0.8;
}

void randomBackground(raster::Image& img, std::mt19937_64& random) {
  for (uint32_t& p : img.pixels) p = static_cast<uint32_t>(random());
}

std::string firstDifference(const raster::Image& a, const raster::Image& b) {
  if (a.width != b.width || a.height != b.height) return "sizes differ";
  for (int32_t y = 0; y < a.height; ++y) {
    for (int32_t x = 0; x < a.width; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x);
      if (a.pixels[i] != b.pixels[i]) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d): %08X, plain way %08X", x, y, a.pixels[i], b.pixels[i]);
        return text;
      }
    }
  }
  return "";
}

bool samePen(raster::PenPosition a, raster::PenPosition b) {
  return std::memcmp(&a.x, &b.x, sizeof a.x) == 0 && std::memcmp(&a.y, &b.y, sizeof a.y) == 0;
}

// Draws with fast on one copy of the background and plain on another
// (destination null: the screen), and compares pictures and pens.
template <typename Fast, typename Plain>
void compareWays(raster::Image* dst, const raster::Image& background, Fast fast, Plain plain) {
  raster::Image& target = dst != nullptr ? *dst : raster::screen();
  target = background;
  raster::setPenPosition(7.25f, -3.5f);
  fast();
  const raster::Image fastPicture = target;
  const raster::PenPosition fastPen = raster::penPosition();
  target = background;
  raster::setPenPosition(7.25f, -3.5f);
  plain();
  EXPECT_EQ(firstDifference(fastPicture, target), "");
  EXPECT_TRUE(samePen(fastPen, raster::penPosition()));
}

// ---- Kestrum: whole shapes ---------------------------------------------------

struct DestinationCase {
  const char* name;
  bool screen;
  int32_t width, height;  // of the image, when not the screen
};

TEST(LargeShapeDrawing, ShapesAndMarkersMatchThePlainWay) {
  // 40,000 vertices are drawn in two bands, 3,000 by one thread.
  const DestinationCase destinations[] = {
      {"the screen", true, 0, 0}, {"an image of odd height", false, 333, 211}, {"an image two rows high", false, 50, 2}};
  std::mt19937_64 random(20261215);
  for (const DestinationCase& d : destinations) {
    raster::Image image;
    if (!d.screen) image = raster::makeImage(d.width, d.height);
    raster::Image* dst = d.screen ? nullptr : &image;
    const raster::Image& img = d.screen ? raster::screen() : image;
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(std::string(d.name) + ", round " + std::to_string(round));
      Polygon shape;
      makeShape(shape, round % 4 == 3 ? 3000 : 40000, random);
      randomView(shape, img, random);
      raster::Image background = raster::makeImage(img.width, img.height);
      randomBackground(background, random);
      kestrum::RenderTarget target;
      target.destination = dst;

      compareWays(
          dst, background, [&] { kestrum::RENDERPOLY(target, shape); }, [&] { plainStrokes(dst, shape); });
      for (uint32_t colour : {0xFFFF0000u, 0x80FFFFFFu, randomColour(random)}) {
        SCOPED_TRACE(colour);
        compareWays(
            dst, background, [&] { kestrum::RENDERVERTICES(target, shape, colour); },
            [&] { plainMarkers(dst, shape, colour); });
      }
    }
  }
}

// ---- The raster batches on their own ------------------------------------------

TEST(LargeShapeDrawing, CircleBatchesOfEveryRadiusMatchSingleCircles) {
  // Radii without a pattern (0, above 16), the largest with one (16), every
  // alpha class, centres on and across every edge, and bands that split the
  // circles.
  std::mt19937_64 random(1215);
  std::uniform_real_distribution<float> coordinate(-40.0f, 140.0f);
  raster::Image image = raster::makeImage(101, 77);
  raster::Image background = raster::makeImage(101, 77);
  for (float radius : {0.0f, 1.0f, 4.0f, 4.5f, 16.0f, 17.0f, 90.0f, -1.0f}) {
    for (uint32_t colour : {0xFF00FF00u, 0x7F00FF00u, 0x0000FF00u}) {
      SCOPED_TRACE(std::to_string(radius) + " " + std::to_string(colour));
      randomBackground(background, random);
      std::vector<float> centres;
      for (int i = 0; i < 400; ++i) {
        centres.push_back(coordinate(random));
        centres.push_back(i % 50 == 7 ? std::numeric_limits<float>::quiet_NaN() : coordinate(random));
      }
      // Repeat some centres exactly, and some within one pixel.
      for (int i = 0; i < 100; ++i) {
        centres.push_back(centres[static_cast<size_t>(2 * i)] + (i % 2 == 0 ? 0.0f : 0.3f));
        centres.push_back(centres[static_cast<size_t>(2 * i + 1)]);
      }
      const int32_t count = static_cast<int32_t>(centres.size() / 2);
      compareWays(
          &image, background,
          [&] {
            raster::CircleBatch batch(&image, radius, colour, count);
            batch.draw(centres.data(), count);
          },
          [&] {
            for (int32_t i = 0; i < count; ++i) raster::drawCircle(&image, centres[2 * i], centres[2 * i + 1], radius, colour);
          });
      compareWays(
          &image, background,
          [&] {
            // Three bands, drawn one after another, leave the pen alone.
            for (raster::RowBand rows : {raster::RowBand{-5, 20}, raster::RowBand{20, 21}, raster::RowBand{21, 90}}) {
              raster::CircleBatch batch(&image, rows, radius, colour, count);
              batch.draw(centres.data(), count);
            }
            raster::setPenPosition(centres[2 * count - 2], centres[2 * count - 1]);
          },
          [&] {
            for (int32_t i = 0; i < count; ++i) raster::drawCircle(&image, centres[2 * i], centres[2 * i + 1], radius, colour);
          });
      if ((colour >> 24) != 0xFF) continue;
      // Opaque circles through two centre maps, each given half the points,
      // merged: the order of drawing is lost, the picture must not change.
      raster::CentreMap firstHalf(&image, radius), secondHalf(&image, radius);
      if (radius < 0 || radius > 64) {  // beyond what a map takes: the caller draws one by one
        EXPECT_FALSE(firstHalf.ok());
        continue;
      }
      ASSERT_TRUE(firstHalf.ok() && secondHalf.ok());
      compareWays(
          &image, background,
          [&] {
            firstHalf.mark(centres.data(), count / 2);
            secondHalf.mark(centres.data() + 2 * (count / 2), count - count / 2);
            firstHalf.merge(secondHalf);
            raster::CircleBatch batch(&image, radius, colour, 0);
            batch.draw(firstHalf);
            raster::setPenPosition(centres[2 * count - 2], centres[2 * count - 1]);
          },
          [&] {
            for (int32_t i = 0; i < count; ++i) raster::drawCircle(&image, centres[2 * i], centres[2 * i + 1], radius, colour);
          });
    }
  }
}

TEST(LargeShapeDrawing, StrokesInBandsAddUpToTheWholeStrokes) {
  std::mt19937_64 random(51);
  std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
  raster::Image image = raster::makeImage(123, 95);
  raster::Image background = raster::makeImage(123, 95);
  randomBackground(background, random);
  std::vector<raster::StrokePoint> points;
  for (int i = 0; i < 3000; ++i) {
    raster::StrokePoint p;
    p.x = i % 300 == 5 ? std::numeric_limits<float>::infinity() : coordinate(random);
    p.y = i % 400 == 9 ? 4e12f : coordinate(random);
    if (i % 3 == 0 && i > 0) {  // short steps
      p.x = points.back().x + (static_cast<float>(random() % 5) - 2.0f) * 0.4f;
      p.y = points.back().y + (static_cast<float>(random() % 5) - 2.0f) * 0.4f;
    }
    p.colour = randomColour(random);
    p.startsStroke = random() % 30 == 0 ? 1 : 0;
    points.push_back(p);
  }
  const int32_t count = static_cast<int32_t>(points.size());
  auto plain = [&] {
    for (const raster::StrokePoint& p : points) {
      if (p.startsStroke != 0) raster::drawPixel(&image, p.x, p.y, p.colour);
      else raster::drawLineTo(&image, p.x, p.y, p.colour);
    }
  };
  compareWays(&image, background, [&] { raster::drawStrokes(&image, points.data(), count); }, plain);
  compareWays(
      &image, background,
      [&] {
        const raster::PenPosition start = raster::penPosition();
        raster::PenPosition pen = start;
        for (raster::RowBand rows : {raster::RowBand{-10, 40}, raster::RowBand{40, 41}, raster::RowBand{41, 200}}) {
          pen = start;
          raster::drawStrokesInRows(&image, rows, pen, points.data(), count);
        }
        raster::setPenPosition(pen.x, pen.y);
      },
      plain);
}

// ---- The editor's snap scan --------------------------------------------------

using vexlo_test::EditorTest;

TEST_F(EditorTest, SnapScanOfALargeShapeMatchesThePlainWay) {
  // The catch circles of every vertex within the catch square, in index
  // order, and the last one caught as the pick point.
  startEditor();
  std::mt19937_64 random(77);
  kestrum::Polygon& shape = state_->workingPolygon;
  makeShape(shape, 60000, random);
  const raster::Image background = raster::screen();
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    shape.scale = round < 3 ? 1.0 : 25.0;
    shape.angle = 0.4 * round;
    state_->snapToVertex = 1;
    state_->mouseX = static_cast<int32_t>(random() % 640);
    state_->mouseY = static_cast<int32_t>(random() % 480);
    if (round % 2 == 0) {  // the pointer on a vertex
      const Vertex w = kestrum::READVERTEXREALPOSITION(shape, static_cast<int32_t>(random() % 60000));
      if (std::isfinite(w.x) && std::isfinite(w.y) && std::fabs(w.x) < 1e6 && std::fabs(w.y) < 1e6) {
        state_->mouseX = static_cast<int32_t>(w.x);
        state_->mouseY = static_cast<int32_t>(w.y);
      }
    }
    double fastX = 0, fastY = 0, plainX = state_->mouseX, plainY = state_->mouseY;
    compareWays(
        nullptr, background,
        [&] {
          vexlo::scanVertexSnap(*state_);
          fastX = state_->pickX;
          fastY = state_->pickY;
        },
        [&] {
          for (int32_t i = 0; i < shape.vertexCount; ++i) {
            const Vertex w = kestrum::READVERTEXREALPOSITION(shape, i);
            if (std::fabs(state_->mouseX - w.x) < 9.0 && std::fabs(state_->mouseY - w.y) < 9.0) {
              raster::drawCircle(nullptr, static_cast<float>(w.x), static_cast<float>(w.y), 4.0f, 0xFFFFFF00);
              plainX = w.x;
              plainY = w.y;
            }
          }
        });
    EXPECT_EQ(std::memcmp(&fastX, &plainX, sizeof fastX), 0) << fastX << " vs " << plainX;
    EXPECT_EQ(std::memcmp(&fastY, &plainY, sizeof fastY), 0) << fastY << " vs " << plainY;
  }
}

}  // namespace
