// What the soak types at the editor's line prompts: file names that exist in
// the scratch folder and names that do not, names with blanks, commas,
// quotes and dots, paths into folders that are missing, garbage, empty and
// very long lines, and numbers for the scale prompt. Names never climb out
// of the scratch folder (no "..", no leading '/', no '/' in garbage), so a
// save cannot write anywhere else.
#pragma once

#include <string>
#include <vector>

#include "soak_random.h"

namespace vexlo_soak {

// The files the scratch folder holds now (paths relative to it).
struct KnownFiles {
  std::vector<std::string> shapes;   // everything but .bmp files
  std::vector<std::string> bitmaps;  // .bmp files
};

std::string saveAnswer(Random& r, const KnownFiles& files);
std::string loadAnswer(Random& r, const KnownFiles& files);
std::string bitmapAnswer(Random& r, const KnownFiles& files);
std::string scaleAnswer(Random& r);
// A line of random bytes for a prompt that gets it unexpectedly, or for a
// line typed without Enter.
std::string garbageLine(Random& r);
// Where the soak's screenshots go: BMP files the backdrop prompt can load,
// some in sub-folders (which a shot creates).
std::string shotName(Random& r);

// Whether a line can stand in a replay script's "type" command: no line
// ends, and no carriage return the script reader would take off the end.
bool typeable(const std::string& line);

}  // namespace vexlo_soak
