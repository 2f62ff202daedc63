#include "platform/record/video_recorder.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "platform/os/output_file.h"
#include "platform/record/gif_recorder.h"
#include "platform/record/picture_scaler.h"
#include "platform/record/yuv_picture.h"
#include "platform/text/screen_image.h"

namespace tusk::platform {

namespace {

enum class Container : uint8_t { Mp4, Matroska, WebM };

// The first retraces and the last three of a recording are frames of their own even
// where the picture holds. FFmpeg takes an MP4's frame rate from the timestamps of its
// first frames: twenty frames a retrace apart make that the retrace rate, however long
// the pictures after them hold. The last frame starts at the last retrace, so readers
// that take it to be as long as the frames before it (a constant-rate conversion,
// Matroska's default duration) keep a held picture to the end; and H.264's
// reordering delay (two frames with B-frames) spans two retraces at both ends, as in
// a constant-rate file, so an MP4's stream lasts exactly as long as the recording.
// Which retraces are the last is known only at the end, so frames wait that long
// before they go to the encoder.
constexpr auto kFirstFrames = static_cast<int64_t>(kLeadFrames);
constexpr auto kEndFrames = static_cast<int64_t>(kTailFrames);

// Pictures composed and waiting for the encoder's thread: enough that the show never
// waits on an encoder that is only between two frames, few enough to stay small
// (2.9 MB each at 1600 x 1200). Sound packets wait beside them, in order.
constexpr size_t kQueuedPictures = 6;
constexpr size_t kQueuedJobs = 512;

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    const char c = s[s.size() - n + i];
    if (std::tolower(static_cast<unsigned char>(c)) != suffix[i]) return false;
  }
  return true;
}

bool ContainerOf(const std::string& path, Container& container) {
  if (EndsWith(path, ".mp4")) {
    container = Container::Mp4;
  } else if (EndsWith(path, ".mkv")) {
    container = Container::Matroska;
  } else if (EndsWith(path, ".webm")) {
    container = Container::WebM;
  } else {
    return false;
  }
  return true;
}

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

const AVCodec* FirstEncoder(std::initializer_list<const char*> names, std::string& label, const char* family) {
  for (const char* name : names) {
    if (const AVCodec* codec = avcodec_find_encoder_by_name(name)) {
      label = std::string(family) + " (" + name + ")";
      return codec;
    }
  }
  return nullptr;
}

}  // namespace

std::string CheckRecorderSettings(const RecorderSettings& settings) {
  Container container = Container::Mp4;
  if (IsGifClip(settings.path)) {
    if (settings.lossless) return "a GIF clip is exact as it is; --lossless is for a .mkv";
    if (settings.every_retrace) return "a GIF clip's frames stand on a grid of fiftieths; --every-retrace is for video";
  } else if (!ContainerOf(settings.path, container)) {
    return "cannot tell the kind of video from '" + settings.path + "' (name it .mp4, .mkv, .webm or .gif)";
  }
  if (settings.width < kSmallestRecordSide || settings.height < kSmallestRecordSide ||
      settings.width > kLargestRecordSide || settings.height > kLargestRecordSide) {
    return "a video side must be " + std::to_string(kSmallestRecordSide) + " to " + std::to_string(kLargestRecordSide) +
           " pixels";
  }
  if (settings.width % 2 != 0 || settings.height % 2 != 0) return "a video's width and height must be even";
  if (settings.lossless && container != Container::Matroska) return "a lossless recording must be a .mkv file";
  return {};
}

struct VideoRecorder::State {
  RecorderSettings settings;
  Container container = Container::Mp4;
  TemporaryFile temp;  // held (locked) from the moment it is made until moved into place
  bool finished = false;
  bool failed = false;
  std::string error;

  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  std::string video_label;
  std::string audio_label;

