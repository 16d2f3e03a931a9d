// SDL's video for a window's session: the display server the environment
// names, and what the machine can draw with (a graphics device, or the CPU
// alone).
#pragma once

#include <SDL.h>

namespace hb::platform {

// SDL's video for the length of a session. Only a driver that shows the
// window on a display is taken, unless SDL_VIDEODRIVER names one: left to
// itself SDL falls back to drivers that draw into memory when no display
// answers, and the game would run unseen until killed.
struct VideoSubsystem {
  VideoSubsystem();
  ~VideoSubsystem();
  VideoSubsystem(const VideoSubsystem &) = delete;
  VideoSubsystem &operator=(const VideoSubsystem &) = delete;
};

// False when SDL's software renderer is asked for by name, or when the
// machine has no graphics device at all (no direct rendering device, no
// NVIDIA control device) and no renderer is asked for by name:
// then OpenGL could only be drawn by the CPU, and merely trying it costs
// tens of megabytes and a thread for every core.
bool graphicsDeviceMayExist();

// True when the renderer is OpenGL drawn by the CPU (Mesa's llvmpipe or
// softpipe, as on a virtual X server): SDL's software renderer does the same
// work for a fraction of the CPU and memory, without the rasterizer's
// threads.
bool drawsOnTheCpu(SDL_Renderer *renderer);

} // namespace hb::platform
