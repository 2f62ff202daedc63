#pragma once
// What every scene works with: the display, the memory pools, the data volume, the
// music clock and the shared scene buffers. The show owns exactly one of each.

#include "fx/scene_buffers.h"
#include "machine/console.h"
#include "machine/memory_arena.h"
#include "machine/music_clock.h"
#include "machine/video_device.h"
#include "volume/data_volume.h"

namespace tusk::fx {

struct Stage {
  machine::VideoDevice& video;
  machine::MemoryArena& arena;
  machine::Console& console;
  volume::DataVolume& volume;
  machine::MusicClock& clock;
  SceneBuffers& buffers;
};

}  // namespace tusk::fx
