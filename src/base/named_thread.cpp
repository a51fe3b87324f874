#include "base/named_thread.h"

#include <pthread.h>

#include <system_error>

namespace base::detail {

namespace {

// The kernel keeps at most 15 bytes of a thread's name (16 with the NUL).
constexpr std::size_t MaxThreadNameBytes = 15;

std::string kernel_thread_name(const std::string& name) {
  if (name.size() <= MaxThreadNameBytes) return name;
  std::size_t end = MaxThreadNameBytes;
  // Never cut a UTF-8 sequence in two: step back over continuation bytes.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

struct Start {
  std::string name;
  std::function<void()>* body;
};

extern "C" void* thread_main(void* argument) {
  auto* start = static_cast<Start*>(argument);
  // The name is only a debugging aid; failing to set it changes nothing.
  pthread_setname_np(pthread_self(), start->name.c_str());
  (*start->body)();
  return nullptr;
}

std::string error_text(int code) { return std::generic_category().message(code); }

}  // namespace

std::optional<std::string> run_on_thread(const std::string& name, std::size_t stack_size,
                                         std::function<void()> body) {
  pthread_attr_t attributes;
  if (const int rc = pthread_attr_init(&attributes); rc != 0) return error_text(rc);
  struct AttrGuard {
    pthread_attr_t* attributes;
    ~AttrGuard() { pthread_attr_destroy(attributes); }
  };
  const AttrGuard guard{&attributes};

  if (const int rc = pthread_attr_setstacksize(&attributes, stack_size); rc != 0)
    return error_text(rc);

  // The thread is joined before this function returns, so it may borrow
  // `start` and `body` from this frame.
  Start start{kernel_thread_name(name), &body};
  pthread_t thread;
  if (const int rc = pthread_create(&thread, &attributes, thread_main, &start); rc != 0) {
    return error_text(rc);
  }
  if (const int rc = pthread_join(thread, nullptr); rc != 0) return error_text(rc);
  return std::nullopt;
}

}  // namespace base::detail
