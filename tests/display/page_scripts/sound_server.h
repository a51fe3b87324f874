// A real sound server (PulseAudio) in the test's session, with one null
// sink as its only output: how many streams clients hold open on it, and
// what reaches it, recorded from the sink's monitor.
#pragma once

#include <gio/gio.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/glib/glib_ptr.h"

namespace display_test {

class SoundServer {
 public:
  // Starts the server on the runtime folder's usual socket, where the web
  // process's sandbox looks for it, and waits until it serves. Start it
  // before the shell: the sandbox binds the socket only if it is there when
  // a web process starts. Nothing, with the reason on stderr, when it does
  // not start.
  static std::unique_ptr<SoundServer> start();
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // The streams open on the server now, playing or paused (its sink
  // inputs); nothing when it cannot be asked.
  std::optional<int> streams();

  // Records the sink's monitor from now on; main loop. What a stream
  // plays reaches the monitor as the sink goes on: the last sound of all
  // may stay unheard until another stream plays.
  bool listen();
  // Sounds heard since listen(): stretches of sound after 100 ms or more of
  // silence. The main loop feeds the count.
  int sounds_heard() const { return sounds_; }

 private:
  SoundServer() = default;
  static void on_line(GObject* stream, GAsyncResult* result, gpointer self);
  static void on_samples(GObject* stream, GAsyncResult* result, gpointer self);
  void take(const char* bytes, gsize size);

  platform::RefPtr<GSubprocess> server_;
  platform::RefPtr<GDataInputStream> log_;
  bool ready_ = false;
  bool ended_ = false;
  platform::RefPtr<GSubprocess> recorder_;
  platform::RefPtr<GCancellable> cancel_ = platform::adopt_ref(g_cancellable_new());
  std::array<char, 4096> buffer_{};
  std::string pending_;  // a sample split between two reads
  int quiet_windows_ = 1000;
  int sounds_ = 0;
};

}  // namespace display_test
