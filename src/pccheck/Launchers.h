// What the computer check needs to know of programs that run what their
// command line names (script hosts, the command interpreter, loaders): one
// small adapter over the stick check's reading of command lines, so that
// both checks judge a command the same way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirvatol {

// Whether a program, named by its file name or full path, runs what its
// command line names ("wscript.exe", "C:\WINDOWS\system32\cmd.exe").
bool IsLauncher(std::string_view program);

// The full paths ("X:\...") a command line names, its program included:
// every token and every part of one before a comma (a loader's
// "file,entry"). Relative names, network paths, switches and names still
// holding %variables% are left out. Only candidates: the caller asks which
// exist.
std::vector<std::string> FilesNamedBy(std::string_view commandLine);

}  // namespace mirvatol