  // Pictures.
  PictureRect rect;
  machine::DisplayFrame shown;  // the last retrace's frame as the display had it
  bool have_shown = false;
  ScreenImage native;    // this retrace's picture at its own size
  ScreenImage previous;  // the last one drawn (as `current`)
  PictureScaler rgb_scaler;
  YuvComposer composer;
  uint64_t retraces = 0;  // retraces added: the next one's timestamp
  uint64_t pictures = 0;  // video frames handed to the encoder
  // Drawn pictures are shared by reference: the one shown now, each frame waiting
  // to be encoded, and the last one encoded. A picture is drawn into a buffer of
  // `drawn` that none of these holds any more.
  struct Waiting {
    int64_t retrace;
    AVFrame* picture;
  };
  std::vector<AVFrame*> drawn;
  AVFrame* current = nullptr;
  std::deque<Waiting> waiting;  // by retrace
  AVFrame* last_sent = nullptr;
  AVPixelFormat pixel_format = AV_PIX_FMT_YUV420P;

  // Sound: what has not yet filled a whole encoder frame.
  std::vector<int16_t> pending;
  int audio_frame_size = 0;
  uint64_t audio_frames_in = 0;
  uint64_t audio_pts = 0;

  // The encoder's thread: it encodes the pictures and writes every packet to the file,
  // in the order they were handed over, so that the file is the same as when all of
  // it is done on the recording's own thread (settings.encoder_thread off). Its
  // packet, its failure and the queue are its own; the queue is shared under `mutex`.
  struct Job {
    AVFrame* picture = nullptr;  // a picture to encode, or
    AVPacket* packet = nullptr;  // a sound packet to write
  };
  std::thread worker;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Job> jobs;
  size_t queued_pictures = 0;
  bool busy = false;      // the worker is doing a job it has taken
  bool stopping = false;  // the worker ends as soon as it can
  bool worker_failed = false;
  std::string worker_error;
  AVPacket* video_packet = nullptr;

  ~State() {
    StopWorker();
    for (Job& job : jobs) FreeJob(job);
    av_packet_free(&video_packet);
    for (Waiting& w : waiting) av_frame_free(&w.picture);
    av_frame_free(&current);
    av_frame_free(&last_sent);
    for (AVFrame*& f : drawn) av_frame_free(&f);
    av_frame_free(&sound);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format != nullptr) {
      if (format->pb != nullptr) avio_closep(&format->pb);
      avformat_free_context(format);
      format = nullptr;
    }
    RemoveTemp();
  }

  void RemoveTemp() {
    if (!finished) temp.Remove();
  }

  bool Fail(const std::string& why) {
    if (!failed) error = why;
    failed = true;
    return false;
  }

  static void FreeJob(Job& job) {
    av_frame_free(&job.picture);
    av_packet_free(&job.packet);
  }

  // Writes a packet to the file (the packet is left blank).
  bool Write(AVPacket* p, std::string& why) {
    const int wrote = av_interleaved_write_frame(format, p);
    if (wrote >= 0) return true;
    why = "cannot write '" + settings.path + "': " + AvError(wrote);
    return false;
  }

  // Hands `frame` (nullptr: the end) to `encoder` and each packet that comes out to
  // `take`, as `take(packet, why)`.
  template <typename Take>
  bool Encode(AVCodecContext* encoder, AVStream* stream, AVFrame* frame, AVPacket* p, std::string& why, Take&& take) {
    const int sent = avcodec_send_frame(encoder, frame);
    if (sent < 0) {
      why = "encoding failed: " + AvError(sent);
      return false;
    }
    while (true) {
      const int got = avcodec_receive_packet(encoder, p);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) {
        why = "encoding failed: " + AvError(got);
        return false;
      }
      // A frame lasts until the next one's timestamp; its own length is the least it
      // can be, one retrace (the encoders that hold frames back leave it unset).
      if (encoder == video && p->duration <= 0) p->duration = 1;
      av_packet_rescale_ts(p, encoder->time_base, stream->time_base);
      p->stream_index = stream->index;
      if (!take(p, why)) return false;
    }
  }

  // A picture to encode: on the encoder's thread, or here and now.
  bool EncodePicture(AVFrame* picture, std::string& why) {
    return Encode(video, video_stream, picture, video_packet, why,
                  [this](AVPacket* p, std::string& w) { return Write(p, w); });
  }
  // A job with neither picture nor packet ends the video: the encoder's last packets.
  bool RunJob(const Job& job, std::string& why) {
    if (job.packet != nullptr) return Write(job.packet, why);
    return EncodePicture(job.picture, why);
  }

  bool StartWorker();
  void WorkerLoop();
  bool Submit(Job job);
  bool AwaitWorker();
  void StopWorker();

  bool OpenVideo();
  bool OpenAudio();
  bool OpenFile();
  AVFrame* FreeBuffer();
  void DrawPicture(AVFrame* picture);
  bool Wait(int64_t retrace, AVFrame* picture);
  bool SendDecided(int64_t before);
  bool Hold();
  bool EncodeAudio(int count);
};

