/*
 * Assembles the start-up context from build constants, the caller's page table, the permission
 * catalogue and the icon pixels. The version text is the one input checked here: if it does not
 * parse, the exception leaves make_generated_context and no context is returned.
 */
#include "config/generated_context.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "base/semver.h"
#include "config/build_config.h"
#include "config/permission_catalogue.h"
#include "config/window_icon_pixels.h"

namespace config {

platform::AppSettings make_app_settings() {
  // The version stays plain text here; make_package_identity holds the parsed form.
  return platform::AppSettings{
      .product_name = std::string(ProductName),
      .version = std::string(Version),
      .identifier = std::string(ApplicationId),
      .frontend_dist = "../ui",
      .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                "icons/icon.ico"},
      .deep_link_schemes = {std::string(DeepLinkScheme)},
      .local_asset_scheme = std::string(LocalAssetScheme),
  };
}

platform::PackageIdentity make_package_identity(std::string_view version_text) {
  auto version = base::parse_semver(version_text);
  if (!version) {
    throw std::runtime_error("the version '" + std::string(version_text) +
                             "' is not a semantic version");
  }
  return platform::PackageIdentity{
      .name = std::string(ProductName),
      .version = std::move(*version),
      .authors = {},
      .description = {},
      .package_name = std::string(PackageName),
  };
}

platform::GeneratedContext make_generated_context(platform::EmbeddedPageTable pages) {
  platform::GeneratedContext context;
  context.settings = make_app_settings();
  context.pages = std::move(pages);
  context.package = make_package_identity(Version);
  context.permissions = make_permission_catalogue();
  context.grants = platform::PageGrantTable{};  // pages may invoke nothing
  // The sizes must match the pixel span, which is only borrowed: 32 * 32 * 4 makes 4096 bytes.
  context.window_icon = platform::WindowIcon{
      .rgba = window_icon_pixels(),
      .width = WindowIconWidth,
      .height = WindowIconHeight,
  };
  return context;
}

}  // namespace config
