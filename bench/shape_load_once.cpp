// LOAD_POLYGON of one file in a program of its own, for shape_tool_bench:
// the loader's cost in a fresh process, as the shape tool pays it.
//   shape_load_once FILE COUNT   exit status 0 when FILE loads with COUNT vertices
#include <cstdlib>
#include <string>

#include "kestrum/kestrum.h"
#include "kestrum/shape_file.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  kestrum::Polygon shape;
  if (!kestrum::LOAD_POLYGON(argv[1], shape)) return 1;
  return shape.vertexCount == std::atol(argv[2]) ? 0 : 1;
}
