// The LV2 edition's URI, under the vendor's placeholder domain (the one the
// packages' maintainer address uses). Hosts save sessions by it, so it is
// frozen with the port set; the descriptor and the generated Turtle both
// take it from here.
#pragma once

namespace veltra {

namespace lv2ports {

inline constexpr const char* kPluginUri = "https://norrveld.example/plugins/veltra-lumora";

}  // namespace lv2ports

}  // namespace veltra