bool VideoRecorder::State::OpenVideo() {
  const AVCodec* codec = nullptr;
  AVPixelFormat pixels = AV_PIX_FMT_YUV420P;
  AVDictionary* options = nullptr;
  if (container == Container::WebM) {
    codec = FirstEncoder({"libvpx-vp9"}, video_label, "VP9");
    if (codec == nullptr) codec = FirstEncoder({"libvpx"}, video_label, "VP8");
    // Constant quality, and the encoder's fastest setting that still looks clean.
    av_dict_set(&options, "crf", "24", 0);
    av_dict_set(&options, "b", "0", 0);
    av_dict_set(&options, "deadline", "realtime", 0);
    av_dict_set(&options, "cpu-used", "8", 0);
    av_dict_set(&options, "row-mt", "1", 0);
  } else if (settings.lossless) {
    codec = FirstEncoder({"libx264rgb"}, video_label, "H.264 RGB lossless");
    pixels = AV_PIX_FMT_BGR0;
    av_dict_set(&options, "preset", "ultrafast", 0);
    av_dict_set(&options, "qp", "0", 0);
  } else {
    codec = FirstEncoder({"libx264"}, video_label, "H.264");
    av_dict_set(&options, "preset", kH264Preset, 0);
    av_dict_set(&options, "crf", kH264Quality, 0);
    av_dict_set(&options, "x264-params", kH264Tuning, 0);
  }
  if (codec == nullptr) {
    av_dict_free(&options);
    return Fail("FFmpeg here has no encoder for this kind of video");
  }
  video = avcodec_alloc_context3(codec);
  video->width = settings.width;
  video->height = settings.height;
  video->time_base = AVRational{kRetraceRateDenominator, kRetraceRateNumerator};
  video->framerate = AVRational{kRetraceRateNumerator, kRetraceRateDenominator};
  video->sample_aspect_ratio = AVRational{1, 1};
  video->pix_fmt = pixels;
  // A key frame every 280 frames: 4 s where every retrace is a frame, longer where
  // pictures hold (seeking decodes as many frames either way).
  video->gop_size = 4 * kRetraceRateNumerator / kRetraceRateDenominator;
  video->thread_count = 0;  // as many as the encoder likes
  video->flags |= AV_CODEC_FLAG_BITEXACT;
  if (pixels == AV_PIX_FMT_YUV420P) {
    video->color_range = AVCOL_RANGE_MPEG;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    video->chroma_sample_location = AVCHROMA_LOC_CENTER;  // chroma is the mean of its 2 x 2 pixels
  } else {
    video->color_range = AVCOL_RANGE_JPEG;
    video->colorspace = AVCOL_SPC_RGB;
  }
  if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int opened = avcodec_open2(video, codec, &options);
  av_dict_free(&options);
  if (opened < 0) return Fail("cannot start the video encoder " + video_label + ": " + AvError(opened));
  video_stream = avformat_new_stream(format, nullptr);
  if (video_stream == nullptr) return Fail("out of memory");
  avcodec_parameters_from_context(video_stream->codecpar, video);
  video_stream->time_base = video->time_base;
  // Every timestamp is a whole retrace: the rate a reader may take frames to come at
  // (Matroska's default duration), also where pictures hold longer.
  video_stream->avg_frame_rate = video->framerate;
  video_stream->r_frame_rate = video->framerate;

  pixel_format = pixels;
  rect = FourByThreeRect(settings.width, settings.height);
  return true;
}

