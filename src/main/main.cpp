// The process entry point. It reads no arguments, environment or files.
#include <stdexcept>

#include "config/embedded_pages.h"
#include "config/generated_context.h"
#include "main/startup.h"

int main() {
  platform::EmbeddedPageTable pages = config::make_embedded_pages();
  return app::start_up([pages = std::move(pages)]() mutable {
#ifdef PLOTVANE_CONTEXT_THROWS
    // A test build's own executable: shows how a failing context ends start-up.
    throw std::runtime_error("the context constructor was built to throw");
#endif
    return config::make_generated_context(std::move(pages));
  });
}
