// Sound without a gesture for the pages of a few origins: the engine's
// autoplay policy, given with each navigation of such a page.
#pragma once

#include <string>
#include <vector>

using WebKitPolicyDecision = struct _WebKitPolicyDecision;
using WebKitUserContentManager = struct _WebKitUserContentManager;

namespace platform {

// Whether `uri` is of one of `origins` ("https://host"), as the engine
// reads origins (scheme, host and a port other than the default).
bool is_of_origins(const std::string& uri, const std::vector<std::string>& origins);

// Main thread. Lets the navigation decided by `decision` go on: with the
// autoplay policy "allow" when it leads to a page of `origins`, otherwise
// with the engine's default (sound only after a gesture). The engine reads
// the policy of the top frame's navigation alone and applies it to the
// page's frames as well; see guard_foreign_frames.
void use_navigation(WebKitPolicyDecision* decision, const std::string& uri,
                    const std::vector<std::string>& origins);

// The script that keeps frames of other origins inside such a page at the
// engine's default: their media elements play with sound only after a
// gesture, as on a page of their own.
std::string foreign_frame_sound_guard(const std::vector<std::string>& origins);

// Main thread. Adds that script to every frame of the views of `manager`.
void guard_foreign_frames(WebKitUserContentManager* manager,
                          const std::vector<std::string>& origins);

}  // namespace platform