bool VideoRecorder::State::OpenAudio() {
  const AVCodec* codec = nullptr;
  int64_t bit_rate = 0;
  if (container == Container::WebM) {
    codec = FirstEncoder({"libopus"}, audio_label, "Opus");
    if (codec == nullptr) codec = FirstEncoder({"libvorbis"}, audio_label, "Vorbis");
    bit_rate = 160000;
  } else if (settings.lossless) {
    codec = FirstEncoder({"flac"}, audio_label, "FLAC");
  } else {
    codec = FirstEncoder({"aac"}, audio_label, "AAC");
    bit_rate = 192000;
  }
  if (codec == nullptr) return Fail("FFmpeg here has no encoder for this kind of sound");
  // Our samples are s16; take the first of the encoder's formats we can convert to.
  AVSampleFormat chosen = AV_SAMPLE_FMT_NONE;
  for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f) {
    if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_FLT || *f == AV_SAMPLE_FMT_FLTP) {
      chosen = *f;
      break;
    }
  }
  if (chosen == AV_SAMPLE_FMT_NONE) return Fail("the sound encoder " + audio_label + " takes no format we make");
  audio = avcodec_alloc_context3(codec);
  audio->sample_rate = static_cast<int>(settings.sample_rate_hz);
  av_channel_layout_default(&audio->ch_layout, 2);
  audio->sample_fmt = chosen;
  audio->time_base = AVRational{1, static_cast<int>(settings.sample_rate_hz)};
  if (bit_rate > 0) audio->bit_rate = bit_rate;
  audio->thread_count = 1;
  audio->flags |= AV_CODEC_FLAG_BITEXACT;
  if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int opened = avcodec_open2(audio, codec, nullptr);
  if (opened < 0) return Fail("cannot start the sound encoder " + audio_label + ": " + AvError(opened));
  audio_stream = avformat_new_stream(format, nullptr);
  if (audio_stream == nullptr) return Fail("out of memory");
  avcodec_parameters_from_context(audio_stream->codecpar, audio);
  audio_stream->time_base = audio->time_base;

  audio_frame_size = audio->frame_size > 0 ? audio->frame_size : 1024;
  sound = av_frame_alloc();
  sound->format = chosen;
  sound->nb_samples = audio_frame_size;
  sound->sample_rate = audio->sample_rate;
  av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
  if (av_frame_get_buffer(sound, 0) < 0) return Fail("out of memory");
  pending.reserve(static_cast<size_t>(audio_frame_size) * 2 * 4);
  return true;
}

bool VideoRecorder::State::OpenFile() {
  std::string why;
  if (!temp.MakeBeside(settings.path, why)) return Fail(why);
  // The muxer opens the file again by name to move the index to the front.
  format->url = av_strdup(temp.Path().c_str());
  const int opened = avio_open(&format->pb, temp.Path().c_str(), AVIO_FLAG_WRITE);
  if (opened < 0) return Fail("cannot write '" + settings.path + "': " + AvError(opened));
  AVDictionary* options = nullptr;
  // The index up front, so the file plays while it downloads.
  if (container == Container::Mp4) av_dict_set(&options, "movflags", "+faststart", 0);
  const int header = avformat_write_header(format, &options);
  av_dict_free(&options);
  if (header < 0) return Fail("cannot write '" + settings.path + "': " + AvError(header));
  return true;
}

std::unique_ptr<VideoRecorder> VideoRecorder::Open(const RecorderSettings& settings, std::string& error) {
  error = CheckRecorderSettings(settings);
  if (!error.empty()) return nullptr;
  auto state = std::make_unique<State>();
  state->settings = settings;
  ContainerOf(settings.path, state->container);
  error = CheckTarget(settings.path, settings.overwrite);
  if (!error.empty()) return nullptr;
  // Failures come back as our own one-line reasons; FFmpeg's log would repeat them.
  av_log_set_level(AV_LOG_QUIET);
  const char* muxer = state->container == Container::Mp4    ? "mp4"
                      : state->container == Container::WebM ? "webm"
                                                            : "matroska";
  if (avformat_alloc_output_context2(&state->format, nullptr, muxer, nullptr) < 0 || state->format == nullptr) {
    error = "FFmpeg here cannot write " + std::string(muxer) + " files";
    return nullptr;
  }
  // No version strings or random ids: the same recording gives the same bytes.
  state->format->flags |= AVFMT_FLAG_BITEXACT;
  state->packet = av_packet_alloc();
  if (!state->OpenVideo() || !state->OpenAudio() || !state->OpenFile() || !state->StartWorker()) {
    error = state->error;
    return nullptr;
  }
  return std::unique_ptr<VideoRecorder>(new VideoRecorder(std::move(state)));
}

