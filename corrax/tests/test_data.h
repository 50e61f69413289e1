// Reads the tab-separated test vectors in tests/data: one row per line, '#' lines skipped.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace corrax::testing_data {

// Loads one test table into memory as rows of text fields, giving no rows when the file cannot be
// opened, since the first getline then fails.
inline std::vector<std::vector<std::string>> read_tsv(const std::string& file) {
  std::ifstream in(std::string(CORRAX_TEST_DATA) + "/" + file);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> row;
    std::size_t start = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', start);
      // For the last field tab is npos, and npos - start still reaches past the end, so substr
      // takes the rest.
      row.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace corrax::testing_data
