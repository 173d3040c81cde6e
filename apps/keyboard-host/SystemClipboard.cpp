#include "apps/keyboard-host/SystemClipboard.h"

#include <SDL.h>

#include <cstdio>

std::optional<std::string> SystemClipboard::readString() {
  if (!SDL_HasClipboardText()) {
    if (wroteEmpty_) return std::string();
    return std::nullopt;
  }
  char* text = SDL_GetClipboardText();
  if (!text) return std::nullopt;
  std::string out(text);
  SDL_free(text);
  // Someone else's text replaced the empty one written here.
  if (!out.empty()) wroteEmpty_ = false;
  return out;
}

void SystemClipboard::writeString(const std::optional<std::string>& text) {
  wroteEmpty_ = text && text->empty();
  if (SDL_SetClipboardText(text ? text->c_str() : "") != 0) {
    std::fprintf(stderr, "keyboard-host: the system clipboard refused the text: %s\n",
                 SDL_GetError());
  }
}
