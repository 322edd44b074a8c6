/*
 * Writes a shape's convex pieces as physics bodies: a C++ header or JSON in metres for Box2D, JSON
 * for Matter.js and a scene for Godot in shape units. Each writer sends its text to the sink in
 * order, so brackets opened in one call are closed by a later one. Pieces are closed strokes whose
 * last point repeats the first; the writers leave that repeat out, and a piece must hold at least
 * one point because its corner count is its size minus one. Coordinates keep the shape's axes, y
 * downwards, in all formats.
 */
#include "export_bodies.h"

#include <charconv>
#include <cmath>

#include "number_text.h"
#include "shape_info.h"

namespace vexlo_shape {
namespace {

// A piece's corners without the closing repeat.
size_t cornerCount(const kestrum::Stroke& piece) { return piece.size() - 1; }

// A float literal Box2D's b2Vec2 takes: the shortest text that reads back
// to the same float, with a point or exponent and the f suffix.
std::string floatLiteral(double value) {
  char text[32];
  // Narrowed to float first, so the text is the shortest for the float and not for the double.
  const auto r = std::to_chars(text, text + sizeof text, static_cast<float>(value));
  std::string s(text, r.ptr);
  // C++ does not accept 1f as a literal: 1 becomes 1.0f, while 0.5 and 1e-05 need just the suffix.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s + "f";
}

// The scale is a divisor and must not be zero: 150 units at 100 per metre give 1.5.
std::string metres(double units, double pixelsPerMetre) { return shortestText(units / pixelsPerMetre); }

// The area and its centre (area-weighted) of all pieces together.
void areaAndCentre(const kestrum::Outline& pieces, double& area, double& cx, double& cy) {
  // Splits each piece into a fan of triangles from its first corner and sums their signed areas
  // and weighted centres. A square from (0, 0) to (2, 2) gives two triangles of area 2; the x sums
  // 8/3 and 4/3 add up to 4, and divided by the area 4 that is a centre of 1.
  area = cx = cy = 0.0;
  for (const kestrum::Stroke& p : pieces.strokes) {
    const kestrum::Point o = p.front();
    // Stops before the closing repeat, which would only add a triangle of no area: five points
    // make i run over 1 and 2.
    for (size_t i = 1; i + 2 < p.size(); ++i) {
      const double ax = p[i].x - o.x, ay = p[i].y - o.y, bx = p[i + 1].x - o.x, by = p[i + 1].y - o.y;
      const double a = (ax * by - ay * bx) / 2.0;
      area += a;
      cx += a * (o.x + p[i].x + p[i + 1].x) / 3.0;
      cy += a * (o.y + p[i].y + p[i + 1].y) / 3.0;
    }
  }
  // With no pieces the area is 0, and the centre stays at (0, 0) instead of becoming a division by
  // zero.
  if (area != 0.0) {
    cx /= area;
    cy /= area;
  }
}

// Also placed inside JSON strings without escaping, so it must stay free of double quotes and
// backslashes.
const char* kAxes = "x to the right, y downwards (the shape's own axes; negate y for a world whose y points up)";

}  // namespace

// Counts the pieces in which b2PolygonShape::Set would merge two corners for lying too close
// together. A piece counts once, however many such pairs it has.
size_t piecesBox2dWelds(const kestrum::Outline& pieces, double pixelsPerMetre) {
  // Half of Box2D's default b2_linearSlop, in metres. At 100 units per metre this is 0.25 units:
  // corners 0.2 apart are merged, corners 0.3 apart are not.
  constexpr float kWeld = 0.5f * 0.005f;
  size_t count = 0;
  for (const kestrum::Stroke& p : pieces.strokes) {
    bool close = false;
    const size_t n = cornerCount(p);
    for (size_t i = 0; i < n && !close; ++i) {
      for (size_t j = i + 1; j < n && !close; ++j) {
        // Compared as floats, the precision in which b2Vec2 holds the corners.
        const float dx = static_cast<float>(p[i].x / pixelsPerMetre) - static_cast<float>(p[j].x / pixelsPerMetre);
        const float dy = static_cast<float>(p[i].y / pixelsPerMetre) - static_cast<float>(p[j].y / pixelsPerMetre);
        close = dx * dx + dy * dy < kWeld * kWeld;
      }
    }
    count += close;
  }
  return count;
}

// Makes a name usable as a C++ namespace and a Godot node name. Replacement goes byte by byte, so
// a UTF-8 letter of two bytes turns into two underscores, and different names can end up the same:
// "a-b" and "a b" both give "a_b".
std::string identifierOf(const std::string& name) {
  std::string id;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    id += ok ? c : '_';
  }
  if (id.empty()) return "shape";
  // An identifier cannot start with a digit: "2 way" becomes "_2_way".
  if (id[0] >= '0' && id[0] <= '9') id = "_" + id;
  return id;
}

