/*
 * Keeps an SDL window, renderer and streaming texture together and copies a picture through them
 * on each show call. openWindow creates the three in order, each needing the one before, and
 * closeWindow releases whichever exist, so a failed opening can use it too. The picture shown must
 * have the size given to openWindow.
 */
#include "window.h"

#include <SDL.h>

namespace drift {

struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
};

Window* openWindow(int width, int height, std::string& error) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  Window* w = new Window;
  w->window = SDL_CreateWindow("Kestrum drift", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_RESIZABLE);
  if (w->window != nullptr) w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (w->renderer != nullptr) {
    SDL_RenderSetLogicalSize(w->renderer, width, height);
    // Colour words 0xAARRGGBB are SDL's ARGB8888.
    w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  }
  if (w->texture == nullptr) {
    // Read before closeWindow, whose SDL calls could replace the message.
    error = SDL_GetError();
    closeWindow(w);
    return nullptr;
  }
  return w;
}

bool show(Window* w, const raster::Image& picture) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) return false;
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) return false;
  }
  // The pitch is in bytes, four per colour word: 640 pixels make 2560.
  SDL_UpdateTexture(w->texture, nullptr, picture.pixels.data(), picture.width * 4);
  SDL_RenderClear(w->renderer);
  SDL_RenderCopy(w->renderer, w->texture, nullptr, nullptr);
  SDL_RenderPresent(w->renderer);
  return true;
}

// w must not be null; its parts go in reverse order of creation.
void closeWindow(Window* w) {
  if (w->texture != nullptr) SDL_DestroyTexture(w->texture);
  if (w->renderer != nullptr) SDL_DestroyRenderer(w->renderer);
  if (w->window != nullptr) SDL_DestroyWindow(w->window);
  delete w;
  SDL_Quit();
}

}  // namespace drift
