/*
 * Subclasses GtkApplication so that an activation token travels with a call from one process to
 * another. In the sending process add_platform_data copies the token from the environment into the
 * platform data. In the receiving one before_emit extracts it with token_from and parks it on the
 * application object, where emitted_activation_token finds it until after_emit clears it.
 */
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
    // g_variant_new_string requires valid UTF-8 while an environment value can hold other bytes,
    // so a malformed token is passed over and the next name tried.
    if (token && *token && g_utf8_validate(token, -1, nullptr)) {
      g_variant_builder_add(builder, "{sv}", "activation-token", g_variant_new_string(token));
      return;
    }
  }
}

constexpr const char* EmitTokenKey = "plotvane-emit-token";

// A remote call's platform data (an action activated by the desktop, such
// as a notification's click) is seen only here: keep its token while the
// call is handled.
void before_emit(GApplication* application, GVariant* platform_data) {
  // The parent goes first here and last in after_emit, so the token's lifetime nests inside the
  // parent's own handling.
  G_APPLICATION_CLASS(token_application_parent_class)->before_emit(application, platform_data);
  std::string token = token_from(platform_data);
  // Storing null drops whatever token an earlier call left behind.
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

std::string token_from(GVariant* platform_data) {
  if (!platform_data) return {};
  for (const char* key : {"activation-token", "desktop-startup-id"}) {
    const char* token = nullptr;
    // "&s" lends a pointer into the variant; the returned string is a copy and may outlive it.
    if (g_variant_lookup(platform_data, key, "&s", &token) && token && *token) return token;
  }
  return {};
}

}  // namespace platform::detail
