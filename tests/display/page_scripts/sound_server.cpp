/*
 * Runs a PulseAudio daemon and counts the sounds that reach its null sink. start() follows the
 * daemon's log through on_line until a line says it is up. listen() starts a recorder on the
 * sink's monitor, and on_samples hands each block to take(), which splits it into windows and
 * counts sounds. Both readers are asynchronous and post their next read from their own callback,
 * so log and count move only while the main loop runs. They share one cancellable, which the
 * destructor triggers first.
 */
#include "sound_server.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "shell_fixture.h"

namespace display_test {
namespace {

constexpr const char* Sink = "alerts";
// The monitor's samples: 16-bit mono at 8 kHz, judged in windows of 20 ms.
constexpr int Rate = 8000;
// 8000 / 50 = 160 samples, which is 320 bytes at two bytes a sample.
constexpr std::size_t Window = Rate / 50;
constexpr int Loud = 1500;  // of 32767: well above dither, far below the tone
// A stream starting may stutter for a moment: 300 ms of silence part sounds.
constexpr int QuietWindowsBetweenSounds = 15;

}  // namespace

std::unique_ptr<SoundServer> SoundServer::start() {
  std::unique_ptr<SoundServer> server(new SoundServer);
  const std::string sink = std::string("module-null-sink sink_name=") + Sink;
  // No configuration of the machine's (-n); anonymous clients, since the
  // web process's sandbox has no cookie; -v for the line that says it serves.
  const char* argv[] = {"pulseaudio",
                        "-n",
                        "--daemonize=no",
                        "--exit-idle-time=-1",
                        "--use-pid-file=no",
                        "--log-target=stderr",
                        "-v",
                        "-L",
                        "module-native-protocol-unix auth-anonymous=1",
                        "-L",
                        sink.c_str(),
                        nullptr};
  platform::GErrorOut error;
  server->server_ = platform::adopt_ref(g_subprocess_newv(
      argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDERR_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE),
      error.out()));
  if (!server->server_) {
    std::fprintf(stderr, "sound server: %s\n", error.message());
    return nullptr;
  }
  server->log_ = platform::adopt_ref(
      g_data_input_stream_new(g_subprocess_get_stderr_pipe(server->server_.get())));
  // The callback gets a bare pointer. Returning the unique_ptr leaves the object at the same
  // address, so the pointer holds until the destructor.
  g_data_input_stream_read_line_async(server->log_.get(), G_PRIORITY_DEFAULT, server->cancel_.get(),
                                      on_line, server.get());
  // ended_ cuts the wait short when the daemon's log closes before it is ready.
  if (!wait_until([&] { return server->ready_ || server->ended_; }) || !server->ready_) {
    std::fprintf(stderr, "sound server: pulseaudio did not start\n");
    return nullptr;
  }
  return server;
}

SoundServer::~SoundServer() {
  // Cancelling comes before the processes are stopped, so a pending log read finishes as cancelled
  // and not as the end of the log, and on_line leaves `self` alone.
  g_cancellable_cancel(cancel_.get());
  for (auto* process : {recorder_.get(), server_.get()}) {
    if (!process) continue;
    g_subprocess_send_signal(process, SIGTERM);
    g_subprocess_wait(process, nullptr, nullptr);
  }
  // The cancelled reads report to the main loop; let them, before `this` goes.
  run_pending();
}

// The server's log, line by line, for as long as it runs: read, or its
// pipe fills and it stops.
void SoundServer::on_line(GObject* stream, GAsyncResult* result, gpointer self) {
  gsize length = 0;
  platform::GErrorOut error;
  const platform::GUniquePtr<char> line(g_data_input_stream_read_line_finish(
      G_DATA_INPUT_STREAM(stream), result, &length, error.out()));
  if (!line) {
    // Cancelled as the server goes: `self` may be gone by now.
    if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
      static_cast<SoundServer*>(self)->ended_ = true;
    // No further read is posted, so the chain of log reads stops here.
    return;
  }
  auto* server = static_cast<SoundServer*>(self);
  if (std::strstr(line.get(), "Daemon startup complete")) server->ready_ = true;
  g_data_input_stream_read_line_async(server->log_.get(), G_PRIORITY_DEFAULT, server->cancel_.get(),
                                      on_line, server);
}

