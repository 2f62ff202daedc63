/*
 * Decodes one image file into opaque RGBA and rescales it to an entry's pixel grid. DecodeImage
 * reads the bytes once, names their kind, and runs ReadImageHead, the MostImagePixels limit and
 * CheckImageBody before any decoder is opened. Only then does FFmpeg demux from memory through
 * MemoryInput and decode one packet, while MemoryWatch watches the frame-buffer callback so that a
 * failed allocation throws std::bad_alloc rather than reading as damage. FrameToRgba converts the
 * frame and lays its alpha over black. FitImage then crops or letterboxes by shape as seen and
 * scales with swscale into an opaque black canvas.
 */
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

#include "image_check.h"
#include "platform/os/file_bytes.h"

namespace tusk::tools {

namespace fs = std::filesystem;

namespace {

// The image demuxer and decoder of each kind tusk-vol reads.
struct Kind {
  ImageKind kind;
  const char* demuxer;
  AVCodecID codec;
};
// DecodeImage finds the row for the kind ImageKindOf reported by a linear scan and dereferences it
// unchecked, so each kind that function can report needs a row here.
constexpr Kind kKinds[] = {{ImageKind::Png, "png_pipe", AV_CODEC_ID_PNG},
                           {ImageKind::Jpeg, "jpeg_pipe", AV_CODEC_ID_MJPEG},
                           {ImageKind::Bmp, "bmp_pipe", AV_CODEC_ID_BMP},
                           {ImageKind::Pcx, "pcx_pipe", AV_CODEC_ID_PCX}};

// Completes refusals such as "is not " and "is empty, not ".
constexpr char kKindsText[] = "a PNG, JPEG, BMP or PCX image";

// What a decode in progress learnt of memory: FFmpeg's decoders do not all say so
// when an allocation fails (some give -1, "Operation not permitted", or an error of
// the library inside them), so a failure is taken for running out of memory whenever
// any sign of it was seen: the status, the system's errno, or the frame's buffer
// refused. Out of memory is never taken for a bad file.
struct MemoryWatch {
  // Set only by GetBuffer and never cleared, so once a buffer was refused, every later failing
  // status of this decode is taken for running out of memory.
  bool refused = false;

  // Installed as get_buffer2, with codec->opaque pointing at the MemoryWatch. errno is cleared
  // first so that an ENOMEM left by earlier code is not read as this call's; the status goes back
  // to the decoder unchanged.
  static int GetBuffer(AVCodecContext* codec, AVFrame* frame, int flags) {
    errno = 0;
    const int status = avcodec_default_get_buffer2(codec, frame, flags);
    if (status == AVERROR(ENOMEM) || (status < 0 && errno == ENOMEM))
      static_cast<MemoryWatch*>(codec->opaque)->refused = true;
    return status;
  }

  // Throws std::bad_alloc when the failure `status` (or errno after it) is memory.
  void Check(int status) const {
    if (status >= 0) return;
    // errno is read for any negative status, so each caller zeroes errno just before the library
    // call it checks. For example, AVERROR_INVALIDDATA with errno 0 and nothing refused returns
    // normally, and the caller then reports the file as damaged.
    if (status == AVERROR(ENOMEM) || errno == ENOMEM || refused) throw std::bad_alloc();
  }
};

// The library's wording of a failure status, put in parentheses in refusals.
std::string AvText(int status) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(status, text, sizeof text);
  return text;
}

// The file's bytes, read by FFmpeg from memory: no name ever reaches it, so nothing in
// the name (a protocol, a pattern of numbered files) changes what is opened.
struct MemoryInput {
  // Not owned: the vector must outlive the AVIOContext that reads through this.
  const std::vector<uint8_t>* bytes = nullptr;
  // Read position, kept within 0..size by Read and Seek.
  size_t at = 0;