void exportBox2dHeader(const kestrum::Outline& pieces, const BodyExport& how, OutputSink& out) {
  const std::string id = identifierOf(how.name);
  out.put("// Convex pieces of " + how.source + " for Box2D, written by vexlo-shape.\n");
  out.put("// Units: metres, at " + shortestText(how.pixelsPerMetre) + " shape units (pixels) per metre.\n");
  out.put("// Origin: the shape's origin (0, 0) is the body's origin; place the body there.\n");
  out.put(std::string("// Axes: ") + kAxes + ".\n");
  out.put("// Each piece is convex with at most b2_maxPolygonVertices corners, for\n");
  out.put("// b2PolygonShape::Set(" + id + "::pieces[i], " + id + "::counts[i]); one fixture per piece.\n");
  out.put("#pragma once\n\n#include <box2d/box2d.h>\n\nnamespace " + id + " {\n\n");
  out.put("inline constexpr int pieceCount = " + std::to_string(pieces.strokes.size()) + ";\n");
  for (size_t i = 0; i < pieces.strokes.size(); ++i) {
    const kestrum::Stroke& p = pieces.strokes[i];
    // As inline variables the arrays can be included from several source files without duplicate
    // definitions.
    out.put("inline const b2Vec2 piece" + std::to_string(i) + "[] = {");
    for (size_t k = 0; k < cornerCount(p); ++k) {
      out.put(k ? ", " : "");
      // Divided in double and rounded to float once, at the end.
      out.put("b2Vec2(" + floatLiteral(p[k].x / how.pixelsPerMetre) + ", " + floatLiteral(p[k].y / how.pixelsPerMetre) +
              ")");
    }
    out.put("};\n");
  }
  out.put("inline const b2Vec2* const pieces[] = {");
  for (size_t i = 0; i < pieces.strokes.size(); ++i) out.put((i ? ", piece" : "piece") + std::to_string(i));
  // C++ has no arrays of size zero, so a shape without pieces gets one placeholder entry here and
  // in counts, while pieceCount stays 0.
  if (pieces.strokes.empty()) out.put("nullptr");
  out.put("};\ninline constexpr int counts[] = {");
  for (size_t i = 0; i < pieces.strokes.size(); ++i)
    out.put((i ? ", " : "") + std::to_string(cornerCount(pieces.strokes[i])));
  if (pieces.strokes.empty()) out.put("0");
  out.put("};\n\n}  // namespace " + id + "\n");
}

void exportBox2dJson(const kestrum::Outline& pieces, const BodyExport& how, OutputSink& out) {
  out.put("{\"format\": \"box2d-convex-pieces\", \"name\": " + jsonString(how.name) + ", \"source\": " +
          jsonString(how.source) + ",\n");
  out.put(" \"units\": \"metres\", \"pixelsPerMetre\": " + shortestText(how.pixelsPerMetre) + ",\n");
  out.put(" \"origin\": \"the shape's origin (0, 0) is the body's origin\",\n");
  out.put(std::string(" \"axes\": \"") + kAxes + "\",\n \"pieces\": [");
  for (size_t i = 0; i < pieces.strokes.size(); ++i) {
    const kestrum::Stroke& p = pieces.strokes[i];
    // The separator goes before each piece but the first, since JSON allows no trailing comma.
    out.put(i ? ",\n  [" : "\n  [");
    for (size_t k = 0; k < cornerCount(p); ++k) {
      out.put(k ? ", [" : "[");
      out.put(metres(p[k].x, how.pixelsPerMetre) + ", " + metres(p[k].y, how.pixelsPerMetre) + "]");
    }
    out.put("]");
  }
  out.put("\n ]}\n");
}

