# Builds the launcher web app and embeds it as the library corvella_launcher_assets, which defines
# corvella::app::launcher_assets() (launcher_assets.h). Included from app/CMakeLists.txt; needs the
# target corvella_framework.
#
# Chain: npm ci (only when node_modules is missing or older than the lock file) -> npm run build
# (writes launcher-dist in the build folder) -> tools/embed_assets.mjs -> launcher_assets.cpp.
# The generator leaves an unchanged source untouched, and the source is a byproduct, so Ninja
# recompiles the table only when the web build's files really changed.

# scripts/install-deps.sh puts a Node of the supported line into the build folder's tools when the
# system's is too old; it comes first, on PATH too, for npm and every script the build runs.
set(CORVELLA_NODE_TOOLS "${CMAKE_BINARY_DIR}/tools/node/bin")
if(EXISTS "${CORVELLA_NODE_TOOLS}/node")
  set(CORVELLA_NODE "${CORVELLA_NODE_TOOLS}/node" CACHE FILEPATH "the Node that builds the launcher" FORCE)
else()
  find_program(CORVELLA_NODE node REQUIRED)
endif()
find_program(CORVELLA_NPM npm REQUIRED)
cmake_path(GET CORVELLA_NODE PARENT_PATH CORVELLA_NODE_BIN)
set(CORVELLA_NODE_PATH "PATH=${CORVELLA_NODE_BIN}:$ENV{PATH}")

set(CORVELLA_REPO_DIR "${CMAKE_CURRENT_LIST_DIR}/..")
cmake_path(NORMAL_PATH CORVELLA_REPO_DIR)
set(LAUNCHER_DIR "${CORVELLA_REPO_DIR}/launcher")
set(LAUNCHER_DIST "${CMAKE_BINARY_DIR}/launcher-dist")
set(LAUNCHER_STAMPS "${CMAKE_CURRENT_BINARY_DIR}/launcher-stamps")
set(LAUNCHER_ASSETS_CPP "${CMAKE_CURRENT_BINARY_DIR}/launcher_assets.cpp")
file(MAKE_DIRECTORY "${LAUNCHER_STAMPS}")

file(GLOB_RECURSE LAUNCHER_SOURCES CONFIGURE_DEPENDS
  "${LAUNCHER_DIR}/src/*"
  "${LAUNCHER_DIR}/icons/*"
  "${LAUNCHER_DIR}/vite/*")
file(GLOB LAUNCHER_PROJECT_FILES CONFIGURE_DEPENDS
  "${LAUNCHER_DIR}/index.html"
  "${LAUNCHER_DIR}/launcher-build.json"
  "${LAUNCHER_DIR}/package.json"
  "${LAUNCHER_DIR}/tsconfig*.json"
  "${LAUNCHER_DIR}/vite.config.*")

# The page's security policy and the launcher's build record name the maker's hosts, the
# analytics project and the embedded bundle's sequence, so a change of any of them must rebuild the
# launcher. file(CONFIGURE) rewrites this file only when its text changes.
set(LAUNCHER_BUILD_ENV
  "CORVELLA_API_HOST=${CORVELLA_API_HOST}"
  "CORVELLA_ANALYTICS_HOST=${CORVELLA_ANALYTICS_HOST}"
  "CORVELLA_ANALYTICS_KEY=${CORVELLA_ANALYTICS_KEY}"
  "CORVELLA_APPS_DOMAIN=${CORVELLA_APPS_DOMAIN}"
  "CORVELLA_SITE_DOMAIN=${CORVELLA_SITE_DOMAIN}"
  "CORVELLA_LAUNCHER_SEQUENCE=${CORVELLA_LAUNCHER_SEQUENCE}")
string(JOIN "\n" LAUNCHER_BUILD_ENV_TEXT ${LAUNCHER_BUILD_ENV})
file(CONFIGURE OUTPUT "${LAUNCHER_STAMPS}/build-env.txt" CONTENT "${LAUNCHER_BUILD_ENV_TEXT}\n")

# npm writes node_modules/.package-lock.json on every install, so it is newer than the lock file
# exactly when the installed tree is up to date. A fresh build folder then reuses node_modules.
add_custom_command(
  OUTPUT "${LAUNCHER_STAMPS}/npm-ci.stamp"
  COMMAND "${CMAKE_COMMAND}" -E env "${CORVELLA_NODE_PATH}"
          sh -c "if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then '${CORVELLA_NPM}' ci --no-audit --no-fund; fi"
  COMMAND "${CMAKE_COMMAND}" -E touch "${LAUNCHER_STAMPS}/npm-ci.stamp"
  DEPENDS "${LAUNCHER_DIR}/package-lock.json" "${LAUNCHER_DIR}/package.json"
  WORKING_DIRECTORY "${LAUNCHER_DIR}"
  COMMENT "Installing the launcher's npm packages"
  VERBATIM)

add_custom_command(
  OUTPUT "${LAUNCHER_STAMPS}/web-build.stamp"
  BYPRODUCTS "${LAUNCHER_DIST}/index.html"
  COMMAND "${CMAKE_COMMAND}" -E env ${LAUNCHER_BUILD_ENV} "CORVELLA_LAUNCHER_DIST=${LAUNCHER_DIST}"
          "${CORVELLA_NODE_PATH}"
          "${CORVELLA_NPM}" run --silent build
  COMMAND "${CMAKE_COMMAND}" -E touch "${LAUNCHER_STAMPS}/web-build.stamp"
  DEPENDS "${LAUNCHER_STAMPS}/npm-ci.stamp" "${LAUNCHER_STAMPS}/build-env.txt"
          ${LAUNCHER_SOURCES} ${LAUNCHER_PROJECT_FILES}
  WORKING_DIRECTORY "${LAUNCHER_DIR}"
  COMMENT "Building the launcher web app into launcher-dist"
  VERBATIM)

add_custom_command(
  OUTPUT "${LAUNCHER_STAMPS}/embed.stamp"
  BYPRODUCTS "${LAUNCHER_ASSETS_CPP}"
  COMMAND "${CORVELLA_NODE}" "${CORVELLA_REPO_DIR}/tools/embed_assets.mjs"
          "${LAUNCHER_DIST}" "${LAUNCHER_ASSETS_CPP}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${LAUNCHER_STAMPS}/embed.stamp"
  DEPENDS "${LAUNCHER_STAMPS}/web-build.stamp" "${CORVELLA_REPO_DIR}/tools/embed_assets.mjs"
  COMMENT "Embedding the launcher web app"
  VERBATIM)
add_custom_target(corvella_launcher_web DEPENDS "${LAUNCHER_STAMPS}/embed.stamp")

add_library(corvella_launcher_assets STATIC "${LAUNCHER_ASSETS_CPP}")
add_dependencies(corvella_launcher_assets corvella_launcher_web)
target_include_directories(corvella_launcher_assets PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(corvella_launcher_assets PUBLIC corvella_framework)