  // Copies up to `size` bytes from `at`. For 100 bytes with `at` at 96 and size 64, it copies 4
  // and leaves `at` at 100; the next call gives AVERROR_EOF, since avio expects that code rather
  // than 0 at the end.
  static int Read(void* opaque, uint8_t* buffer, int size) {
    auto* in = static_cast<MemoryInput*>(opaque);
    const size_t left = in->bytes->size() - in->at;
    if (left == 0) return AVERROR_EOF;
    const size_t n = std::min(left, static_cast<size_t>(size));
    std::memcpy(buffer, in->bytes->data() + in->at, n);
    in->at += n;
    return static_cast<int>(n);
  }

  // AVSEEK_SIZE asks only for the length. Masking with 3 drops flags such as AVSEEK_FORCE and
  // leaves SEEK_SET, SEEK_CUR or SEEK_END; SEEK_SET adds nothing. On 100 bytes, SEEK_END with
  // offset -8 gives 92. A target outside 0..size is refused, so `left` in Read cannot wrap.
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
// avio_context_free does not free the buffer, and avio may have swapped it for another while
// reading, so it is freed through c->buffer and not through the pointer first handed in.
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

// A decoded frame of any pixel format as RGBA of its own size, transparency over black.
bool FrameToRgba(const AVFrame& frame, RgbaImage& image, std::string& error) {
  // Same size in and out: the context only converts the pixel format, and point sampling does no
  // filtering.
  std::unique_ptr<SwsContext, ScaleFree> scale(
      sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width, frame.height,
                     AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr));
  if (!scale) {
    error = "its pixel format cannot be converted";
    return false;
  }
  image.width = frame.width;
  image.height = frame.height;
  image.transparent_pixels = 0;
  // Zero-filled first, so what the conversion leaves untouched is black and transparent.
  image.rgba.assign(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4, 0);
  uint8_t* planes[4] = {image.rgba.data(), nullptr, nullptr, nullptr};
  int strides[4] = {frame.width * 4, 0, 0, 0};
  sws_scale(scale.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
  // Multiplies each colour by its alpha, rounded, then makes the pixel opaque. Red 200 at alpha
  // 128 gives (200 × 128 + 127) / 255 = 100. Every alpha below 255 counts as transparent, partly
  // transparent ones included.
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    const unsigned alpha = image.rgba[i + 3];
    image.transparent_pixels += alpha < 255 ? 1 : 0;
    for (size_t c = 0; c < 3; ++c) image.rgba[i + c] = static_cast<uint8_t>((image.rgba[i + c] * alpha + 127) / 255);
    image.rgba[i + 3] = 255;
  }
  return true;
}

}  // namespace

// Computed in 64 bits, then capped. 320 x 200 gives 64,000 × 4,096 = 262,144,000, capped at
// 67,108,864; a 32 x 32 sprite gives 4,194,304, under the cap.
int64_t MostImagePixels(int width, int height) {
  const int64_t entry = int64_t{width} * height * kMostImageScale * kMostImageScale;
  return std::min(entry, kLargestImagePixels);
}

