#include "image_source.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "volume_files.h"

namespace tusk::tools {

namespace fs = std::filesystem;

namespace {

// The image demuxers of the kinds tusk-vol reads, and their decoders.
struct Kind {
  const char* demuxer;
  AVCodecID codec;
};
constexpr Kind kKinds[] = {{"png_pipe", AV_CODEC_ID_PNG},
                           {"jpeg_pipe", AV_CODEC_ID_MJPEG},
                           {"bmp_pipe", AV_CODEC_ID_BMP},
                           {"pcx_pipe", AV_CODEC_ID_PCX}};

constexpr char kKindsText[] = "a PNG, JPEG, BMP or PCX image";

// FFmpeg's allocation failures are said as running out of memory, as everywhere else.
void ThrowIfOutOfMemory(int status) {
  if (status == AVERROR(ENOMEM)) throw std::bad_alloc();
}

std::string AvText(int status) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(status, text, sizeof text);
  return text;
}

// The file's bytes, read by FFmpeg from memory: no name ever reaches it, so nothing in
// the name (a protocol, a pattern of numbered files) changes what is opened.
struct MemoryInput {
  const std::vector<uint8_t>* bytes = nullptr;
  size_t at = 0;

  static int Read(void* opaque, uint8_t* buffer, int size) {
    auto* in = static_cast<MemoryInput*>(opaque);
    const size_t left = in->bytes->size() - in->at;
    if (left == 0) return AVERROR_EOF;
    const size_t n = std::min(left, static_cast<size_t>(size));
    std::memcpy(buffer, in->bytes->data() + in->at, n);
    in->at += n;
    return static_cast<int>(n);
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* in = static_cast<MemoryInput*>(opaque);
    const auto size = static_cast<int64_t>(in->bytes->size());
    if ((whence & AVSEEK_SIZE) != 0) return size;
    int64_t to = offset;
    if ((whence & 3) == SEEK_CUR) to += static_cast<int64_t>(in->at);
    if ((whence & 3) == SEEK_END) to += size;
    if (to < 0 || to > size) return AVERROR(EINVAL);
    in->at = static_cast<size_t>(to);
    return to;
  }
};

struct FormatClose {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct IoFree {
  void operator()(AVIOContext* c) const {
    if (c != nullptr) av_freep(&c->buffer);
    avio_context_free(&c);
  }
};
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// Which of the kinds the bytes are, by FFmpeg's own probes; null for any other.
const AVInputFormat* ProbeKind(const std::vector<uint8_t>& bytes, AVCodecID& codec) {
  const size_t probed = std::min<size_t>(bytes.size(), 1 << 20);
  std::vector<uint8_t> padded(probed + AVPROBE_PADDING_SIZE, 0);
  std::memcpy(padded.data(), bytes.data(), probed);
  AVProbeData probe{};
  probe.filename = "";
  probe.buf = padded.data();
  probe.buf_size = static_cast<int>(probed);
  int score = 0;
  const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
  if (format == nullptr) return nullptr;
  for (const Kind& kind : kKinds) {
    if (std::strcmp(format->name, kind.demuxer) == 0) {
      codec = kind.codec;
      return format;
    }
  }
  return nullptr;
}

// A decoded frame of any pixel format as RGBA of its own size, transparency over black.
bool FrameToRgba(const AVFrame& frame, RgbaImage& image, std::string& error) {
  std::unique_ptr<SwsContext, ScaleFree> scale(
      sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width, frame.height,
                     AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr));
  if (!scale) {
    error = "its pixel format cannot be converted";
    return false;
  }
  image.width = frame.width;
  image.height = frame.height;
  image.rgba.assign(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4, 0);
  uint8_t* planes[4] = {image.rgba.data(), nullptr, nullptr, nullptr};
  int strides[4] = {frame.width * 4, 0, 0, 0};
  sws_scale(scale.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    const unsigned alpha = image.rgba[i + 3];
    for (size_t c = 0; c < 3; ++c) image.rgba[i + c] = static_cast<uint8_t>((image.rgba[i + c] * alpha + 127) / 255);
    image.rgba[i + 3] = 255;
  }
  return true;
}

}  // namespace

