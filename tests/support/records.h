#pragma once
// Test support: the findings record read back with a JSON parser.
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace kestrum::test {

// One object per line; a line that does not parse fails the test run.
inline std::vector<nlohmann::json> ParseRecords(const std::string& jsonLines) {
  std::vector<nlohmann::json> records;
  std::istringstream in(jsonLines);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) records.push_back(nlohmann::json::parse(line));
  }
  return records;
}

inline std::vector<nlohmann::json> RecordsOfType(const std::vector<nlohmann::json>& records,
                                                 const std::string& type) {
  std::vector<nlohmann::json> out;
  for (const nlohmann::json& r : records) {
    if (r.at("type") == type) out.push_back(r);
  }
  return out;
}

}  // namespace kestrum::test
