// The environment a started program gets, as plain C++: the entries the
// program inherits with the changes made, in the order of an environment
// block.
#pragma once

#include <string>
#include <vector>

namespace mirvatol {

// The name of an entry "NAME=value"; entries of the current drives' folders
// ("=C:=C:\dir") keep their leading '=' in the name.
std::u16string VariableName(const std::u16string& entry);

// The inherited entries with each change ("NAME=value") put in place of the
// entry of the same name, compared without regard to case, or added. Sorted
// as Windows sorts an environment block: by name, upper-cased, in code-unit
// order, so that "__COMPAT_LAYER" comes after "windir" ('_' lies between the
// upper- and the lower-case letters). Only ASCII letters are upper-cased:
// names outside ASCII keep the order of their code units.
std::vector<std::u16string> ChangedEnvironment(std::vector<std::u16string> inherited,
                                               const std::vector<std::u16string>& changes);

}  // namespace mirvatol
