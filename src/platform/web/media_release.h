// Open audio streams bounded by what plays. The engine's media player for
// an element opens a stream on the sound server as it loads the element's
// source, before any play(), and keeps it, paused, until the element is
// garbage collected: a page that makes a new Audio for each alert holds
// one stream for each, whether its play() was refused or it played to the
// end, until the sound server refuses more.
#pragma once

using WebKitUserContentManager = struct _WebKitUserContentManager;

namespace platform {

// The script that lets an element's player go once nothing will play
// without the page asking again: when play() is refused and when a play
// ends (not looping). The element's source is taken off and the element
// loaded empty, which ends its player; its next play() puts the source
// back first.
extern const char* const MediaReleaseScript;

// Main thread. Adds that script to every frame of the views of `manager`,
// in the page's world; after guard_foreign_frames, so that what the guard
// refuses is let go too.
void release_idle_media(WebKitUserContentManager* manager);

}  // namespace platform