void exportMatterJson(const kestrum::Outline& pieces, const BodyExport& how, OutputSink& out) {
  double area, cx, cy;
  // Needed before any text is written, as the centre is part of the header that precedes the
  // vertices.
  areaAndCentre(pieces, area, cx, cy);
  // Keyed by name with convex vertex sets under fixtures, as Phaser's
  // Matter loader (PhysicsEditor's format) reads a body; plain Matter.js
  // makes each set a part with Body.create({position: Vertices.centre(set),
  // vertices: set}) and the body with Body.create({parts}).
  out.put("{" + jsonString(how.name) + ": {\n");
  out.put("  \"type\": \"fromPhysicsEditor\", \"label\": " + jsonString(how.name) + ", \"isStatic\": false,\n");
  out.put("  \"vexlo\": {\"source\": " + jsonString(how.source) +
          ", \"units\": \"shape units (pixels), as Matter.js takes them\",\n");
  out.put("    \"origin\": \"vertices are about the shape's origin (0, 0); Matter.js moves a body's position to its "
          "centre of mass, which lies at centre: to put the shape's origin at (X, Y), set the position to (X + "
          "centre.x, Y + centre.y)\",\n");
  out.put(std::string("    \"axes\": \"") + kAxes + "\",\n");
  // With a centre of (1, 1), putting the shape's origin at (100, 50) means a body position of
  // (101, 51).
  out.put("    \"centre\": {\"x\": " + shortestText(cx) + ", \"y\": " + shortestText(cy) + "}, \"area\": " +
          shortestText(area) + "},\n");
  out.put("  \"fixtures\": [{\"label\": " + jsonString(how.name) + ", \"isSensor\": false, \"vertices\": [");
  for (size_t i = 0; i < pieces.strokes.size(); ++i) {
    const kestrum::Stroke& p = pieces.strokes[i];
    out.put(i ? ",\n    [" : "\n    [");
    // Written in shape units; pixelsPerMetre plays no part in this format.
    for (size_t k = 0; k < cornerCount(p); ++k)
      out.put(std::string(k ? ", " : "") + "{\"x\": " + shortestText(p[k].x) + ", \"y\": " + shortestText(p[k].y) + "}");
    out.put("]");
  }
  out.put("\n  ]}]\n}}\n");
}

void exportGodotScene(const kestrum::Outline& outline, const kestrum::Outline& pieces, const BodyExport& how,
                      OutputSink& out) {
  // Any version other than 3 gets the Godot 4 syntax, which differs in array type, scene format
  // number and the way metadata is stored.
  const bool four = how.godotVersion != 3;
  const std::string arrayType = four ? "PackedVector2Array(" : "PoolVector2Array( ";
  const std::string arrayEnd = four ? ")" : " )";
  const auto points = [&](const kestrum::Stroke& s) {
    std::string text = arrayType;
    // Godot closes polygons itself, so the repeated last point is dropped. Adding to k instead of
    // subtracting from the size keeps an empty stroke from wrapping around.
    for (size_t k = 0; k + 1 < s.size(); ++k)
      text += (k ? ", " : "") + shortestText(s[k].x) + ", " + shortestText(s[k].y);
    return text + arrayEnd;
  };
  const std::string origin = "the shape's origin (0, 0) is the body's origin";
  const std::string units = "pixels (shape units), x to the right, y downwards as in Godot";
  out.put(std::string("[gd_scene format=") + (four ? "3" : "2") + "]\n\n");
  out.put("; Convex pieces of " + how.source + " for Godot " + (four ? "4" : "3") + ", written by vexlo-shape.\n");
  out.put("; Origin: " + origin + ". Units: " + units + ".\n\n");
  out.put("[node name=\"" + identifierOf(how.name) + "\" type=\"RigidBody2D\"]\n");
  if (four) {
    out.put("metadata/origin = \"" + origin + "\"\nmetadata/units = \"" + units + "\"\n");
  } else {
    out.put("__meta__ = {\n\"origin\": \"" + origin + "\",\n\"units\": \"" + units + "\"\n}\n");
  }
  // Counts the outlines written, not the strokes seen, so skipped strokes leave no gaps in the
  // node names.
  size_t shown = 0;
  for (const kestrum::Stroke& s : outline.strokes) {
    // A closed triangle has four points, the fewest that enclose an area; open strokes have no
    // interior to fill. The size test comes first because front and back need a stroke that is not
    // empty.
    if (s.size() < 4 || !(s.front() == s.back())) continue;
    out.put("\n[node name=\"Outline" + std::to_string(++shown) + "\" type=\"Polygon2D\" parent=\".\"]\n");
    out.put("color = Color(1, 1, 1, 0.35)\npolygon = " + points(s) + "\n");
  }
  for (size_t i = 0; i < pieces.strokes.size(); ++i) {
    // Sibling nodes need distinct names, hence the number. It starts at 1, unlike the Box2D
    // header, whose first array is piece0.
    out.put("\n[node name=\"Piece" + std::to_string(i + 1) + "\" type=\"CollisionPolygon2D\" parent=\".\"]\n");
    out.put("polygon = " + points(pieces.strokes[i]) + "\n");
  }
}

}  // namespace vexlo_shape
