// The 54 command names live in three places: the window permission list, the command table and
// the launcher's own list. A name missing from any of them is a command that cannot be called.
#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dispatcher.h"
#include "generated_context.h"

namespace corvella::app {
namespace {

constexpr std::size_t kCommandCount = 54;

std::vector<std::string> launcher_page_names() {
  std::ifstream file(std::string(CORVELLA_SOURCE_DIR) + "/launcher/src/shell/commands.ts");
  std::stringstream text;
  text << file.rdbuf();
  const std::string source = text.str();
  const auto start = source.find("HOST_COMMANDS = [");
  const auto end = source.find("] as const", start);
  EXPECT_NE(start, std::string::npos);
  EXPECT_NE(end, std::string::npos);
  std::vector<std::string> names;
  const std::string list = source.substr(start, end - start);
  const std::regex quoted("'([a-z_]+)'");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted);
       it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

std::set<std::string> unique(const std::vector<std::string>& names) {
  return {names.begin(), names.end()};
}

TEST(CommandListsTest, PermissionsTableAndLauncherNameTheSameFiftyFourCommands) {
  const auto permitted = launcher_command_names();
  std::vector<std::string> table;
  for (auto name : apphost::app_host_command_names()) table.emplace_back(name);
  const auto page = launcher_page_names();

  const std::vector<std::string>* lists[] = {&permitted, &table, &page};
  for (const auto* names : lists) {
    EXPECT_EQ(names->size(), kCommandCount);
    EXPECT_EQ(unique(*names).size(), names->size()) << "a name is listed twice";
  }
  EXPECT_EQ(unique(permitted), unique(table));
  EXPECT_EQ(unique(page), unique(table));
}

}  // namespace
}  // namespace corvella::app
