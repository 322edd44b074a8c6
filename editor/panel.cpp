#include "panel.h"

#include "raster/draw.h"

namespace vexlo {

void drawIconSheets(const EditorState& state) {
  if (state.interfaceHidden != 0) return;
  raster::drawImage(nullptr, kIconSheet1X, kIconSheet1Y, state.iconSheet1);
  raster::drawImage(nullptr, kIconSheet2X, kIconSheet2Y, state.iconSheet2);
}

}  // namespace vexlo
