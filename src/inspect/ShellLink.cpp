#include "inspect/ShellLink.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/Utf.h"

namespace mirvatol {

namespace {

constexpr std::size_t kHeaderSize = 0x4C;
constexpr unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// LinkFlags.
constexpr std::uint32_t kHasIdList = 0x1;
constexpr std::uint32_t kHasLinkInfo = 0x2;
constexpr std::uint32_t kHasName = 0x4;
constexpr std::uint32_t kHasRelativePath = 0x8;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kHasArguments = 0x20;
constexpr std::uint32_t kHasIconLocation = 0x40;
constexpr std::uint32_t kIsUnicode = 0x80;

// LinkInfoFlags.
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr std::uint32_t kCommonNetworkRelativeLink = 0x2;

constexpr std::uint32_t kEnvironmentBlock = 0xA0000001;
constexpr std::size_t kEnvironmentBlockSize = 0x314;
constexpr std::uint32_t kFileEntryExtension = 0xBEEF0004;

// Every read goes through these: count bytes at pos, or nothing.
bool Fits(std::string_view bytes, std::size_t pos, std::size_t count) {
    return pos <= bytes.size() && count <= bytes.size() - pos;
}

std::uint8_t U8(std::string_view bytes, std::size_t pos) {
    return static_cast<std::uint8_t>(bytes[pos]);
}

std::uint16_t U16(std::string_view bytes, std::size_t pos) {
    return static_cast<std::uint16_t>(U8(bytes, pos) | U8(bytes, pos + 1) << 8);
}

std::uint32_t U32(std::string_view bytes, std::size_t pos) {
    return static_cast<std::uint32_t>(U16(bytes, pos)) | static_cast<std::uint32_t>(U16(bytes, pos + 2)) << 16;
}

// ANSI bytes: ASCII stays, every other byte is taken as Latin-1.
std::string FromAnsi(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

// The text before the first NUL character, or all of it.
std::string_view BeforeNul(std::string_view text, bool unicode) {
    if (!unicode) return text.substr(0, text.find('\0'));
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        if (U16(text, i) == 0) return text.substr(0, i);
    }
    return text;
}

std::string Decode(std::string_view text, bool unicode) {
    return unicode ? Utf16LeToUtf8(text) : FromAnsi(text);
}

// A NUL-terminated string at pos inside region. Nothing when pos lies outside
// or the NUL is missing: a string cut short is not read at all.
std::optional<std::string> TerminatedString(std::string_view region, std::size_t pos, bool unicode) {
    if (pos >= region.size()) return std::nullopt;
    const std::string_view rest = region.substr(pos);
    const std::string_view text = BeforeNul(rest, unicode);
    const std::size_t terminator = unicode ? 2 : 1;
    if (text.size() + terminator > rest.size()) return std::nullopt;
    return Decode(text, unicode);
}

// --- LinkTargetIDList ---

// "X:\" from a drive item (type 0x2F and its kin), after the item's size.
std::optional<std::string> DriveOf(std::string_view item) {
    if (!Fits(item, 2, 4)) return std::nullopt;
    const std::uint8_t type = U8(item, 2);
    const char letter = item[3];
    const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    if ((type & 0xF0) != 0x20 || !isLetter || item[4] != ':' || item[5] != '\\') return std::nullopt;
    return std::string{letter, ':', '\\'};
}

// The long name of a file entry's 0xBEEF0004 extension block; where the name
// lies depends on the block's version.
std::optional<std::string> LongNameOf(std::string_view block) {
    const std::uint16_t version = U16(block, 2);
    std::size_t pos = 18;
    if (version >= 7) pos += 18;  // a reserved word, the NTFS file reference, 8 reserved bytes
    if (version >= 3) pos += 2;   // the size of the localized name
    if (version >= 9) pos += 4;
    if (version >= 8) pos += 4;
    return TerminatedString(block, pos, true);
}

// The name a file-system item (type 0x30-0x3F) gives: the long name of its
// extension block, else its short name. Nothing for any other item.
std::optional<std::string> FileEntryName(std::string_view item) {
    if (!Fits(item, 2, 1)) return std::nullopt;
    const std::uint8_t type = U8(item, 2);
    if ((type & 0xF0) != 0x30) return std::nullopt;
    const bool unicode = (type & 0x04) != 0;
    constexpr std::size_t kNameAt = 14;
    std::optional<std::string> name = TerminatedString(item, kNameAt, unicode);
    if (!name) return std::nullopt;
    const std::size_t rawSize = BeforeNul(item.substr(kNameAt), unicode).size() + (unicode ? 2 : 1);
    std::size_t pos = (kNameAt + rawSize + 1) & ~std::size_t{1};
    while (Fits(item, pos, 8)) {
        const std::size_t size = U16(item, pos);
        if (size < 8 || !Fits(item, pos, size)) break;
        if (U32(item, pos + 4) == kFileEntryExtension) {
            std::optional<std::string> longName = LongNameOf(item.substr(pos, size));
            if (longName && !longName->empty()) return longName;
            break;
        }
        pos += size;
    }
    if (name->empty()) return std::nullopt;
    return name;
}

// The path the items spell: root folder items, one drive item, then
// file-system items. An item of any other kind ends the spelling; without a
// drive item there is no path.
std::string PathOfIdList(std::string_view items) {
    std::string path;
    bool haveDrive = false;
    std::size_t pos = 0;
    while (Fits(items, pos, 2)) {
        const std::size_t size = U16(items, pos);
        if (size < 3 || !Fits(items, pos, size)) break;  // the terminator, or no type byte
        const std::string_view item = items.substr(pos, size);
        pos += size;
        if (!haveDrive) {
            if (U8(item, 2) == 0x1F) continue;  // a root folder, such as My Computer
            std::optional<std::string> drive = DriveOf(item);
            if (!drive) return std::string();
            path = *drive;
            haveDrive = true;
            continue;
        }
        std::optional<std::string> name = FileEntryName(item);
        if (!name) break;
        if (path.back() != '\\') path += '\\';
        path += *name;
    }
    return path;
}

// --- LinkInfo ---

// A string of the LinkInfo at the offset read from offsetAt. Nothing when the
// offset points outside the LinkInfo or the string has no end inside it.
std::optional<std::string> LinkInfoString(std::string_view info, std::size_t offsetAt, bool unicode) {
    if (!Fits(info, offsetAt, 4)) return std::nullopt;
    const std::uint32_t offset = U32(info, offsetAt);
    if (offset == 0) return std::nullopt;
    return TerminatedString(info, offset, unicode);
}

// The Unicode string where the header has its offset and it reads, else the
// ANSI one.
std::optional<std::string> PreferUnicode(std::string_view info, std::uint32_t headerSize, std::size_t ansiAt,
                                         std::size_t unicodeAt) {
    if (headerSize >= 0x24) {
        std::optional<std::string> wide = LinkInfoString(info, unicodeAt, true);
        if (wide) return wide;
    }
    return LinkInfoString(info, ansiAt, false);
}

std::string JoinPath(std::string base, const std::string& suffix) {
    if (!base.empty() && !suffix.empty() && base.back() != '\\' && suffix.front() != '\\') base += '\\';
    return base + suffix;
}

// The server share of a CommonNetworkRelativeLink at offset.
std::optional<std::string> NetNameOf(std::string_view info, std::uint32_t offset) {
    if (offset == 0 || !Fits(info, offset, 0x14)) return std::nullopt;
    const std::uint32_t size = U32(info, offset);
    if (size < 0x14 || !Fits(info, offset, size)) return std::nullopt;
    const std::string_view link = info.substr(offset, size);
    const std::uint32_t netNameOffset = U32(link, 8);
    if (netNameOffset > 0x14) {
        std::optional<std::string> wide = LinkInfoString(link, 0x14, true);
        if (wide) return wide;
    }
    return LinkInfoString(link, 8, false);
}

// The target the LinkInfo names: the local base path joined with the common
// suffix, or the network share joined with it.
std::string TargetOfLinkInfo(std::string_view info) {
    if (!Fits(info, 0, 0x1C)) return std::string();
    const std::uint32_t headerSize = U32(info, 4);
    const std::uint32_t flags = U32(info, 8);
    const std::optional<std::string> suffix = PreferUnicode(info, headerSize, 0x18, 0x20);
    if (!suffix) return std::string();
    if (flags & kVolumeIdAndLocalBasePath) {
        const std::optional<std::string> base = PreferUnicode(info, headerSize, 0x10, 0x1C);
        if (base && !base->empty()) return JoinPath(*base, *suffix);
    }
    if (flags & kCommonNetworkRelativeLink) {
        const std::optional<std::string> share = NetNameOf(info, U32(info, 0x14));
        if (share && !share->empty()) return JoinPath(*share, *suffix);
    }
    return std::string();
}

// --- ExtraData ---

std::string TargetOfEnvironmentBlock(std::string_view block) {
    const std::string_view wide = BeforeNul(block.substr(0x10C, 520), true);
    if (!wide.empty()) return Utf16LeToUtf8(wide);
    return FromAnsi(BeforeNul(block.substr(8, 260), false));
}

class LinkReader {
public:
    explicit LinkReader(std::string_view bytes) : bytes_(bytes) {}

