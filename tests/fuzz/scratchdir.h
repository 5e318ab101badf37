/*
 * Gives a fuzz target a private temporary directory as its working directory, with helpers that
 * read, write and list files in it by relative name. EnterScratchDirectory must run before the
 * others, since they all resolve names against the current directory. The directory and the files
 * named to it are removed only by the exit handler it registers.
 */
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzcheck.h"

// A fuzz target's own directory, the current one from its start on, removed at its end with the
// files named.
inline void EnterScratchDirectory(std::vector<std::string> files) {
  // Both are static because the exit handler is a captureless lambda and can reach only statics; a
  // second call replaces them, so every registered handler then cleans the last directory.
  static std::string dir;
  static std::vector<std::string> names;
  const char* tmp = std::getenv("TMPDIR");
  dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/brenvik-fuzz-XXXXXX";
  names = std::move(files);
  Check(mkdtemp(dir.data()) != nullptr && chdir(dir.c_str()) == 0, "a scratch directory");
  std::atexit([] {
    for (const std::string& name : names) std::remove((dir + "/" + name).c_str());
    rmdir(dir.c_str());
  });
}

inline std::string ReadBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteBytes(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Check(out.good(), "the test file is written");
}

// The names in the current directory, sorted.
inline std::vector<std::string> FileNames() {
  std::vector<std::string> names;
  DIR* dir = opendir(".");
  Check(dir != nullptr, "the scratch directory can be read");
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}
