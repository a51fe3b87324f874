// The shell's own pages, built from ui/ at build time (brotli-compressed
// constant data); start-up moves the table into the generated context.
#pragma once

#include "platform/types/context.h"

namespace config {

// "/index.html" and "/waiting.html", both "text/html". The pages' bytes are
// borrowed from constant data.
platform::EmbeddedPageTable make_embedded_pages();

}  // namespace config
