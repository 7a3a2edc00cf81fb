// Parses every input of the URL conformance data against its base, as bench/url_parse_node.mjs
// does with Node's URL; scripts/bench-url.sh compares the two. Each iteration is one pass over
// all cases, and items_per_second counts parsed URLs.
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "url/url.h"

namespace {

struct Case {
  std::string input;
  std::optional<std::string> base;
};

// The data holds lone surrogate escapes; a caller of the parser sees them as U+FFFD, as Node's URL
// does, and the JSON reader would refuse them, so they are replaced before reading.
std::string replace_lone_surrogate_escapes(const std::string& json) {
  auto hex4 = [&](size_t at) -> long {
    if (at + 4 > json.size()) return -1;
    for (size_t i = at; i < at + 4; ++i) {
      if (!std::isxdigit(static_cast<unsigned char>(json[i]))) return -1;
    }
    return std::stol(json.substr(at, 4), nullptr, 16);
  };
  std::string out;
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\\' || i + 1 >= json.size()) {
      out.push_back(json[i]);
      continue;
    }
    const long unit = json[i + 1] == 'u' ? hex4(i + 2) : -1;
    if (unit < 0) {
      out.append(json, i, 2);
      ++i;
      continue;
    }
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool paired = high && json.compare(i + 6, 2, "\\u") == 0 && hex4(i + 8) >= 0xDC00 &&
                        hex4(i + 8) <= 0xDFFF;
    if (paired) {
      out.append(json, i, 12);
      i += 11;
    } else {
      out.append(unit >= 0xD800 && unit <= 0xDFFF ? "\\uFFFD" : json.substr(i, 6));
      i += 5;
    }
  }
  return out;
}

std::vector<Case> load_cases() {
  std::ifstream in(CORVELLA_TESTDATA_DIR "/url/urltestdata.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<Case> cases;
  for (const auto& test : nlohmann::json::parse(replace_lone_surrogate_escapes(text.str()))) {
    if (!test.is_object()) continue;
    Case c{test["input"].get<std::string>(), std::nullopt};
    if (test["base"].is_string()) c.base = test["base"].get<std::string>();
    cases.push_back(std::move(c));
  }
  return cases;
}

void BM_ParseConformanceInputs(benchmark::State& state) {
  const std::vector<Case> cases = load_cases();
  if (cases.empty()) {
    state.SkipWithError("no conformance data");
    return;
  }
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const Case& c : cases) {
      // Node's URL keeps the serialised form, so it is built here too.
      const auto url =
          c.base ? corvella::core::parse_url(c.input, *c.base) : corvella::core::parse_url(c.input);
      if (url) bytes += url->href().size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cases.size()));
  state.counters["urls"] = static_cast<double>(cases.size());
}
BENCHMARK(BM_ParseConformanceInputs);

}  // namespace
