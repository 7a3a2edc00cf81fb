/*
 * Supplies the package version from a macro the build must define; without it, compilation stops.
 */
#include "generated_context.h"

#ifndef CORVELLA_PACKAGE_VERSION
#error "CORVELLA_PACKAGE_VERSION must be defined by the build"
#endif

namespace corvella::app {

const char* package_version() { return CORVELLA_PACKAGE_VERSION; }

}  // namespace corvella::app
