#include "fx/banded_reveal_scene.h"

namespace tusk::fx {

void BandedRevealScene(Stage& stage, PaletteFader& fader) {
  // Not drawn yet.
  (void)stage;
  (void)fader;
}

void ClosingPictureScene(Stage& stage) {
  // Not drawn yet.
  (void)stage;
}

}  // namespace tusk::fx
