// What a deep-link event leads to: its links, decoded, to the sign-in hand-off.
#pragma once

#include "platform/app/app.h"

namespace app {

// Holds its own clone of the application handle. A payload that does not
// decode is dropped whole.
platform::DeepLinkFacility::Listener link_listener(platform::App app);

}  // namespace app
