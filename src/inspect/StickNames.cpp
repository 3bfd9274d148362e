#include "inspect/StickNames.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/Utf.h"

namespace mirvatol {

namespace {

constexpr std::array<std::string_view, 14> kProgramExtensions = {
    ".exe", ".scr", ".pif", ".com", ".bat", ".cmd", ".vbs",
    ".vbe", ".js",  ".jse", ".wsf", ".wsh", ".dll", ".hta"};
constexpr std::array<std::string_view, 3> kFolderIconExtensions = {".exe", ".scr", ".com"};
constexpr std::array<std::string_view, 3> kRecycleBins = {"recycler", "recycled", "$recycle.bin"};
// What Windows, macOS and this program keep in a root (lower-case); "._"
// names are macOS's too.
constexpr std::array<std::string_view, 13> kSystemsOwnNames = {
    "system volume information", "recycler", "recycled", "$recycle.bin", "desktop.ini",
    "thumbs.db", ".ds_store", ".trashes", ".spotlight-v100", ".fseventsd", "autorun.inf",
    ".metadata_never_index", kQuarantineFolder};
constexpr std::array<std::string_view, 4> kDeviceNames = {"con", "prn", "aux", "nul"};

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool ShowsNothing(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || c == 0x034F || c == 0x115F ||
           c == 0x1160 || c == 0x17B4 || c == 0x17B5 || c == 0x180E || (c >= 0x2000 && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x2800 ||
           c == 0x3000 || c == 0x3164 || c == 0xFEFF || c == 0xFFA0 || (c >= 0xD800 && c <= 0xDFFF) ||
           c == 0xFFFD || c == ' ';
}

bool EndsInDotOrSpace(std::string_view name) {
    return !name.empty() && (name.back() == '.' || name.back() == ' ');
}

bool IsDeviceName(std::string_view name) {
    std::string stem = AsciiLower(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    if (Contains(kDeviceNames, stem)) return true;
    return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string BaseNameOf(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string StemOf(std::string_view name) {
    const std::size_t dot = name.find_last_of('.');
    return AsciiLower(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

std::string ExtensionOf(std::string_view name) {
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos || dot == 0 ? std::string() : AsciiLower(name.substr(dot));
}

bool IsShortcutName(std::string_view name) { return ExtensionOf(name) == ".lnk"; }

bool IsProgramName(std::string_view name) { return Contains(kProgramExtensions, ExtensionOf(name)); }

bool IsFolderIconName(std::string_view name) {
    return Contains(kFolderIconExtensions, ExtensionOf(name));
}

bool IsRecycleBinName(std::string_view lowerName) { return Contains(kRecycleBins, lowerName); }

bool IsSidName(std::string_view name) {
    // "S-" then groups of digits separated by single dashes, at least two.
    if (name.size() < 5 || (name[0] != 'S' && name[0] != 's') || name[1] != '-') return false;
    int groups = 0;
    bool inDigits = false;
    for (std::size_t i = 2; i < name.size(); ++i) {
        if (name[i] >= '0' && name[i] <= '9') {
            if (!inDigits) ++groups;
            inDigits = true;
        } else if (name[i] == '-' && inDigits) {
            inDigits = false;
        } else {
            return false;
        }
    }
    return inDigits && groups >= 2;
}

bool IsRecycleBinEntryName(std::string_view name) {
    const std::string lower = AsciiLower(name);
    if (lower == "desktop.ini" || lower == "info2" || lower == "info") return true;
    const auto startsWith = [&](std::string_view prefix) {
        return lower.size() > prefix.size() && lower.compare(0, prefix.size(), prefix) == 0;
    };
    return startsWith("dc") || startsWith("$i") || startsWith("$r");
}

bool IsSystemsOwnName(std::string_view name) {
    const std::string lower = AsciiLower(name);
    return Contains(kSystemsOwnNames, lower) || lower.compare(0, 2, "._") == 0;
}

bool IsInvisibleName(std::string_view name) {
    if (name.empty() || EndsInDotOrSpace(name)) return true;
    for (std::size_t at = 0; at < name.size();) {
        if (!ShowsNothing(NextCodePoint(name, at))) return false;
    }
    return true;
}

bool IsUnreachableName(std::string_view name) {
    if (EndsInDotOrSpace(name) || IsDeviceName(name)) return true;
    for (std::size_t at = 0; at < name.size();) {
        const char32_t c = NextCodePoint(name, at);
        if ((c >= 0xD800 && c <= 0xDFFF) || c < 0x20) return true;
        if (c < 0x80 && std::string_view("<>:\"|?*/\\").find(static_cast<char>(c)) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

std::string VisiblePath(std::string_view path) {
    std::string shown;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(start, end - start);
        if (name.empty() || !IsInvisibleName(name) || (name.size() == 2 && name[1] == ':')) {
            shown += name;
        } else {
            for (std::size_t at = 0; at < name.size();) {
                const std::size_t from = at;
                const char32_t c = NextCodePoint(name, at);
                if (ShowsNothing(c)) {
                    shown += "[U+" + Hex(static_cast<unsigned>(c), 4) + "]";
                } else {
                    shown += name.substr(from, at - from);
                }
            }
        }
        if (end < path.size()) shown += '\\';
        start = end + 1;
    }
    return shown;
}

std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::string NormalizeRoot(std::string_view root) {
    std::string normal = "?:\\";
    if (!root.empty()) normal[0] = static_cast<char>(AsciiLower(root.substr(0, 1))[0] - 'a' + 'A');
    return normal;
}

std::vector<std::string> SplitCommandTokens(std::string_view line) {
    std::vector<std::string> tokens;
    std::string token;
    bool quoted = false;
    bool inToken = false;
    const auto end = [&] {
        if (inToken) tokens.push_back(token);
        token.clear();
        inToken = false;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
            inToken = true;
        } else if (!quoted && IsBlank(c)) {
            end();
        } else if (!quoted && (c == '&' || c == '|')) {
            end();
            std::size_t run = i;
            while (run < line.size() && (line[run] == '&' || line[run] == '|')) ++run;
            tokens.emplace_back(line.substr(i, run - i));
            i = run - 1;
        } else {
            token += c;
            inToken = true;
        }
    }
    end();
    return tokens;
}

std::string QuoteIfNeeded(const std::string& text) {
    return text.find_first_of(" \t") == std::string::npos ? text : "\"" + text + "\"";
}

namespace {

// A path relative to folder (on the drive of root), with "." and ".." taken
// as Windows takes them but never above the root. Empty when nothing is left.
std::string Resolve(const std::string& root, const std::string& folder, std::string_view relative) {
    std::vector<std::string> parts;
    const auto add = [&](std::string_view text) {
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t stop = text.find_first_of("\\/", start);
            if (stop == std::string_view::npos) stop = text.size();
            const std::string_view part = text.substr(start, stop - start);
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.emplace_back(part);
            }
            start = stop + 1;
        }
    };
    add(std::string_view(folder).substr(root.size()));
    add(relative);
    if (parts.empty()) return {};
    std::string path = root;
    for (std::size_t i = 0; i < parts.size(); ++i) path += (i ? "\\" : "") + parts[i];
    return path;
}

bool OnDrive(std::string_view path, const std::string& root) {
    return path.size() >= 2 && path[1] == ':' && AsciiLower(path.substr(0, 1)) == AsciiLower(root.substr(0, 1));
}

void AddPathsOf(std::string_view token, const std::string& root, const std::string& base,
                std::vector<std::string>& paths) {
    if (token.empty() || token.find('%') != std::string_view::npos ||
        token.find("://") != std::string_view::npos || token.compare(0, 2, "\\\\") == 0) {
        return;
    }
    std::string path;
    if (token.size() >= 2 && token[1] == ':') {
        if (!OnDrive(token, root)) return;
        path = Resolve(root, root, token.substr(2));
    } else if (token[0] == '\\') {
        path = Resolve(root, root, token);
    } else {
        if (!OnDrive(base, root)) return;
        path = Resolve(root, base, token);
        // Started from elsewhere, a relative name may mean the root.
        if (AsciiLower(base) != AsciiLower(root)) {
            const std::string fromRoot = Resolve(root, root, token);
            if (!fromRoot.empty()) paths.push_back(fromRoot);
        }
    }
    if (!path.empty()) paths.push_back(path);
}

}  // namespace

std::vector<std::string> PathsNamedBy(std::string_view commandLine, const std::string& root,
                                      const std::string& base) {
    std::vector<std::string> paths;
    for (const std::string& token : SplitCommandTokens(commandLine)) {
        if (token.empty() || token[0] == '/' || token[0] == '-' || token[0] == '&' || token[0] == '|') {
            continue;
        }
        AddPathsOf(token, root, base, paths);
        const std::size_t comma = token.find(',');
        if (comma != std::string::npos) AddPathsOf(std::string_view(token).substr(0, comma), root, base, paths);
    }
    return paths;
}

}  // namespace mirvatol
