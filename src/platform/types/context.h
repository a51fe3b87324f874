// What the application hands to the platform when it runs: settings,
// package identity, window icon, embedded pages and the page grant table.
// Built once at start-up and never changed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/semver.h"
#include "platform/types/grant_table.h"

namespace platform {

struct AppSettings {
  std::string product_name;
  std::string version;
  std::string identifier;  // the application id towards the desktop (GApplication id)
  std::string frontend_dist;
  std::vector<std::string> icons;
  std::vector<std::string> deep_link_schemes;
  std::string local_asset_scheme;  // the scheme the embedded pages are served under
  bool operator==(const AppSettings&) const = default;
};

struct PackageIdentity {
  std::string name;
  base::SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
  bool operator==(const PackageIdentity&) const = default;
};

// Straight-alpha RGBA rows, top row first, borrowed from constant data.
struct WindowIcon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const WindowIcon& other) const {
    return width == other.width && height == other.height && std::ranges::equal(rgba, other.rgba);
  }
};

// A page of the shell's own, stored brotli-compressed in constant data.
struct EmbeddedPage {
  std::span<const std::uint8_t> brotli;
  std::string_view mime_type;  // e.g. "text/html"; always served as UTF-8
  bool operator==(const EmbeddedPage& other) const {
    return mime_type == other.mime_type && std::ranges::equal(brotli, other.brotli);
  }
};

// Keyed by path ("/index.html").
using EmbeddedPageTable = std::map<std::string, EmbeddedPage, std::less<>>;

struct GeneratedContext {
  AppSettings settings;
  PackageIdentity package;
  std::optional<WindowIcon> window_icon;
  EmbeddedPageTable pages;
  PermissionCatalogue permissions;
  PageGrantTable grants;
  bool operator==(const GeneratedContext&) const = default;
};

}  // namespace platform
