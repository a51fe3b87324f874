#include "platform/app/launch_token.h"

#include <algorithm>
#include <string_view>

namespace platform::detail {
namespace {

// Tokens are short; anything longer is not one.
constexpr std::size_t MaxTokenBytes = 4096;

struct TokenApplication {
  GtkApplication parent;
};
struct TokenApplicationClass {
  GtkApplicationClass parent_class;
};

GType token_application_get_type();
G_DEFINE_TYPE(TokenApplication, token_application, GTK_TYPE_APPLICATION)

bool usable(std::string_view token) {
  return !token.empty() && token.size() <= MaxTokenBytes &&
         g_utf8_validate(token.data(), static_cast<gssize>(token.size()), nullptr);
}

// The value of `name` in the environment the process was started with.
// GTK 4.8 takes DESKTOP_STARTUP_ID out of the environment as its library
// loads, before main, and hands it on only through an open display, which a
// later launch never opens; the kernel still has the original.
std::string initial_environment_value(std::string_view name) {
  char* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents("/proc/self/environ", &contents, &length, nullptr)) return {};
  std::string_view all(contents, length);
  std::string value;
  while (!all.empty()) {
    const std::size_t end = std::min(all.find('\0'), all.size());
    const std::string_view entry = all.substr(0, end);
    if (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
        entry[name.size()] == '=') {
      value = entry.substr(name.size() + 1);
      break;
    }
    all.remove_prefix(std::min(end + 1, all.size()));
  }
  g_free(contents);
  return value;
}

void add_platform_data(GApplication* application, GVariantBuilder* builder) {
  G_APPLICATION_CLASS(token_application_parent_class)->add_platform_data(application, builder);
  const std::string token = launch_token();
  if (!token.empty())
    g_variant_builder_add(builder, "{sv}", "activation-token", g_variant_new_string(token.c_str()));
}

constexpr const char* EmitTokenKey = "plotvane-emit-token";

// A remote call's platform data (an action activated by the desktop, such
// as a notification's click) is seen only here: keep its token while the
// call is handled.
void before_emit(GApplication* application, GVariant* platform_data) {
  G_APPLICATION_CLASS(token_application_parent_class)->before_emit(application, platform_data);
  const std::string token = token_from(platform_data);
  g_object_set_data_full(G_OBJECT(application), EmitTokenKey,
                         token.empty() ? nullptr : g_strdup(token.c_str()), g_free);
}

void after_emit(GApplication* application, GVariant* platform_data) {
  g_object_set_data(G_OBJECT(application), EmitTokenKey, nullptr);
  G_APPLICATION_CLASS(token_application_parent_class)->after_emit(application, platform_data);
}

void token_application_class_init(TokenApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->add_platform_data = add_platform_data;
  G_APPLICATION_CLASS(klass)->before_emit = before_emit;
  G_APPLICATION_CLASS(klass)->after_emit = after_emit;
}

void token_application_init(TokenApplication*) {}

}  // namespace

GtkApplication* new_application(const char* id, GApplicationFlags flags) {
  return GTK_APPLICATION(
      g_object_new(token_application_get_type(), "application-id", id, "flags", flags, nullptr));
}

std::string emitted_activation_token(GApplication* application) {
  const auto* token =
      static_cast<const char*>(g_object_get_data(G_OBJECT(application), EmitTokenKey));
  return token ? token : "";
}

std::string launch_token() {
  const char* xdg = g_getenv("XDG_ACTIVATION_TOKEN");
  if (xdg && usable(xdg)) return xdg;
  const char* startup = g_getenv("DESKTOP_STARTUP_ID");
  if (startup && usable(startup)) return startup;
  const std::string initial = initial_environment_value("DESKTOP_STARTUP_ID");
  return usable(initial) ? initial : std::string();
}

std::string token_from(GVariant* platform_data) {
  if (!platform_data) return {};
  for (const char* key : {"activation-token", "desktop-startup-id"}) {
    const char* token = nullptr;
    if (g_variant_lookup(platform_data, key, "&s", &token) && token && *token) return token;
  }
  return {};
}

}  // namespace platform::detail