    ParsedLink Read() {
        if (!Fits(bytes_, 0, 4 + sizeof kLinkClsid)) return result_;
        if (U32(bytes_, 0) != kHeaderSize) return result_;
        for (std::size_t i = 0; i < sizeof kLinkClsid; ++i) {
            if (U8(bytes_, 4 + i) != kLinkClsid[i]) return result_;
        }
        result_.status = LinkStatus::Ok;
        ReadAll();
        ChooseTarget();
        return result_;
    }

private:
    // Each part returns false where it cannot go on: when it runs past the
    // end (the status then says so), or when nothing after it can be found.
    void ReadAll() {
        if (!Fits(bytes_, 0, kHeaderSize)) {
            Cut();
            return;
        }
        flags_ = U32(bytes_, 0x14);
        pos_ = kHeaderSize;
        if ((flags_ & kHasIdList) && !ReadIdList()) return;
        if ((flags_ & kHasLinkInfo) && !ReadLinkInfo()) return;
        if (!ReadStrings()) return;
        ReadExtraData();
    }

    bool Cut() {
        result_.status = LinkStatus::Truncated;
        return false;
    }

    bool ReadIdList() {
        if (!Fits(bytes_, pos_, 2)) return Cut();
        const std::size_t size = U16(bytes_, pos_);
        pos_ += 2;
        // Spelled from a whole list only: the items before a cut would name
        // one of the target's folders instead.
        if (!Fits(bytes_, pos_, size)) return Cut();
        idListPath_ = PathOfIdList(bytes_.substr(pos_, size));
        pos_ += size;
        return true;
    }

