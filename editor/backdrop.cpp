#include "backdrop.h"

#include "raster/draw.h"

namespace vexlo {

void drawBackdrop(const EditorState& state) {
  if (state.spriteVisible != 1) return;
  // Exact halves; the raster core rounds the position half away from zero.
  const double left = 320.0 - state.spriteWidth / 2.0;
  const double top = 240.0 - state.spriteHeight / 2.0;
  raster::drawImage(nullptr, static_cast<float>(left), static_cast<float>(top), state.spriteImage);
}

}  // namespace vexlo
