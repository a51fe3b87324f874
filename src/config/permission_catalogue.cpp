#include "config/permission_catalogue.h"

#include <iterator>
#include <string_view>

namespace config {
namespace {

// Every operation the platform can run on a page's behalf, by group. A grant
// could name any of them; this build's grant table names none. Operation
// names are "<group>:<operation>", lower case with underscores.
constexpr std::string_view Operations[] = {
    // the application
    "app:name",
    "app:version",
    "app:identifier",
    "app:quit",
    "app:about",
    // windows
    "window:title",
    "window:set_title",
    "window:show",
    "window:hide",
    "window:close",
    "window:focus",
    "window:minimize",
    "window:maximize",
    "window:unmaximize",
    "window:is_maximized",
    "window:fullscreen",
    "window:unfullscreen",
    "window:is_fullscreen",
    "window:size",
    "window:set_size",
    "window:set_min_size",
    "window:set_icon",
    "window:scale_factor",
    // web views
    "webview:load",
    "webview:reload",
    "webview:stop",
    "webview:go_back",
    "webview:go_forward",
    "webview:print",
    "webview:set_zoom",
    "webview:zoom",
    "webview:editing_command",
    // menus
    "menu:install",
    "menu:append",
    "menu:remove",
    "menu:set_label",
    "menu:set_enabled",
    "menu:set_accelerator",
    "menu:popup",
    // events
    "event:listen",
    "event:unlisten",
    "event:emit",
    // paths
    "path:data_dir",
    "path:cache_dir",
    "path:config_dir",
    "path:join",
    "path:basename",
    "path:dirname",
    // images
    "image:decode",
    "image:size",
    "image:pixels",
    // the tray
    "tray:show",
    "tray:hide",
    "tray:set_icon",
    "tray:set_tooltip",
    "tray:set_menu",
    // the deep-link facility
    "deep_link:get_current",
    "deep_link:is_registered",
    // the link-opening facility
    "link_opener:open",
};

}  // namespace

platform::PermissionCatalogue make_permission_catalogue() {
  platform::PermissionCatalogue catalogue;
  catalogue.operations.assign(std::begin(Operations), std::end(Operations));
  return catalogue;
}

}  // namespace config