    bool ReadLinkInfo() {
        if (!Fits(bytes_, pos_, 4)) return Cut();
        const std::size_t size = U32(bytes_, pos_);
        if (!Fits(bytes_, pos_, size)) return Cut();
        // Smaller than its own size field: what follows cannot be found.
        if (size < 4) return false;
        linkInfoTarget_ = TargetOfLinkInfo(bytes_.substr(pos_, size));
        pos_ += size;
        return true;
    }

    // The counted strings, in the order of their flags. A string is kept
    // whole or not at all; it ends at a NUL character as Windows would read it.
    bool ReadStrings() {
        const bool unicode = (flags_ & kIsUnicode) != 0;
        struct Field {
            std::uint32_t flag;
            std::string* text;
        };
        std::string name;
        ShellLinkInfo& link = result_.link;
        const Field fields[] = {
            {kHasName, &name},
            {kHasRelativePath, &link.relativePath},
            {kHasWorkingDir, &link.workingDirectory},
            {kHasArguments, &link.arguments},
            {kHasIconLocation, &link.iconLocation},
        };
        for (const Field& field : fields) {
            if (!(flags_ & field.flag)) continue;
            if (!Fits(bytes_, pos_, 2)) return Cut();
            const std::size_t length = std::size_t{U16(bytes_, pos_)} * (unicode ? 2 : 1);
            pos_ += 2;
            if (!Fits(bytes_, pos_, length)) return Cut();
            *field.text = Decode(BeforeNul(bytes_.substr(pos_, length), unicode), unicode);
            pos_ += length;
        }
        return true;
    }

    // Blocks up to the terminal block; only the environment block is read.
    void ReadExtraData() {
        while (true) {
            if (!Fits(bytes_, pos_, 4)) {
                Cut();
                return;
            }
            const std::size_t size = U32(bytes_, pos_);
            if (size < 4) return;
            if (!Fits(bytes_, pos_, size)) {
                Cut();
                return;
            }
            if (size < 8) return;  // no room for a signature: nothing readable follows
            const std::string_view block = bytes_.substr(pos_, size);
            if (U32(block, 4) == kEnvironmentBlock && size >= kEnvironmentBlockSize && !haveEnvironment_) {
                result_.link.environmentTarget = TargetOfEnvironmentBlock(block);
                haveEnvironment_ = true;
            }
            pos_ += size;
        }
    }

    void ChooseTarget() {
        ShellLinkInfo& link = result_.link;
        if (!linkInfoTarget_.empty()) {
            link.target = linkInfoTarget_;
        } else if (!link.environmentTarget.empty()) {
            link.target = link.environmentTarget;
        } else {
            link.target = idListPath_;
        }
    }

    std::string_view bytes_;
    ParsedLink result_;
    std::uint32_t flags_ = 0;
    std::size_t pos_ = 0;
    bool haveEnvironment_ = false;
    std::string idListPath_;
    std::string linkInfoTarget_;
};

}  // namespace

ParsedLink ParseShellLink(std::string_view bytes) {
    return LinkReader(bytes).Read();
}

}  // namespace mirvatol
