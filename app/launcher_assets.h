// The launcher web app, built into the program at build time (tools/embed_assets.mjs).
#pragma once

#include "shell/embedded_assets.h"

namespace corvella::app {

// Every file of the launcher's web build, keyed by its absolute path, with the CSP hashes of its
// scripts. Lives for the whole program.
const corvella::fw::EmbeddedAssetTable& launcher_assets();

}  // namespace corvella::app
