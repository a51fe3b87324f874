#include "main/catalogue.h"

#include <libintl.h>

#include <string>

#include "config/build_config.h"

namespace app {

void bind_catalogue() {
  const std::string domain(config::GettextDomain);
  const std::string folder(config::LocaleDir);
  bindtextdomain(domain.c_str(), folder.c_str());
  // GTK shows UTF-8 whatever the locale's codeset.
  bind_textdomain_codeset(domain.c_str(), "UTF-8");
  // GLib translates a library's words only while the program's default
  // domain has the user's language, so the window never mixes languages.
  textdomain(domain.c_str());
}

}  // namespace app
