// The package version of the start-up probe: whatever CORVELLA_PROBE_PACKAGE_VERSION says, so
// one build shows how start-up treats any version text.
#include <cstdlib>

#include "generated_context.h"

namespace corvella::app {

const char* package_version() {
  const char* version = std::getenv("CORVELLA_PROBE_PACKAGE_VERSION");
  return version ? version : "";
}

}  // namespace corvella::app
