#include "clean/RestoreList.h"

#include <array>
#include <cstdlib>

#include "base/Utf.h"

namespace mirvatol {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr char kTitle[] = "Mirvatol 恢复清单";
constexpr char kExplanation[] =
    "每行是一项更改：更改、原来的位置、现在的位置、原来的属性，用制表符分开。"
    "“撤销清除”按这份清单把每一项改回去。";
constexpr char kLineEnd[] = "\r\n";
constexpr char kUndone[] = "已撤销";
constexpr char kUnchanged[] = "未做更改";

struct KindName {
    ChangeKind kind;
    const char* name;
};
constexpr std::array<KindName, 3> kKindNames = {{
    {ChangeKind::Move, "移动"},
    {ChangeKind::Attributes, "属性"},
    {ChangeKind::Rename, "改名"},
}};


// Paths keep every character but those that would break a line or a field:
// control characters and '%' are written as %XX.
std::string Escape(const std::string& path) {
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%') {
            out += "%" + Hex(byte, 2);
        } else {
            out += c;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

}  // namespace

std::string TimeText(const LocalTime& t, bool forName) {
    const auto two = [](int value) { return Digits(static_cast<unsigned>(value), 2); };
    const char* dash = forName ? "" : "-";
    const char* colon = forName ? "" : ":";
    return Digits(static_cast<unsigned>(t.year), 4) + dash + two(t.month) + dash + two(t.day) + (forName ? "-" : " ") +
           two(t.hour) + colon + two(t.minute) + colon + two(t.second);
}

std::string RestoreListHeader(const std::string& root, const LocalTime& time) {
    return std::string(kBom) + kTitle + "\t" + Escape(root) + "\t" + TimeText(time) + kLineEnd + kExplanation +
           kLineEnd;
}

std::string RestoreListLine(const Change& change) {
    const char* name = "";
    for (const KindName& kind : kKindNames) {
        if (kind.kind == change.kind) name = kind.name;
    }
    const std::string attributes = "0x" + Hex(change.attributes, 8);
    return std::string(name) + "\t" + Escape(change.from) + "\t" + Escape(change.to) + "\t" + attributes +
           kLineEnd;
}

std::string UndoneLine(const LocalTime& time) { return std::string(kUndone) + "\t" + TimeText(time) + kLineEnd; }

std::string UnchangedLine(const LocalTime& time) {
    return std::string(kUnchanged) + "\t" + TimeText(time) + kLineEnd;
}

RestoreList ParseRestoreList(std::string_view bytes) {
    RestoreList list;
    if (bytes.compare(0, 3, kBom) == 0) bytes.remove_prefix(3);
    if (bytes.compare(0, std::string_view(kTitle).size(), kTitle) != 0) return list;
    list.valid = true;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string_view> fields = Fields(line);
        if (fields[0] == kUndone) {
            list.undone = true;
            continue;
        }
        if (fields[0] == kUnchanged) {
            list.unchanged = true;
            continue;
        }
        if (fields.size() != 4) continue;
        for (const KindName& kind : kKindNames) {
            if (fields[0] != kind.name) continue;
            Change change{kind.kind, Unescape(fields[1]), Unescape(fields[2]), 0};
            change.attributes = static_cast<std::uint32_t>(std::strtoul(std::string(fields[3]).c_str(), nullptr, 16));
            list.changes.push_back(change);
        }
    }
    return list;
}

}  // namespace mirvatol