VideoRecorder::VideoRecorder(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoRecorder::~VideoRecorder() = default;

// A frame buffer that no picture in use holds.
AVFrame* VideoRecorder::State::FreeBuffer() {
  for (AVFrame* f : drawn) {
    if (av_frame_is_writable(f) != 0) return f;
  }
  AVFrame* f = av_frame_alloc();
  if (f == nullptr) return nullptr;
  drawn.push_back(f);
  f->format = pixel_format;
  f->width = settings.width;
  f->height = settings.height;
  return av_frame_get_buffer(f, 0) < 0 ? nullptr : f;
}

void VideoRecorder::State::DrawPicture(AVFrame* picture) {
  if (picture->format == AV_PIX_FMT_BGR0) {
    // 0xAARRGGBB in memory is B, G, R, A: the encoder's BGR0.
    uint32_t* base = reinterpret_cast<uint32_t*>(picture->data[0]);
    const size_t stride = static_cast<size_t>(picture->linesize[0]) / 4;
    if (rect.width != settings.width || rect.height != settings.height) {
      for (int y = 0; y < settings.height; ++y) {
        std::fill_n(base + static_cast<size_t>(y) * stride, settings.width, 0xFF000000u);
      }
    }
    rgb_scaler.Plan(native.width, native.height, rect.width, rect.height);
    rgb_scaler.Scale(native.pixels.data(), static_cast<size_t>(native.width),
                     base + static_cast<size_t>(rect.y) * stride + static_cast<size_t>(rect.x), stride);
    return;
  }
  YuvPlanes planes;
  for (int p = 0; p < 3; ++p) {
    planes.data[p] = picture->data[p];
    planes.stride[p] = static_cast<size_t>(picture->linesize[p]);
  }
  planes.width = settings.width;
  planes.height = settings.height;
  composer.Compose(native, planes);
}

// `picture` is to be the frame of `retrace`.
bool VideoRecorder::State::Wait(int64_t retrace, AVFrame* picture) {
  AVFrame* shared = av_frame_clone(picture);
  if (shared == nullptr) return Fail("out of memory");
  waiting.push_back({retrace, shared});
  return true;
}

// The frames waiting from before retrace `before` go to the encoder.
bool VideoRecorder::State::SendDecided(int64_t before) {
  while (!waiting.empty() && waiting.front().retrace < before) {
    Waiting next = waiting.front();
    waiting.pop_front();
    av_frame_free(&last_sent);
    last_sent = next.picture;
    last_sent->pts = next.retrace;
    ++pictures;
    Job job;
    job.picture = av_frame_clone(last_sent);
    if (job.picture == nullptr) return Fail("out of memory");
    if (!Submit(job)) return false;
  }
  return true;
}

bool VideoRecorder::State::StartWorker() {
  video_packet = av_packet_alloc();
  if (video_packet == nullptr) return Fail("out of memory");
  if (!settings.encoder_thread) return true;
  try {
    worker = std::thread([this] { WorkerLoop(); });
  } catch (const std::system_error& e) {
    return Fail("the encoder's thread cannot be started (" + e.code().message() + ")");
  }
  return true;
}

void VideoRecorder::State::WorkerLoop() {
  // Named, so that profiles and debuggers tell it from the show's thread and x264's.
  ::pthread_setname_np(::pthread_self(), "tusk-encoder");
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [this] { return stopping || !jobs.empty(); });
      if (stopping) return;
      job = jobs.front();
      jobs.pop_front();
      if (job.picture != nullptr) --queued_pictures;
      busy = true;
    }
    std::string why;
    const bool done = RunJob(job, why);
    FreeJob(job);
    const std::lock_guard lock(mutex);
    busy = false;
    if (!done) {
      worker_failed = true;
      worker_error = why;
      stopping = true;
    }
    changed.notify_all();
  }
}

// Waits until the encoder's thread has done every job handed to it, and ends it.
bool VideoRecorder::State::AwaitWorker() {
  if (!worker.joinable()) return !failed;
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return worker_failed || (jobs.empty() && !busy); });
  }
  StopWorker();
  return !worker_failed || Fail(worker_error);
}

