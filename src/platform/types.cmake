# The platform's plain types, without GTK: what the generated context is
# made of. The config layer sees these headers of the platform and no other.
add_library(plotvane_platform_types INTERFACE)
plotvane_layer_headers(plotvane_platform_types platform HEADERS context.h grant_table.h)
target_link_libraries(plotvane_platform_types INTERFACE plotvane_base)
