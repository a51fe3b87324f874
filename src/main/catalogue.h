// The shell's message catalogue, from which every word of its own comes.
#pragma once

namespace app {

// Binds the catalogue's domain to the folder fixed at build time and makes
// it the process's default domain, before any word is looked up.
void bind_catalogue();

}  // namespace app