void VideoRecorder::State::StopWorker() {
  if (!worker.joinable()) return;
  {
    const std::lock_guard lock(mutex);
    stopping = true;
  }
  changed.notify_all();
  worker.join();
}

// Hands a job to the encoder's thread, waiting while the queue is full; without that
// thread, does it at once.
bool VideoRecorder::State::Submit(Job job) {
  if (!worker.joinable()) {
    std::string why;
    const bool done = RunJob(job, why);
    FreeJob(job);
    return done || Fail(why);
  }
  const bool is_picture = job.picture != nullptr;
  std::unique_lock lock(mutex);
  changed.wait(lock, [&] {
    return worker_failed || (jobs.size() < kQueuedJobs && (!is_picture || queued_pictures < kQueuedPictures));
  });
  if (worker_failed) {
    const std::string why = worker_error;
    lock.unlock();
    FreeJob(job);
    return Fail(why);
  }
  jobs.push_back(job);
  if (is_picture) ++queued_pictures;
  changed.notify_all();
  return true;
}

// The next retrace shows the picture of the one before: the frame before simply lasts
// a retrace longer. With every_retrace, and among the first retraces, the picture is
// a frame of its own again.
bool VideoRecorder::State::Hold() {
  const auto retrace = static_cast<int64_t>(retraces);
  if ((settings.every_retrace || retrace < kFirstFrames) && !Wait(retrace, current)) return false;
  ++retraces;
  // A frame is sent once it cannot be among the last retraces.
  return SendDecided(retrace + 1 - kEndFrames);
}

bool VideoRecorder::AddFrame(const machine::DisplayFrame& frame) {
  State& s = *state_;
  if (s.failed || s.finished) return false;
  // Most retraces show what the one before showed: the same frame, or one that only
  // differs where nothing shows (an unused palette entry).
  if (s.have_shown && SamePicture(frame, s.shown)) return s.Hold();
  s.shown = frame;
  s.have_shown = true;
  RenderScreenImage(frame, s.native);
  if (s.current != nullptr && s.native.width == s.previous.width && s.native.height == s.previous.height &&
      s.native.pixels == s.previous.pixels) {
    return s.Hold();
  }
  av_frame_free(&s.current);
  AVFrame* buffer = s.FreeBuffer();
  if (buffer == nullptr) return s.Fail("out of memory");
  s.DrawPicture(buffer);
  std::swap(s.native, s.previous);
  s.current = av_frame_clone(buffer);
  if (s.current == nullptr) return s.Fail("out of memory");
  const auto retrace = static_cast<int64_t>(s.retraces);
  if (!s.Wait(retrace, s.current)) return false;
  ++s.retraces;
  return s.SendDecided(retrace + 1 - kEndFrames);
}

bool VideoRecorder::RepeatFrame() {
  State& s = *state_;
  if (s.failed || s.finished) return false;
  if (s.current == nullptr) return s.Fail("no picture to repeat");
  return s.Hold();
}

bool VideoRecorder::State::EncodeAudio(int count) {
  const int writable = av_frame_make_writable(sound);
  if (writable < 0) return Fail("out of memory");
  sound->nb_samples = count;
  const int16_t* in = pending.data();
  const auto n = static_cast<size_t>(count);
  switch (static_cast<AVSampleFormat>(sound->format)) {
    case AV_SAMPLE_FMT_S16: std::memcpy(sound->data[0], in, n * 2 * sizeof(int16_t)); break;
    case AV_SAMPLE_FMT_S16P:
      for (size_t i = 0; i < n; ++i) {
        reinterpret_cast<int16_t*>(sound->data[0])[i] = in[2 * i];
        reinterpret_cast<int16_t*>(sound->data[1])[i] = in[2 * i + 1];
      }
      break;
    case AV_SAMPLE_FMT_FLT:
      for (size_t i = 0; i < 2 * n; ++i)
        reinterpret_cast<float*>(sound->data[0])[i] = static_cast<float>(in[i]) / 32768.0f;
      break;
    default:  // AV_SAMPLE_FMT_FLTP
      for (size_t i = 0; i < n; ++i) {
        reinterpret_cast<float*>(sound->data[0])[i] = static_cast<float>(in[2 * i]) / 32768.0f;
        reinterpret_cast<float*>(sound->data[1])[i] = static_cast<float>(in[2 * i + 1]) / 32768.0f;
      }
      break;
  }
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(2 * n));
  sound->pts = static_cast<int64_t>(audio_pts);
  audio_pts += n;
  // The packets join the pictures' queue, so the file gets them in the same order.
  std::string why;
  const bool done = Encode(audio, audio_stream, sound, packet, why, [this](AVPacket* p, std::string& w) {
    Job job;
    job.packet = av_packet_alloc();
    if (job.packet == nullptr) {
      w = "out of memory";
      return false;
    }
    av_packet_move_ref(job.packet, p);
    if (Submit(job)) return true;
    w = error;
    return false;
  });
  return done || Fail(why);
}

