#include "fx/panorama_scene.h"

namespace tusk::fx {

void PanoramaScene(Stage& stage, PaletteFader& fader) {
  // Not drawn yet.
  (void)stage;
  (void)fader;
}

}  // namespace tusk::fx
