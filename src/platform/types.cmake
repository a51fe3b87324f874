# The platform's plain types, without GTK: what the generated context is
# made of. The config layer sees these headers of the platform and no other.
add_library(plotvane_platform_types STATIC src/platform/types/grant_table.cpp)
plotvane_layer_headers(plotvane_platform_types platform/types)
target_link_libraries(plotvane_platform_types PUBLIC plotvane_base)
plotvane_warnings(plotvane_platform_types)
