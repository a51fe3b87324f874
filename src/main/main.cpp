// The process entry point. It reads no environment or files, and its
// arguments only to hand them to the platform, which passes a second
// launch's on to the running instance.
#include <utility>

#include "config/embedded_pages.h"
#include "config/generated_context.h"
#include "main/startup.h"
#include "platform/app/heap_thresholds.h"

int main(int argc, char** argv) {
  platform::fix_heap_thresholds();
  platform::EmbeddedPageTable pages = config::make_embedded_pages();
  return app::start_up(
      [pages = std::move(pages)]() mutable {
        return config::make_generated_context(std::move(pages));
      },
      argc, argv);
}
