// The editor's name for Kestrum's existence test of shape files, used by
// the backdrop as well.
#pragma once

#include <string>

#include "kestrum/shape_file.h"

namespace vexlo {

using kestrum::LOAD_POLYGON;
using kestrum::SAVE_POLYGON;

inline bool shapeFileExists(const std::string& fileName) { return kestrum::SHAPEFILEEXISTS(fileName); }

}  // namespace vexlo