std::optional<int> SoundServer::streams() {
  platform::GErrorOut error;
  auto process =
      platform::adopt_ref(g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, error.out(), "pactl",
                                           "list", "short", "sink-inputs", nullptr));
  char* out = nullptr;
  if (!process ||
      !g_subprocess_communicate_utf8(process.get(), nullptr, nullptr, &out, nullptr, error.out()) ||
      !g_subprocess_get_successful(process.get())) {
    std::fprintf(stderr, "sound server: pactl: %s\n", error.message());
    g_free(out);
    return std::nullopt;
  }
  int lines = 0;
  // pactl prints one line for each stream, so the newlines are the count. Empty output gives 0,
  // which differs from the nullopt of a failed call.
  for (const char* c = out; c && *c; ++c) lines += *c == '\n';
  g_free(out);
  return lines;
}

bool SoundServer::listen() {
  const std::string monitor = std::string("--device=") + Sink + ".monitor";
  const std::string rate = "--rate=" + std::to_string(Rate);
  platform::GErrorOut error;
  recorder_ = platform::adopt_ref(
      g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, error.out(), "parec", monitor.c_str(),
                       "--raw", "--format=s16le", "--channels=1", rate.c_str(), nullptr));
  if (!recorder_) {
    std::fprintf(stderr, "sound server: parec: %s\n", error.message());
    return false;
  }
  // The read fills buffer_ after this function has returned, so the buffer is a member and not a
  // local.
  g_input_stream_read_async(g_subprocess_get_stdout_pipe(recorder_.get()), buffer_.data(),
                            buffer_.size(), G_PRIORITY_DEFAULT, cancel_.get(), on_samples, this);
  return true;
}

void SoundServer::on_samples(GObject* stream, GAsyncResult* result, gpointer self) {
  const gssize read = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
  // This check comes before `self` is touched, and no new read follows it.
  if (read <= 0) return;  // the end, or cancelled
  auto* server = static_cast<SoundServer*>(self);
  server->take(server->buffer_.data(), static_cast<gsize>(read));
  g_input_stream_read_async(G_INPUT_STREAM(stream), server->buffer_.data(), server->buffer_.size(),
                            G_PRIORITY_DEFAULT, server->cancel_.get(), on_samples, server);
}

// Works on whole windows and keeps the rest for the next call. A first read of 4096 bytes gives 12
// windows (3840 bytes) and leaves 256 in pending_, so reads may end anywhere, even inside a
// sample.
void SoundServer::take(const char* bytes, gsize size) {
  pending_.append(bytes, size);
  const std::size_t window_bytes = Window * 2;
  std::size_t at = 0;
  for (; at + window_bytes <= pending_.size(); at += window_bytes) {
    int peak = 0;
    for (std::size_t i = 0; i < Window; ++i) {
      const auto low = static_cast<unsigned char>(pending_[at + 2 * i]);
      const auto high = static_cast<unsigned char>(pending_[at + 2 * i + 1]);
      // Little-endian: bytes 0x34 0x12 give 0x1234, and 0xFF 0xFF give -1 through the 16-bit cast.
      // The bytes are made unsigned first, or a low byte of 0x80 and above would sign-extend over
      // the high one.
      const auto sample = static_cast<std::int16_t>(low | (high << 8));
      peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    if (peak < Loud) {
      ++quiet_windows_;
      continue;
    }
    // A sound counts at its first loud window, if at least 15 quiet ones came before. Loud, 14
    // quiet, loud is one sound; with 15 quiet it is two. quiet_windows_ starts at 1000, so the
    // very first sound counts without a silence being recorded before it.
    if (quiet_windows_ >= QuietWindowsBetweenSounds) ++sounds_;
    quiet_windows_ = 0;
  }
  pending_.erase(0, at);
}

}  // namespace display_test
