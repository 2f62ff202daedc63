#include "fx/firmware_boot_scene.h"

namespace tusk::fx {

void FirmwareBootScene(Stage& stage) {
  // Not drawn yet.
  (void)stage;
}

}  // namespace tusk::fx
