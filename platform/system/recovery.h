#pragma once

#include <string>
#include <vector>

#include "fileio.h"

namespace fileio {

// Under the folder's lock: carries out the record a killed save of this user's left, where it and
// every file it names are exactly what that save made, and removes the program's own leftovers
// (see RecoverFiles). `files` are the plain names of the files in the folder.
void RecoverFolder(const Folder& folder, const std::string& tag,
                   const std::vector<std::string>& files);

// Says once on standard error that a file in the folder is left alone, and why.
void ReportLeftAlone(const Folder& folder, const std::string& tag, const std::string& name,
                     const std::string& why);

}  // namespace fileio
