#include "pccheck/PcRestoreList.h"

#include <cstdlib>

#include "clean/RestoreList.h"
#include "base/Utf.h"

namespace mirvatol {

namespace {

constexpr char kTitle[] = "Mirvatol 恢复清单（本机）";
constexpr char kExplanation[] =
    "每行是一项更改，用制表符分开：结束的进程（不会重新启动）；注册表值的根键、键、名称、原来的类型和数据"
    "（类型为 - 表示原来没有这个值）；移入隔离区的文件的原位置、现位置和原来的属性。"
    "“撤销清除”按这份清单把每一项改回去。";
constexpr char kEnded[] = "结束进程";
constexpr char kRegistry[] = "注册表";
constexpr char kMoved[] = "移动";
constexpr char kNoValue[] = "-";

std::string HexBytes(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) out += Hex(static_cast<unsigned char>(c), 2);
    return out;
}

std::optional<std::string> FromHexBytes(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

std::uint32_t Number(std::string_view text) {
    return static_cast<std::uint32_t>(std::strtoul(std::string(text).c_str(), nullptr, 0));
}

}  // namespace

std::string PcRestoreListHeader(const LocalTime& time) {
    return std::string(kRestoreListBom) + kTitle + "\t" + TimeText(time) + kRestoreListLineEnd + kExplanation +
           kRestoreListLineEnd;
}

std::string PcRestoreListLine(const PcChange& change) {
    switch (change.kind) {
        case PcChangeKind::EndProcess:
            return std::string(kEnded) + "\t" + EscapeField(change.from) + "\t" + std::to_string(change.id) +
                   kRestoreListLineEnd;
        case PcChangeKind::Registry: {
            const std::string root = change.root == RegistryRoot::LocalMachine ? "HKLM" : "HKCU";
            const std::string type = change.old ? std::to_string(change.old->type) : kNoValue;
            const std::string data = change.old ? HexBytes(change.old->data) : "";
            return std::string(kRegistry) + "\t" + root + "\t" + EscapeField(change.subKey) + "\t" + EscapeField(change.name) +
                   "\t" + type + "\t" + data + kRestoreListLineEnd;
        }
        case PcChangeKind::Move:
            return std::string(kMoved) + "\t" + EscapeField(change.from) + "\t" + EscapeField(change.to) + "\t0x" +
                   Hex(change.attributes, 8) + kRestoreListLineEnd;
    }
    return {};
}

PcRestoreList ParsePcRestoreList(std::string_view bytes) {
    PcRestoreList list;
    const std::optional<std::string_view> body = RestoreListBody(bytes, kTitle);
    if (!body) return list;
    list.valid = true;
    for (const std::vector<std::string_view>& fields : RestoreListRows(*body, list.undone, list.unchanged)) {
        PcChange change;
        if (fields[0] == kEnded && fields.size() == 3) {
            change.kind = PcChangeKind::EndProcess;
            change.from = UnescapeField(fields[1]);
            change.id = Number(fields[2]);
            list.changes.push_back(change);
        } else if (fields[0] == kRegistry && fields.size() == 6 && (fields[1] == "HKCU" || fields[1] == "HKLM")) {
            change.kind = PcChangeKind::Registry;
            change.root = fields[1] == "HKLM" ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser;
            change.subKey = UnescapeField(fields[2]);
            change.name = UnescapeField(fields[3]);
            if (fields[4] != kNoValue) {
                const std::optional<std::string> data = FromHexBytes(fields[5]);
                if (!data) continue;
                change.old = RegistryValue{change.name, Number(fields[4]), *data,
                                           static_cast<std::uint32_t>(data->size()), 0};
            }
            list.changes.push_back(change);
        } else if (fields[0] == kMoved && fields.size() == 4) {
            change.kind = PcChangeKind::Move;
            change.from = UnescapeField(fields[1]);
            change.to = UnescapeField(fields[2]);
            change.attributes = Number(fields[3]);
            list.changes.push_back(change);
        }
    }
    return list;
}

}  // namespace mirvatol
