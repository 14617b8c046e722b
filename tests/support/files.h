// SPDX-License-Identifier: MIT
// Files and folders as the tests read them.
#ifndef TESTS_SUPPORT_FILES_H
#define TESTS_SUPPORT_FILES_H

#include <dirent.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// Reads a whole file; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The names in the folder DIR but "." and "..", sorted; empty when it cannot be read.
inline std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// The paths of the entries in DIR but hidden ones, sorted by name (a fuzz corpus, say).
inline std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> files;
  for (const std::string& name : names_in(dir))
    if (name[0] != '.') files.push_back(dir + "/" + name);
  return files;
}

}  // namespace testing_support

#endif
