// What `vexlo-shape info` tells about a shape, and its two printed forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrum/geometry.h"
#include "kestrum/kestrum.h"

namespace vexlo_shape {

struct ShapeInfo {
  int64_t vertices = 0;
  int64_t strokes = 0;        // vertex 0 starts the first, each later pen-up vertex another
  bool closed = false;        // two or more vertices and the last on the first (x and y equal)
  bool hasBounds = false;     // false for an empty shape
  double minX = 0, minY = 0, maxX = 0, maxY = 0;  // in the shape's own frame
  std::vector<uint32_t> colours;  // distinct, in order of first use
  int64_t penUps = 0;         // vertices whose pen-up flag is non-zero, vertex 0 included
  std::vector<kestrum::StrokeFacts> strokeFacts;  // per stroke: closed, simple, area, winding
};

ShapeInfo describeShape(const kestrum::Polygon& shape);

// One block of "key: value" lines headed by the file's name.
std::string infoText(const std::string& name, const ShapeInfo& info);

// One JSON object for the file; infoJson for all files wraps them as
// {"files": [...]}.
std::string infoJsonObject(const std::string& name, const ShapeInfo& info);

// A JSON string literal for text, valid JSON for any bytes: quotes,
// backslashes and control bytes escaped, UTF-8 passed through, and each
// byte that is not part of well-formed UTF-8 (a file name may hold any
// bytes) written as \ufffd, the replacement character.
std::string jsonString(const std::string& text);

}  // namespace vexlo_shape
