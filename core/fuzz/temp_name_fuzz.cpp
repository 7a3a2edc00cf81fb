// Reads arbitrary bytes as a file name found in a folder the shell sweeps, and checks the rules a
// sweep relies on: a name is taken as a writer's only with a process id in range and the
// writers' ending; the earlier names only widen what is taken; and every name the shell gives a
// temporary file is taken as this process's, whatever its target's name.
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/temp_files.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const auto current = corvella::core::temp_file_writer(name);
  const auto any_stem = corvella::core::temp_file_writer(name, {std::string()});
  for (const auto& writer : {current, any_stem}) {
    if (!writer) continue;
    require(*writer > 0 && *writer <= INT_MAX);
    require(name.ends_with(".tmp"));
  }
  if (current) require(any_stem == current);

  // A target's name never holds "/" or NUL; any other bytes may.
  if (!name.empty() && name.find('/') == std::string_view::npos &&
      name.find('\0') == std::string_view::npos) {
    const std::string temp = corvella::core::writer_temp_name(name);
    require(temp.size() <= NAME_MAX);
    require(corvella::core::temp_file_writer(temp) == ::getpid());
  }
  return 0;
}
