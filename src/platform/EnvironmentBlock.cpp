#include "platform/EnvironmentBlock.h"

#include <algorithm>

namespace mirvatol {

namespace {

std::u16string UpperName(const std::u16string& entry) {
    std::u16string name = VariableName(entry);
    for (char16_t& c : name) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return name;
}

}  // namespace

std::u16string VariableName(const std::u16string& entry) { return entry.substr(0, entry.find(u'=', 1)); }

std::vector<std::u16string> ChangedEnvironment(std::vector<std::u16string> inherited,
                                               const std::vector<std::u16string>& changes) {
    for (const std::u16string& change : changes) {
        const std::u16string name = UpperName(change);
        inherited.erase(std::remove_if(inherited.begin(), inherited.end(),
                                       [&name](const std::u16string& entry) { return UpperName(entry) == name; }),
                        inherited.end());
        inherited.push_back(change);
    }
    std::stable_sort(inherited.begin(), inherited.end(), [](const std::u16string& a, const std::u16string& b) {
        return UpperName(a) < UpperName(b);
    });
    return inherited;
}

}  // namespace mirvatol
