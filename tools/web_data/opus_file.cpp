/*
 * Encodes interleaved stereo 16-bit samples at 48 kHz into an Ogg Opus file through FFmpeg's
 * libraries. WriteOggOpus makes a temporary file beside the target, lets an Encoding fill it, and
 * moves it into place only when encoding succeeded. Encoding owns every FFmpeg object and frees
 * them in its destructor, whichever step failed. Its Encode method sets up the Ogg muxer, the
 * libopus encoder and the stream, opens the file and writes the header. It then feeds fixed-size
 * frames through Send, flushes the encoder, writes the trailer and closes the file.
 */
#include "opus_file.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <unistd.h>

#include "platform/os/output_file.h"

namespace tusk::web_data {

namespace {

constexpr int kRateHz = 48000;
constexpr int kChannels = 2;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Everything one encoding holds, released in one place.
struct Encoding {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;

  // Runs after success or after an early return at any step, so any of the pointers may still be
  // null; pb lives inside format, so it is closed before format is freed.
  ~Encoding() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format != nullptr) {
      if (format->pb != nullptr) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Sends one frame (nullptr: the end) and writes every packet that comes out.
  bool Send(const AVFrame* sent, std::string& error) {
    const int got = avcodec_send_frame(codec, sent);
    if (got < 0) {
      error = "encoding failed: " + AvError(got);
      return false;
    }
    while (true) {
      const int received = avcodec_receive_packet(codec, packet);
      // EAGAIN means the encoder wants more input, and EOF follows the flush once every packet is
      // out; both end this frame's work without error.
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
      if (received < 0) {
        error = "encoding failed: " + AvError(received);
        return false;
      }
      // Packets carry times in the codec's 1/48000 base, and the muxer may have changed the
      // stream's time base while writing the header, so they are converted first.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      const int wrote = av_interleaved_write_frame(format, packet);
      if (wrote < 0) {
        error = "writing failed: " + AvError(wrote);
        return false;
      }
    }
  }

  bool Encode(const std::string& path, const std::vector<int16_t>& samples, std::string& error) {
    if (avformat_alloc_output_context2(&format, nullptr, "ogg", path.c_str()) < 0 || format == nullptr) {
      error = "FFmpeg here cannot write Ogg";
      return false;
    }
    // No random stream serial number: the same samples give the same file.
    format->flags |= AVFMT_FLAG_BITEXACT;
    const AVCodec* opus = avcodec_find_encoder_by_name("libopus");
    if (opus == nullptr) {
      error = "FFmpeg here has no Opus encoder (libopus)";
      return false;
    }
    codec = avcodec_alloc_context3(opus);
    if (codec == nullptr) {
      error = "out of memory";
      return false;
    }
    codec->sample_rate = kRateHz;
    codec->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&codec->ch_layout, kChannels);
    codec->bit_rate = kOpusBitRate;
    codec->time_base = AVRational{1, kRateHz};
    codec->thread_count = 1;
    codec->flags |= AV_CODEC_FLAG_BITEXACT;
    const int opened = avcodec_open2(codec, opus, nullptr);
    if (opened < 0) {
      error = "cannot start the Opus encoder: " + AvError(opened);
      return false;
    }
    stream = avformat_new_stream(format, nullptr);
    if (stream == nullptr) {
      error = "out of memory";
      return false;
    }
    avcodec_parameters_from_context(stream->codecpar, codec);
    stream->time_base = codec->time_base;
    const int io = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (io < 0) {
      error = "cannot write '" + path + "': " + AvError(io);
      return false;
    }
    const int header = avformat_write_header(format, nullptr);
    if (header < 0) {
      error = "cannot write '" + path + "': " + AvError(header);
      return false;
    }

    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (frame == nullptr || packet == nullptr) {
      error = "out of memory";
      return false;
    }
    const size_t total = samples.size() / kChannels;
    // Falls back to 960 samples, 20 ms at 48 kHz, if the encoder reports no fixed frame size.
    const size_t step = static_cast<size_t>(codec->frame_size > 0 ? codec->frame_size : 960);
    int64_t pts = 0;
    // For example, with 1000 stereo frames and a step of 960, the first frame carries 960 samples
    // at pts 0, and the second carries 40 samples padded to 960 at pts 960.
    for (size_t at = 0; at < total; at += step) {
      const size_t count = std::min(step, total - at);
      frame->format = codec->sample_fmt;
      frame->sample_rate = kRateHz;
      frame->nb_samples = static_cast<int>(step);
      // av_frame_unref below clears the frame's fields and buffer after each send, so they are set
      // again on every pass.
      av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
      if (av_frame_get_buffer(frame, 0) < 0) {
        error = "out of memory";
        return false;
      }
      // A last frame shorter than the encoder's is filled out with silence.
      auto* out = reinterpret_cast<int16_t*>(frame->data[0]);
      std::memset(out, 0, step * kChannels * sizeof(int16_t));
      std::memcpy(out, samples.data() + at * kChannels, count * kChannels * sizeof(int16_t));
      frame->pts = pts;
      pts += static_cast<int64_t>(step);
      const bool sent = Send(frame, error);
      av_frame_unref(frame);
      if (!sent) return false;
    }
    // A null frame flushes the encoder, so the packets it still buffers are written before the
    // trailer.
    if (!Send(nullptr, error)) return false;
    const int trailer = av_write_trailer(format);
    if (trailer < 0) {
      error = "cannot finish '" + path + "': " + AvError(trailer);
      return false;
    }
    // Closing here rather than in the destructor lets a close error be reported; avio_closep nulls
    // pb, so the destructor skips it.
    const int closed = avio_closep(&format->pb);
    if (closed < 0) {
      error = "cannot finish '" + path + "': " + AvError(closed);
      return false;
    }
    return true;
  }
};

}  // namespace

bool WriteOggOpus(const std::string& path, const std::vector<int16_t>& interleaved, std::string& error) {
  platform::TemporaryFile temporary;  // removed unless moved into place
  if (!temporary.MakeBeside(path, error)) return false;
  bool written = false;
  {
    // The scope ends Encoding before the move, so every FFmpeg handle on the temporary file is
    // released first.
    Encoding encoding;
    written = encoding.Encode(temporary.Path(), interleaved, error);
  }
  return written && temporary.MoveIntoPlace(path, true, error);
}

}  // namespace tusk::web_data
