// The drifting world: shapes loaded from shape files, each with a velocity
// and a spin, wrapping around the edges of the picture; the shapes that
// collide with any other are lit up.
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
  std::vector<kestrum::CollisionPair> pairs;  // this frame's colliding pairs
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

// One frame: every shape moves and turns, then the colliding pairs are
// found and the shapes in them lit (white) while the others keep their
// kind's colours.
void step(World& world);

// The shapes on black into pixels (width * height words, 0xAARRGGBB).
void draw(const World& world, raster::Image& picture);

}  // namespace drift
