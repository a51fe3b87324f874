#include "platform/launch_token.h"

namespace platform::detail {
namespace {

struct TokenApplication {
  GtkApplication parent;
};
struct TokenApplicationClass {
  GtkApplicationClass parent_class;
};

GType token_application_get_type();
G_DEFINE_TYPE(TokenApplication, token_application, GTK_TYPE_APPLICATION)

void add_platform_data(GApplication* application, GVariantBuilder* builder) {
  G_APPLICATION_CLASS(token_application_parent_class)->add_platform_data(application, builder);
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* token = g_getenv(name);
    if (token && *token && g_utf8_validate(token, -1, nullptr)) {
      g_variant_builder_add(builder, "{sv}", "activation-token", g_variant_new_string(token));
      return;
    }
  }
}

void token_application_class_init(TokenApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->add_platform_data = add_platform_data;
}

void token_application_init(TokenApplication*) {}

}  // namespace

GtkApplication* new_application(const char* id, GApplicationFlags flags) {
  return GTK_APPLICATION(
      g_object_new(token_application_get_type(), "application-id", id, "flags", flags, nullptr));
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
