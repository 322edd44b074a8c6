// The drifting world: shapes loaded from shape files, each with a velocity
// and a spin, wrapping around the edges of the picture; the shapes whose
// outlines touch, cross or lie inside another's are lit up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrum/kestrum.h"

namespace drift {

struct World {
  std::vector<kestrum::Polygon> kinds;      // the shapes as loaded, one per file
  std::vector<kestrum::Polygon> shapes;     // the world: copies of the kinds, placed
  std::vector<int> kindOf;                  // shapes[i] is a copy of kinds[kindOf[i]]
  std::vector<double> vx, vy, spin;         // pixels and radians per frame
  std::vector<kestrum::OverlapPair> pairs;  // this frame's overlapping pairs
  std::vector<uint8_t> lit;                 // per shape: in a pair this frame
  int width = 640;
  int height = 480;
};

// Loads every *.poly file of the folder (in name order) as a kind. False,
// with a message in error, when the folder has none that loads.
bool loadKinds(const std::string& folder, World& world, std::string& error);

// count shapes, kinds in turn, at places, angles, sizes, speeds and spins
// drawn from seed.
void populate(World& world, int count, uint32_t seed);

// Two shapes of the first kind laid across each other at the picture's
// centre, a quarter turn apart, standing still: outlines that cross light
// up even when no vertex of either lies inside the other.
void crossAtCentre(World& world);

// One frame: every shape moves and turns, then the overlapping pairs are
// found and the shapes in them lit (white) while the others keep their
// kind's colours.
void step(World& world);

// The shapes on black into pixels (width * height words, 0xAARRGGBB).
void draw(const World& world, raster::Image& picture);

}  // namespace drift
