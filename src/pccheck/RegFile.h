// Registry changes as an import file for the system registry editor, which
// makes every change the program makes to the registry: removals ("name"=-)
// and values written back with their type and bytes. UTF-16LE with its
// byte-order mark, so that names and texts outside the code page survive.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace mirvatol {

struct RegistryEdit {
    RegistryRoot root = RegistryRoot::CurrentUser;
    std::string subKey;
    std::string name;                    // empty: the key's default value
    std::optional<RegistryValue> value;  // what to set: type and data; none: remove it
};

// Whether the editor can be told this edit: an import file has no way to
// write a line break or other control character in a key's or value's name.
bool Importable(const RegistryEdit& edit);

// The import file's bytes, one key line per edit.
std::string RegistryImportBytes(const std::vector<RegistryEdit>& edits);

// UTF-8 (or WTF-8) to UTF-16LE bytes, without a final NUL.
std::string Utf16LeOf(std::string_view text);

}  // namespace mirvatol
