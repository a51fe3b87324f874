// The generated context: everything the shell knows about itself, fixed at
// build time and handed to the platform once at start-up.
#pragma once

#include <string_view>

#include "platform/types/context.h"

namespace config {

// Same contents on every call: reads no file, environment or network.
// Throws std::runtime_error when the build's version text is not a
// semantic version (a fault of the build, fatal at start-up).
platform::GeneratedContext make_generated_context(platform::EmbeddedPageTable pages);

platform::AppSettings make_app_settings();

// Throws std::runtime_error when version_text is not a semantic version.
platform::PackageIdentity make_package_identity(std::string_view version_text);

}  // namespace config
