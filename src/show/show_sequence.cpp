/*
 * Builds the scene table. Each entry pairs a scene's name with a captureless lambda, which
 * converts to the plain function pointer that SceneStep::run holds. Each lambda passes on only the
 * parts of the kit its scene takes.
 */
#include "show/show_sequence.h"

#include "fx/banded_reveal_scene.h"
#include "fx/colour_cycle_scene.h"
#include "fx/firmware_boot_scene.h"
#include "fx/panorama_scene.h"
#include "fx/picture_flash_scenes.h"
#include "render3d/object_scenes.h"

namespace tusk::app {

// Order here is play order. Show::RunScenes and the trace and timeline code index this array by
// scene number, so reordering changes which name and start each reported index means.
const std::array<SceneStep, kSceneCount> kShowSequence = {{
    {"panorama", [](SceneKit& k) { fx::PanoramaScene(k.stage, k.fader); }},
    {"duck", [](SceneKit& k) { render3d::DuckScene(k.stage, k.renderer); }},
    {"rocket", [](SceneKit& k) { render3d::RocketScene(k.stage, k.renderer); }},
    {"alternating pictures", [](SceneKit& k) { fx::AlternatingPicturesScene(k.stage); }},
    {"still picture", [](SceneKit& k) { fx::StillPictureScene(k.stage); }},
    {"white pulses", [](SceneKit& k) { fx::WhitePulseScene(k.stage, k.fader); }},
    {"firmware screen", [](SceneKit& k) { fx::FirmwareBootScene(k.stage); }},
    {"colour cycling", [](SceneKit& k) { fx::ColourCycleScene(k.stage); }},
    {"banded reveal", [](SceneKit& k) { fx::BandedRevealScene(k.stage, k.fader); }},
    {"closing picture", [](SceneKit& k) { fx::ClosingPictureScene(k.stage); }},
}};

}  // namespace tusk::app
