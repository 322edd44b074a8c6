// Physics bodies from a shape's convex pieces: a Box2D header of b2Vec2
// arrays (or the same as JSON), a Matter.js body in the format Phaser's
// Matter loader reads, and a Godot scene with a CollisionPolygon2D per
// piece. Each states, in its text, where the body's origin is and in which
// units and axes its numbers are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kestrum/geometry.h"
#include "output.h"

namespace vexlo_shape {

struct BodyExport {
  std::string name = "shape";    // identifier for the body (C++ namespace, JSON key, node name)
  std::string source;            // the shape file's name, for the header comment
  double pixelsPerMetre = 32.0;  // Box2D: shape units per metre
  int godotVersion = 4;          // 3 or 4
};

// outline: the shape's strokes (the Godot scene shows the closed ones);
// pieces: its convex pieces.
void exportBox2dHeader(const kestrum::Outline& pieces, const BodyExport& how, OutputSink& out);
void exportBox2dJson(const kestrum::Outline& pieces, const BodyExport& how, OutputSink& out);
void exportMatterJson(const kestrum::Outline& pieces, const BodyExport& how, OutputSink& out);
void exportGodotScene(const kestrum::Outline& outline, const kestrum::Outline& pieces, const BodyExport& how,
                      OutputSink& out);

// How many pieces have two corners closer than Box2D 2.4's weld distance
// (half of b2_linearSlop, 0.0025 m) once in metres as floats:
// b2PolygonShape::Set would merge those corners.
size_t piecesBox2dWelds(const kestrum::Outline& pieces, double pixelsPerMetre);

// name made a C identifier: letters, digits and underscores, not starting
// with a digit ("shape" when nothing is left).
std::string identifierOf(const std::string& name);

}  // namespace vexlo_shape
