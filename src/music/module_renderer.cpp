#include "music/module_renderer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <libopenmpt/libopenmpt.hpp>
#include <map>
#include <new>
#include <ostream>
#include <sstream>
#include <streambuf>

#include "machine/audio_timeline.h"
#include "machine/file_read.h"
#include "machine/soundtrack.h"
#include "music/module_remarks.h"

namespace tusk::music {

using machine::kAudioChannels;
using machine::kFramesPerTick;
using machine::kLargestModuleBytes;
using machine::kSampleRateHz;

namespace {

// libopenmpt writes its loader's remarks to a log stream; we keep standard error ours.
class NullBuffer final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

std::ostream& NullLog() {
  static NullBuffer buffer;
  static std::ostream log(&buffer);
  return log;
}

// `log` receives libopenmpt's loader messages, one a line.
std::unique_ptr<openmpt::module> MakeModule(const std::vector<uint8_t>& bytes, std::string& error,
                                            std::ostream& log = NullLog()) {
  if (bytes.empty()) {
    error = machine::kEmptyModule;
    return nullptr;
  }
  // No dither: 16-bit output is otherwise dithered with random noise.
  const std::map<std::string, std::string> ctls = {{"dither", "0"}};
  try {
    auto module = std::make_unique<openmpt::module>(bytes.data(), bytes.size(), log, ctls);
    module->set_repeat_count(machine::kRepeatForever);
    module->set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, machine::kStereoSeparationPercent);
    module->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, machine::kInterpolationTaps);
    return module;
  } catch (const std::bad_alloc&) {
    throw;  // running out of memory is said as such, not as a bad file
  } catch (const std::exception&) {
    error = machine::kNotAModule;
    return nullptr;
  } catch (...) {
    error = machine::kNotAModule;
    return nullptr;
  }
}

}  // namespace

bool LoadModuleFile(machine::FileService& files, const std::string& path, std::vector<uint8_t>& bytes,
                    std::string& error, std::string* remarks) {
  bytes.clear();
  // Only a regular file, opened without waiting (the file service's promise): a named
  // pipe or a terminal in its place would hold the program before anything happens.
  int open_error = 0;
  const std::unique_ptr<machine::ReadableFile> file = files.OpenForReading(path, open_error);
  uint64_t size = 0;
  if (file == nullptr || !file->Size(size)) {
    error = "cannot read '" + path + "': " + machine::FileErrorText(file != nullptr ? EIO : open_error);
    return false;
  }
  if (size > kLargestModuleBytes) {
    error = machine::MusicTooLarge(path, size);
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  const machine::ReadResult got = machine::FileRead(*file, bytes.data(), static_cast<uint32_t>(size));
  file->Close();
  if (!got.ok || got.bytes != size) {
    bytes.clear();
    error = "cannot read '" + path + "': " + std::strerror(!got.ok ? got.error : EIO);
    return false;
  }
  std::string why;
  std::ostringstream log;
  if (MakeModule(bytes, why, log) == nullptr) {
    error = machine::CannotPlayMusic(path, why);
    return false;
  }
  if (remarks != nullptr) {
    // A file cut short first: it says most about what will be heard.
    std::vector<std::string> all;
    const std::string cut = XmCutShort(bytes);
    if (!cut.empty()) all.push_back(cut);
    const std::vector<std::string> warnings = LoaderWarnings(log.str());
    all.insert(all.end(), warnings.begin(), warnings.end());
    *remarks = SummariseRemarks(all);
  }
  return true;
}

std::unique_ptr<ModuleRenderer> ModuleRenderer::Open(const std::vector<uint8_t>& bytes, std::string& error) {
  auto module = MakeModule(bytes, error);
  if (module == nullptr) return nullptr;
  return std::unique_ptr<ModuleRenderer>(new ModuleRenderer(std::move(module)));
}

ModuleRenderer::ModuleRenderer(std::unique_ptr<openmpt::module> module)
    : module_(std::move(module)), block_(kFramesPerTick * kAudioChannels), block_used_(kFramesPerTick) {}
ModuleRenderer::~ModuleRenderer() = default;

void ModuleRenderer::RenderBlock() {
  size_t done = 0;
  // A looping module never runs dry; one that does (or fails) is followed by silence.
  while (done < kFramesPerTick) {
    size_t got = 0;
    try {
      got = module_->read_interleaved_stereo(static_cast<int32_t>(kSampleRateHz), kFramesPerTick - done,
                                             block_.data() + done * kAudioChannels);
    } catch (const std::bad_alloc&) {
      throw;  // said as such by whoever asked for the sound
    } catch (...) {
      got = 0;
    }
    if (got == 0) break;
    done += got;
  }
  std::fill(block_.begin() + static_cast<std::ptrdiff_t>(done * kAudioChannels), block_.end(), int16_t{0});
  block_used_ = 0;
}

void ModuleRenderer::Render(int16_t* interleaved, size_t frames) {
  while (frames > 0) {
    if (block_used_ == kFramesPerTick) RenderBlock();
    const size_t n = std::min(frames, static_cast<size_t>(kFramesPerTick) - block_used_);
    std::memcpy(interleaved, block_.data() + block_used_ * kAudioChannels, n * kAudioChannels * sizeof(int16_t));
    interleaved += n * kAudioChannels;
    frames -= n;
    block_used_ += n;
  }
}

double ModuleRenderer::DurationSeconds() const { return module_->get_duration_seconds(); }
std::string ModuleRenderer::Title() const { return module_->get_metadata("title"); }
std::string ModuleRenderer::Format() const { return module_->get_metadata("type"); }

}  // namespace tusk::music
