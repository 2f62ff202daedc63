#include "fx/picture_flash_scenes.h"

namespace tusk::fx {

void AlternatingPicturesScene(Stage& stage) {
  // Not drawn yet.
  (void)stage;
}

void StillPictureScene(Stage& stage) {
  // Not drawn yet.
  (void)stage;
}

void WhitePulseScene(Stage& stage, PaletteFader& fader) {
  // Not drawn yet.
  (void)stage;
  (void)fader;
}

}  // namespace tusk::fx
