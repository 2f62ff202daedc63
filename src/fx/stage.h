#pragma once
// What every scene works with: the display, the memory pools, the data volume, the
// music clock and the shared scene buffers. The show owns exactly one of each.

#include "fx/scene_buffers.h"
#include "music/music_clock.h"
#include "platform/console.h"
#include "platform/memory_arena.h"
#include "platform/video_device.h"
#include "volume/data_volume.h"

namespace tusk::fx {

struct Stage {
  platform::VideoDevice& video;
  platform::MemoryArena& arena;
  platform::Console& console;
  volume::DataVolume& volume;
  music::MusicClock& clock;
  SceneBuffers& buffers;
};

}  // namespace tusk::fx