bool VideoRecorder::AddAudio(const int16_t* interleaved, size_t frames) {
  State& s = *state_;
  if (s.failed || s.finished) return false;
  s.pending.insert(s.pending.end(), interleaved, interleaved + 2 * frames);
  s.audio_frames_in += frames;
  while (s.pending.size() >= static_cast<size_t>(s.audio_frame_size) * 2) {
    if (!s.EncodeAudio(s.audio_frame_size)) return false;
  }
  return true;
}

bool VideoRecorder::Finish() {
  State& s = *state_;
  if (s.failed) return false;
  if (s.finished) return true;
  if (s.retraces == 0) return s.Fail("nothing to record");
  if (!s.pending.empty()) {
    const int left = static_cast<int>(s.pending.size() / 2);
    // An encoder that takes only whole frames gets the last one filled with silence.
    const bool small_ok =
        (s.audio->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
    if (!small_ok) s.pending.resize(static_cast<size_t>(s.audio_frame_size) * 2, 0);
    if (!s.EncodeAudio(small_ok ? left : s.audio_frame_size)) return false;
  }
  // The last retraces are frames of their own too: where the picture held, the one
  // shown at that retrace again.
  const auto end = static_cast<int64_t>(s.retraces);
  AVFrame* shown = s.last_sent;
  size_t at = 0;  // s.waiting[at] is the first frame from retrace r on
  for (int64_t r = std::max<int64_t>(0, end - kEndFrames); r < end; ++r, ++at) {
    if (at < s.waiting.size() && s.waiting[at].retrace == r) {
      shown = s.waiting[at].picture;
      continue;
    }
    AVFrame* again = av_frame_clone(shown);
    if (again == nullptr) return s.Fail("out of memory");
    s.waiting.insert(s.waiting.begin() + static_cast<std::ptrdiff_t>(at), State::Waiting{r, again});
  }
  if (!s.SendDecided(end)) return false;
  // The video encoder's last packets, then the sound encoder's.
  if (!s.Submit(State::Job{}) || !s.AwaitWorker()) return false;
  std::string why;
  if (!s.Encode(s.audio, s.audio_stream, nullptr, s.packet, why,
                [&s](AVPacket* p, std::string& w) { return s.Write(p, w); })) {
    return s.Fail(why);
  }
  const int trailer = av_write_trailer(s.format);
  if (trailer < 0) return s.Fail("cannot complete '" + s.settings.path + "': " + AvError(trailer));
  const int closed = avio_closep(&s.format->pb);
  if (closed < 0) return s.Fail("cannot write '" + s.settings.path + "': " + AvError(closed));
  if (!s.temp.MoveIntoPlace(s.settings.path, s.settings.overwrite, why)) return s.Fail(why);
  s.finished = true;
  return true;
}

void VideoRecorder::Abort() {
  State& s = *state_;
  if (s.finished) return;
  s.failed = true;
  s.StopWorker();
  if (s.format != nullptr && s.format->pb != nullptr) avio_closep(&s.format->pb);
  s.RemoveTemp();
}

const std::string& VideoRecorder::Error() const { return state_->error; }
uint64_t VideoRecorder::RetracesAdded() const { return state_->retraces; }
uint64_t VideoRecorder::PicturesEncoded() const { return state_->pictures; }
uint64_t VideoRecorder::AudioFramesAdded() const { return state_->audio_frames_in; }

std::string VideoRecorder::Describe() const {
  return std::to_string(state_->settings.width) + "x" + std::to_string(state_->settings.height) + " " +
         state_->video_label + " + " + state_->audio_label;
}

}  // namespace tusk::platform