bool DecodeImage(const fs::path& path, int width, int height, RgbaImage& image, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!platform::ReadSmallFile(path.string(), kLargestImageFile, bytes, error)) return false;
  // Sets FFmpeg's log level for the whole process, so that failures reach the user only through
  // the refusal in `error`.
  av_log_set_level(AV_LOG_QUIET);
  const std::string name = path.string();
  auto refuse = [&](const std::string& why) {
    error = name + " " + why;
    return false;
  };
  // Refused before ImageKindOf so that an empty file gets its own reason.
  if (bytes.empty()) return refuse("is empty, not " + std::string(kKindsText));
  ImageKind kind = ImageKind::Png;
  if (!ImageKindOf(bytes, kind)) return refuse(std::string("is not ") + kKindsText);
  const Kind* chosen = nullptr;
  for (const Kind& k : kKinds) {
    if (k.kind == kind) chosen = &k;
  }
  // The size it declares, from its head: against what the entry can ever use, and
  // then against what its bytes can hold, before any decoder makes room for it.
  ImageHead head;
  if (std::string why = ReadImageHead(bytes, kind, head); !why.empty()) return refuse(why);
  const int64_t most = MostImagePixels(width, height);
  // Compared before CheckImageBody, so a file that declares an oversized picture is refused before
  // its whole body is walked.
  if (head.width * head.height > most) {
    return refuse("is " + std::to_string(head.width) + " x " + std::to_string(head.height) + " pixels, more than an " +
                  "entry of " + std::to_string(width) + " x " + std::to_string(height) + " can use (at most " +
                  std::to_string(most) + " pixels); scale it down first");
  }
  if (std::string why = CheckImageBody(bytes, kind); !why.empty()) return refuse(why);

  const AVInputFormat* format = av_find_input_format(chosen->demuxer);
  const AVCodec* decoder = avcodec_find_decoder(chosen->codec);
  // The demuxer and decoder are looked up by name and id at run time, since the FFmpeg in use may
  // lack either.
  if (format == nullptr || decoder == nullptr) return refuse("needs a decoder this FFmpeg does not have");
  // Lives until the decode ends: its address becomes codec->opaque below.
  MemoryWatch memory;
  MemoryInput input{&bytes, 0};
  constexpr int kIoBufferBytes = 1 << 16;
  // Taken from av_malloc because the AVIOContext takes the buffer over and may free or replace it.
  auto* io_buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  if (io_buffer == nullptr) throw std::bad_alloc();
  std::unique_ptr<AVIOContext, IoFree> io(
      avio_alloc_context(io_buffer, kIoBufferBytes, 0, &input, MemoryInput::Read, nullptr, MemoryInput::Seek));
  if (!io) {
    // The context was not made, so the buffer is still owned here and must be freed by hand.
    av_free(io_buffer);
    throw std::bad_alloc();
  }
  AVFormatContext* raw_format = avformat_alloc_context();
  if (raw_format == nullptr) throw std::bad_alloc();
  raw_format->pb = io.get();
  // With custom I/O, avformat_close_input leaves pb alone. `io` is declared before `demuxer`, so
  // the demuxer is destroyed first and never outlives the context it reads through.
  raw_format->flags |= AVFMT_FLAG_CUSTOM_IO;
  errno = 0;
  // No URL: the input comes only from pb, the bytes already checked.
  int status = avformat_open_input(&raw_format, nullptr, format, nullptr);  // frees the context on failure
  memory.Check(status);
  if (status < 0) return refuse("cannot be read as " + std::string(kKindsText) + " (" + AvText(status) + ")");
  // Taken into ownership only after success, since a failed open has already freed it.
  const std::unique_ptr<AVFormatContext, FormatClose> demuxer(raw_format);
  if (demuxer->nb_streams < 1) return refuse("holds no image");
  // Only the first stream is used, as the picture.
  const AVCodecParameters& parameters = *demuxer->streams[0]->codecpar;
  std::unique_ptr<AVCodecContext, CodecFree> codec(avcodec_alloc_context3(decoder));
  if (!codec) throw std::bad_alloc();
  errno = 0;
  // A failure here is kept in `status`; the call to avcodec_open2 below is then skipped, and this
  // status is reported instead.
  status = avcodec_parameters_to_context(codec.get(), &parameters);
  memory.Check(status);
  // A second limit on size, enforced inside the decoder itself.
  codec->max_pixels = most;
  codec->thread_count = 1;  // errno is then this thread's, and the frame's buffer is watched here
  codec->opaque = &memory;
  codec->get_buffer2 = MemoryWatch::GetBuffer;
  // Every check a decoder has, and any error it finds ends the decoding: nothing is
  // concealed or guessed.
  codec->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE;
  errno = 0;
  status = status < 0 ? status : avcodec_open2(codec.get(), decoder, nullptr);
  memory.Check(status);
  if (status < 0) return refuse("cannot be decoded (" + AvText(status) + ")");

  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  if (!packet || !frame) throw std::bad_alloc();
  errno = 0;
  // Only the first packet is read and sent: the first frame it yields is taken as the picture.
  status = av_read_frame(demuxer.get(), packet.get());
  memory.Check(status);
  if (status < 0) return refuse("holds no image that can be read (" + AvText(status) + ")");
  errno = 0;
  status = avcodec_send_packet(codec.get(), packet.get());
  memory.Check(status);
  if (status >= 0) {
    status = avcodec_receive_frame(codec.get(), frame.get());
    // EAGAIN means the decoder wants more input. Sending a null packet starts draining, which
    // hands over any frame it is holding back.
    if (status == AVERROR(EAGAIN)) {
      avcodec_send_packet(codec.get(), nullptr);
      status = avcodec_receive_frame(codec.get(), frame.get());
    }
  }
  memory.Check(status);
  if (status < 0) return refuse("is damaged: " + AvText(status));
  // A decoder that sizes its frame differently from the head walked above would be decoding
  // something other than what was checked.
  if (frame->width != head.width || frame->height != head.height) {
    return refuse("is damaged: it decodes to " + std::to_string(frame->width) + " x " + std::to_string(frame->height) +
                  " pixels, not the " + std::to_string(head.width) + " x " + std::to_string(head.height) +
                  " its head declares");
  }
  if ((frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0) {
    return refuse("is damaged: its decoder had to make up for missing or broken picture data");
  }
  if (!FrameToRgba(*frame, image, error)) return refuse(error);
  const AVRational aspect = frame->sample_aspect_ratio;
  // An unknown aspect (0/1) or a nonsensical one means square pixels.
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
      // 1920 x 1080 (1.778) filling 1.333 keeps 1920 × 1.333 / 1.778 = 1440 columns, starting at
      // column 240. The clamps keep the window between 1 pixel and the whole source.
      crop_w = std::clamp(static_cast<int>(std::lround(source.width * target_shape / source_shape)), 1, source.width);
      crop_x = (source.width - crop_w) / 2;
    } else {
      crop_h = std::clamp(static_cast<int>(std::lround(source.height * source_shape / target_shape)), 1, source.height);
      crop_y = (source.height - crop_h) / 2;
    }
  } else if (wider) {
    // The same 1920 x 1080 shown whole in 320 x 200 is 200 × 1.333 / 1.778 = 150 rows tall,
    // leaving 50 rows of bars.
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
  // Alpha is opaque everywhere, the bars included; only the shown rectangle is overwritten by the
  // scaling.
  for (size_t i = 3; i < fitted.rgba.size(); i += 4) fitted.rgba[i] = 255;
  std::unique_ptr<SwsContext, ScaleFree> scale(sws_getContext(crop_w, crop_h, AV_PIX_FMT_RGBA, out_w, out_h,
                                                              AV_PIX_FMT_RGBA, SWS_LANCZOS | SWS_ACCURATE_RND, nullptr,
                                                              nullptr, nullptr));
  if (!scale) throw std::bad_alloc();
  // Points at the crop window's first pixel, with the full source row as its stride, so swscale
  // reads the window in place without a copy.
  const uint8_t* from[4] = {source.rgba.data() + (static_cast<size_t>(crop_y) * source.width + crop_x) * 4, nullptr,
                            nullptr, nullptr};
  const int from_strides[4] = {source.width * 4, 0, 0, 0};
  // Centres the image: 200 - 150 = 50 puts 25 rows above it. An odd difference leaves the extra
  // row or column at the bottom or right.
  const int at_x = (width - out_w) / 2;
  const int at_y = (height - out_h) / 2;
  uint8_t* to[4] = {fitted.rgba.data() + (static_cast<size_t>(at_y) * width + at_x) * 4, nullptr, nullptr, nullptr};
  const int to_strides[4] = {width * 4, 0, 0, 0};
  sws_scale(scale.get(), from, from_strides, 0, crop_h, to, to_strides);
  return fitted;
}

}  // namespace tusk::tools
