// Apps that people make themselves, as the launcher hands them over.
#pragma once

#include <string>

namespace corvella::apphost {

struct StoredUserApp {
  std::string slug;
  std::string name;
};

}  // namespace corvella::apphost