bool DecodeImage(const fs::path& path, RgbaImage& image, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadSmallFile(path, kLargestImageFile, bytes, error)) return false;
  av_log_set_level(AV_LOG_QUIET);
  const std::string name = path.string();
  auto refuse = [&](const std::string& why) {
    error = name + " " + why;
    return false;
  };
  AVCodecID codec_id = AV_CODEC_ID_NONE;
  const AVInputFormat* format = ProbeKind(bytes, codec_id);
  if (format == nullptr) return refuse(std::string("is not ") + kKindsText);

  MemoryInput input{&bytes, 0};
  constexpr int kIoBufferBytes = 1 << 16;
  auto* io_buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  if (io_buffer == nullptr) throw std::bad_alloc();
  std::unique_ptr<AVIOContext, IoFree> io(
      avio_alloc_context(io_buffer, kIoBufferBytes, 0, &input, MemoryInput::Read, nullptr, MemoryInput::Seek));
  if (!io) {
    av_free(io_buffer);
    throw std::bad_alloc();
  }
  AVFormatContext* raw_format = avformat_alloc_context();
  if (raw_format == nullptr) throw std::bad_alloc();
  raw_format->pb = io.get();
  raw_format->flags |= AVFMT_FLAG_CUSTOM_IO;
  int status = avformat_open_input(&raw_format, nullptr, format, nullptr);  // frees the context on failure
  ThrowIfOutOfMemory(status);
  if (status < 0) return refuse("cannot be read as " + std::string(kKindsText) + " (" + AvText(status) + ")");
  const std::unique_ptr<AVFormatContext, FormatClose> demuxer(raw_format);
  if (demuxer->nb_streams < 1) return refuse("holds no image");
  const AVCodecParameters& parameters = *demuxer->streams[0]->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(codec_id);
  if (decoder == nullptr) return refuse("needs a decoder this FFmpeg does not have");
  std::unique_ptr<AVCodecContext, CodecFree> codec(avcodec_alloc_context3(decoder));
  if (!codec) throw std::bad_alloc();
  status = avcodec_parameters_to_context(codec.get(), &parameters);
  ThrowIfOutOfMemory(status);
  codec->max_pixels = kLargestImagePixels;
  status = status < 0 ? status : avcodec_open2(codec.get(), decoder, nullptr);
  ThrowIfOutOfMemory(status);
  if (status < 0) return refuse("cannot be decoded (" + AvText(status) + ")");

  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  if (!packet || !frame) throw std::bad_alloc();
  status = av_read_frame(demuxer.get(), packet.get());
  ThrowIfOutOfMemory(status);
  if (status < 0) return refuse("holds no image that can be read (" + AvText(status) + ")");
  status = avcodec_send_packet(codec.get(), packet.get());
  ThrowIfOutOfMemory(status);
  if (status >= 0) {
    status = avcodec_receive_frame(codec.get(), frame.get());
    if (status == AVERROR(EAGAIN)) {
      avcodec_send_packet(codec.get(), nullptr);
      status = avcodec_receive_frame(codec.get(), frame.get());
    }
  }
  ThrowIfOutOfMemory(status);
  if (status < 0) return refuse("is damaged: " + AvText(status));
  if (frame->width < 1 || frame->height < 1 ||
      static_cast<int64_t>(frame->width) * frame->height > kLargestImagePixels) {
    return refuse("is " + std::to_string(frame->width) + " x " + std::to_string(frame->height) +
                  " pixels, more than can be taken");
  }
  if ((frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0) return refuse("is damaged");
  if (!FrameToRgba(*frame, image, error)) return refuse(error);
  const AVRational aspect = frame->sample_aspect_ratio;
  image.pixel_aspect = aspect.num > 0 && aspect.den > 0 ? av_q2d(aspect) : 1.0;
  return true;
}

RgbaImage FitImage(const RgbaImage& source, int width, int height, double pixel_aspect, Fit fit,
                   FitPlacement& placement) {
  // Both shapes as seen: width over height of what is shown.
  const double source_shape = source.width * source.pixel_aspect / source.height;
  const double target_shape = width * pixel_aspect / height;
  int crop_x = 0;
  int crop_y = 0;
  int crop_w = source.width;
  int crop_h = source.height;
  int out_w = width;
  int out_h = height;
  const bool wider = source_shape > target_shape;
  if (fit == Fit::Fill) {
    if (wider) {
      crop_w = std::clamp(static_cast<int>(std::lround(source.width * target_shape / source_shape)), 1, source.width);
      crop_x = (source.width - crop_w) / 2;
    } else {
      crop_h = std::clamp(static_cast<int>(std::lround(source.height * source_shape / target_shape)), 1, source.height);
      crop_y = (source.height - crop_h) / 2;
    }
  } else if (wider) {
    out_h = std::clamp(static_cast<int>(std::lround(height * target_shape / source_shape)), 1, height);
  } else {
    out_w = std::clamp(static_cast<int>(std::lround(width * source_shape / target_shape)), 1, width);
  }
  placement = {out_w, out_h, crop_w, crop_h};
  RgbaImage fitted;
  fitted.width = width;
  fitted.height = height;
  fitted.pixel_aspect = pixel_aspect;
  fitted.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  for (size_t i = 3; i < fitted.rgba.size(); i += 4) fitted.rgba[i] = 255;
  std::unique_ptr<SwsContext, ScaleFree> scale(sws_getContext(crop_w, crop_h, AV_PIX_FMT_RGBA, out_w, out_h,
                                                              AV_PIX_FMT_RGBA, SWS_LANCZOS | SWS_ACCURATE_RND,
                                                              nullptr, nullptr, nullptr));
  if (!scale) throw std::bad_alloc();
  const uint8_t* from[4] = {source.rgba.data() + (static_cast<size_t>(crop_y) * source.width + crop_x) * 4, nullptr,
                            nullptr, nullptr};
  const int from_strides[4] = {source.width * 4, 0, 0, 0};
  const int at_x = (width - out_w) / 2;
  const int at_y = (height - out_h) / 2;
  uint8_t* to[4] = {fitted.rgba.data() + (static_cast<size_t>(at_y) * width + at_x) * 4, nullptr, nullptr, nullptr};
  const int to_strides[4] = {width * 4, 0, 0, 0};
  sws_scale(scale.get(), from, from_strides, 0, crop_h, to, to_strides);
  return fitted;
}

}  // namespace tusk::tools
