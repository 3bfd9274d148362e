/*
 * Builds Windows shortcut files byte by byte in memory and checks what ParseShellLink reads from
 * them. Small writers produce ID list items, LinkInfo records and extra blocks, a LinkParts
 * gathers them, and Build sets the matching flags, joins the parts and notes where they end. The
 * table from LinkCases feeds two tests, one that compares whole links and one that cuts them at
 * each byte, so a case added there has to hold for both. Where a size or offset must contradict
 * the bytes, HostileCases writes the link by hand, because Build computes sizes that agree. The
 * tests share only constants and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspect/ShellLink.h"

namespace mirvatol {
namespace {

// --- Shortcut bytes, put together the way Windows lays them out ---

constexpr std::uint32_t kIdList = 0x1, kLinkInfo = 0x2, kName = 0x4, kRelativePath = 0x8,
                        kWorkingDir = 0x10, kArguments = 0x20, kIconLocation = 0x40, kUnicode = 0x80,
                        kExpString = 0x200;

// Low byte first, and bits above the sixteenth are dropped, so a size over 0xFFFF would be written
// wrong without any error. Le16(0x1234) gives the bytes 34 12.
std::string Le16(std::uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
}

// The low half goes first, so Le32(0x314) gives 14 03 00 00.
std::string Le32(std::uint32_t v) {
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}

// Writes code units as they stand, so lone surrogates survive into the bytes. It adds no NUL:
// callers append Le16(0) where the format ends a string that way, and leave it out where a count
// precedes the text.
std::string Utf16(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) out += Le16(c);
    return out;
}

// Each character's low byte: how the tests write ANSI (Latin-1) text.
std::string Ansi(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) out += static_cast<char>(c & 0xFF);
    return out;
}

// Takes two digits at a time; an odd last digit is ignored, and std::stoi throws when a pair does
// not start with a hex digit.
std::string Hex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return out;
}

// The size field, the 16-byte class ID and the flags fill the first 0x18 bytes, which puts the
// flags at offset 0x14. The resize zeroes the rest up to 0x4C, the length the first field
// announces.
std::string Header(std::uint32_t flags) {
    std::string header = Le32(0x4C) + Hex("0114020000000000C000000000000046") + Le32(flags);
    header.resize(0x4C, '\0');
    return header;
}

// The My Computer item that opens a local path's ID list.
std::string RootItem() {
    // An item's size counts its own two bytes: 0x14 is 2 for the size plus 18 of data.
    return Le16(0x14) + Hex("1F50E04FD020EA3A6910A2D808002B30309D");
}

// The six bytes of size, type and "C:\" are padded with zeros to the 0x19 the size field
// announces.
std::string DriveItem(char letter) {
    std::string item = Le16(0x19) + "\x2F" + std::string{letter, ':', '\\'};
    item.resize(0x19, '\0');
    return item;
}

// A file-system item: the short name, then the 0xBEEF0004 block with the long
// name, laid out as its version has it.
std::string FileItem(const std::string& shortName, std::u16string_view longName, std::uint16_t version = 9,
                     bool folder = false) {
    // The fields before the short name take 12 bytes here and 14 in the finished item, whose size
    // field comes on top. HostileCases relies on that 14 when it cuts a name short.
    std::string body = std::string(1, folder ? '\x31' : '\x32') + '\0' + Le32(1234) + Le32(0x4A21395C) +
                       Le16(folder ? 0x10 : 0x20) + shortName + '\0';
    // The extension block has to start at an even offset. "cmd.exe" gives 12 + 7 + 1 = 20 bytes
    // and needs no padding, while "test" gives 17 and gets one byte.
    if (body.size() % 2) body += '\0';
    // An empty long name leaves the whole extension block out, so the item carries its short name
    // alone.
    if (!longName.empty()) {
        std::string block = Le16(0) + Le16(version) + Le32(0xBEEF0004) + Le32(0x4A21395C) + Le32(0x4A21395C) +
                            Le16(0x2E);
        // The version decides how many bytes lie between the fixed fields and the long name: 2 for
        // version 3, 20 for version 7, 24 for version 8 and 28 for version 9. A reader that took
        // the wrong amount would start the name in the wrong place.
        if (version >= 7) block += Le16(0) + Le32(0x1E03) + Le32(0x1EF50000) + std::string(8, '\0');
        if (version >= 3) block += Le16(0);
        if (version >= 9) block += Le32(0);
        if (version >= 8) block += Le32(0);
        // The block's last two bytes hold its own offset within the item, hence the 2 added for
        // the item's size field; for "cmd.exe" that is 22.
        block += Utf16(longName) + Le16(0) + Le16(static_cast<std::uint32_t>(2 + body.size()));
        // The block's size counts itself and is known only once the name is in, so the zero
        // written first is replaced here.
        block.replace(0, 2, Le16(static_cast<std::uint32_t>(block.size())));
        body += block;
    }
    return Le16(static_cast<std::uint32_t>(2 + body.size())) + body;
}

// A LinkInfo of a local file: ANSI base path and suffix, and the Unicode pair
// where one is given (which makes the header 0x24 bytes).
std::string LocalLinkInfo(const std::string& ansiBase, std::optional<std::u16string> wideBase = std::nullopt,
                          const std::string& ansiSuffix = "") {
    // Seven 32-bit fields make 0x1C bytes, and the two Unicode offsets bring that to 0x24. The
    // size of the header is what tells a reader whether those offsets exist.
    const std::uint32_t headerSize = wideBase ? 0x24 : 0x1C;
    // Four 32-bit fields and an empty, NUL-ended label: 17 bytes, the 0x11 in its size field.
    const std::string volume = Le32(0x11) + Le32(3) + Le32(0x1CB2E8A0) + Le32(0x10) + '\0';
    std::string tail = volume;
    // Offsets count from the start of the LinkInfo, so each is the header size plus what the tail
    // holds before the string is appended. For "E:\report.docx" the base path is at 28 + 17 = 45,
    // the suffix at 45 + 15 = 60, and the whole record is 61 bytes.
    const std::uint32_t baseAt = headerSize + static_cast<std::uint32_t>(tail.size());
    tail += ansiBase + '\0';
    const std::uint32_t suffixAt = headerSize + static_cast<std::uint32_t>(tail.size());
    tail += ansiSuffix + '\0';
    std::string unicodeOffsets;
    if (wideBase) {
        const std::uint32_t wideBaseAt = headerSize + static_cast<std::uint32_t>(tail.size());
        tail += Utf16(*wideBase) + Le16(0);
        const std::uint32_t wideSuffixAt = headerSize + static_cast<std::uint32_t>(tail.size());
        // The Unicode suffix is written empty even where ansiSuffix is given, so a case that
        // passes both a wide base and a suffix would have two forms that name different paths.
        tail += Le16(0);
        unicodeOffsets = Le32(wideBaseAt) + Le32(wideSuffixAt);
    }
    const std::uint32_t size = headerSize + static_cast<std::uint32_t>(tail.size());
    return Le32(size) + Le32(headerSize) + Le32(0x1) + Le32(headerSize) + Le32(baseAt) + Le32(0) + Le32(suffixAt) +
           unicodeOffsets + tail;
}

// A LinkInfo of a file on a share: "\\server\share" and the path under it.
std::string NetworkLinkInfo(const std::string& netName, const std::string& suffix) {
    // The share record has five 32-bit fields, so the name starts at 0x14 within it. That offset
    // counts from the record, while the suffix offset below counts from the LinkInfo. With
    // "\\server\share" the record is 20 + 15 = 35 bytes and the suffix lies at 28 + 35 = 63.
    const std::string network =
        Le32(0x14 + static_cast<std::uint32_t>(netName.size()) + 1) + Le32(0) + Le32(0x14) + Le32(0) +
        Le32(0x00020000) + netName + '\0';
    const std::uint32_t suffixAt = 0x1C + static_cast<std::uint32_t>(network.size());
    const std::uint32_t size = suffixAt + static_cast<std::uint32_t>(suffix.size()) + 1;
    return Le32(size) + Le32(0x1C) + Le32(0x2) + Le32(0) + Le32(0) + Le32(0x1C) + Le32(suffixAt) + network + suffix +
           '\0';
}

// Both fields have a fixed width of 260 characters, one byte each in the ANSI field and two in the
// Unicode one: 8 + 260 + 520 = 788, the 0x314 in the size field. A text of 260 characters or more
// would be cut and left without a NUL.
std::string EnvironmentBlock(const std::string& ansi, std::u16string_view wide) {
    std::string ansiField = ansi;
    ansiField.resize(260, '\0');
    std::string wideField = Utf16(wide);
    wideField.resize(520, '\0');
    return Le32(0x314) + Le32(0xA0000001) + ansiField + wideField;
}

// A tracker block (machine name and object ids): read past by its size.
std::string TrackerBlock() {
    std::string block = Le32(0x60) + Le32(0xA0000003) + Le32(0x58) + Le32(0) + "win-7a3f";
    block.resize(0x60, '\x5A');
    return block;
}

// Parts left unset are neither written nor flagged. An empty string that is set still gets its
// flag and a count of 0.
struct LinkParts {
    std::uint32_t extraFlags = 0;  // flags beyond those of the parts given
    bool unicode = true;
    std::optional<std::string> idList;  // the items, without the size and the terminator
    std::optional<std::string> linkInfo;
    std::optional<std::u16string> name, relativePath, workingDir, arguments, iconLocation;
    std::vector<std::string> extraBlocks;
};

// Where each part of built bytes ends, to tell what a cut leaves whole.
struct LinkBytes {
    // Build sets idListEnd and linkInfoEnd even when the part is absent, to the point reached so
    // far. The ends of the working directory and arguments stay 0 when there is none, which the
    // cut test can live with because the expected text is then empty.
    std::string bytes;
    std::size_t idListEnd = 0, linkInfoEnd = 0, workingDirEnd = 0, argumentsEnd = 0;
    std::vector<std::size_t> blockEnds;
};

// Flags come first because the header precedes the parts they announce. An environment block gets
// no flag from Build: a case that wants it announced puts kExpString in extraFlags, and the cases
// differ on purpose in that.
LinkBytes Build(const LinkParts& parts) {
    std::uint32_t flags = parts.extraFlags | (parts.unicode ? kUnicode : 0);
    if (parts.idList) flags |= kIdList;
    if (parts.linkInfo) flags |= kLinkInfo;
    // The order of this table is the order in which the strings lie in the file. They carry no tag
    // of their own, so a reader tells them apart by flags and position, and reordering the rows
    // would mislabel them.
    const std::pair<const std::optional<std::u16string>*, std::uint32_t> strings[] = {
        {&parts.name, kName},           {&parts.relativePath, kRelativePath}, {&parts.workingDir, kWorkingDir},
        {&parts.arguments, kArguments}, {&parts.iconLocation, kIconLocation},
    };
    for (const auto& [text, flag] : strings) {
        if (*text) flags |= flag;
    }
    LinkBytes link;
    std::string& out = link.bytes;
    out = Header(flags);
    // The list's size counts the items and the two-byte terminator but not the size field itself.
    if (parts.idList) out += Le16(static_cast<std::uint32_t>(parts.idList->size() + 2)) + *parts.idList + Le16(0);
    link.idListEnd = out.size();
    if (parts.linkInfo) out += *parts.linkInfo;
    link.linkInfoEnd = out.size();
    for (const auto& [text, flag] : strings) {
        if (!*text) continue;
        // The count is in characters, not bytes: "E:\" is written as 3, followed by 6 bytes in
        // Unicode or 3 in ANSI. No NUL follows.
        out += Le16(static_cast<std::uint32_t>((*text)->size()));
        out += parts.unicode ? Utf16(**text) : Ansi(**text);
        if (flag == kWorkingDir) link.workingDirEnd = out.size();
        if (flag == kArguments) link.argumentsEnd = out.size();
    }
    for (const std::string& block : parts.extraBlocks) {
        out += block;
        link.blockEnds.push_back(out.size());
    }
    // A size of zero ends the extra blocks. It lies after the last recorded end, so a cut can keep
    // each part and still leave the link truncated.
    out += Le32(0);
    return link;
}

std::string IdListTo(char drive, const std::vector<std::string>& items) {
    std::string list = RootItem() + DriveItem(drive);
    for (const std::string& item : items) list += item;
    return list;
}

// --- The shortcuts a stick carries ---

const std::string kCmd = "C:\\WINDOWS\\system32\\cmd.exe";
const std::string kRundll = "%windir%\\system32\\rundll32.exe";

// Spells the same path as kCmd, item by item, so cases can expect kCmd whenever the ID list
// decides the target.
std::string CmdIdList() {
    return IdListTo('C', {FileItem("WINDOWS", u"WINDOWS", 9, true), FileItem("system32", u"system32", 9, true),
                          FileItem("cmd.exe", u"cmd.exe")});
}

// The shortcut an iTunesHelper.vbe-style worm puts beside each file it hid.
LinkParts ITunesHelperLink() {
    // ID list, LinkInfo and relative path all lead to cmd.exe, and no environment block is
    // present; the script's name appears only in the arguments.
    LinkParts parts;
    parts.idList = CmdIdList();
    parts.linkInfo = LocalLinkInfo(kCmd, u"C:\\WINDOWS\\system32\\cmd.exe");
    parts.relativePath = u"..\\..\\WINDOWS\\system32\\cmd.exe";
    parts.workingDir = u"C:\\WINDOWS\\system32";
    parts.arguments = u"/c start iTunesHelper.vbe&start Photos&exit";
    parts.iconLocation = u"%SystemRoot%\\system32\\SHELL32.dll";
    return parts;
}

// Gamarue: the ID list spells nothing, the target sits in the environment
// block only.
LinkParts GamarueLink() {
    LinkParts parts;
    parts.extraFlags = kExpString;
    // The second item has a zero type byte and 10 bytes of data, so it is neither a drive nor a
    // file item and adds no path. Its size of 0x0C again includes the size field.
    parts.idList = RootItem() + Le16(0x0C) + Hex("00EFBEADDE0000000000");
    parts.arguments = u"~$W.ini,lnk";
    parts.iconLocation = u"%windir%\\system32\\shell32.dll";
    // The tracker block stands in front, so the target is found only if the reader steps over a
    // block it has no use for.
    parts.extraBlocks = {TrackerBlock(), EnvironmentBlock(kRundll, u"%windir%\\system32\\rundll32.exe")};
    return parts;
}

// A user's own shortcut to a document on the stick.
LinkParts DocumentLink() {
    LinkParts parts;
    // The short and long names differ, and the version 8 block places the long one 4 bytes earlier
    // than version 9 does. The expected "E:\report.docx" shows that the long name was taken.
    parts.idList = IdListTo('E', {FileItem("REPORT~1.DOC", u"report.docx", 8)});
    parts.linkInfo = LocalLinkInfo("E:\\report.docx");
    parts.workingDir = u"E:\\";
    return parts;
}

// What a shortcut is read as: the target the shell starts, and its strings.
struct Expected {
    // Texts are UTF-8. The cases fill this by position, so changing the order of the fields would
    // silently move their expectations.
    std::string target, environmentTarget, arguments, workingDirectory, relativePath, iconLocation;
};

struct LinkCase {
    const char* what;
    LinkParts parts;
    Expected expected;
};

// Besides the real-world shapes, the cases pair parts that disagree, so that the result shows
// which one won. The first matching rule is: announced environment target, ID list, LinkInfo,
// unannounced environment target.
std::vector<LinkCase> LinkCases() {
    std::vector<LinkCase> cases;
    cases.push_back({"iTunesHelper worm",
                     ITunesHelperLink(),
                     {kCmd, "", "/c start iTunesHelper.vbe&start Photos&exit", "C:\\WINDOWS\\system32",
                      "..\\..\\WINDOWS\\system32\\cmd.exe", "%SystemRoot%\\system32\\SHELL32.dll"}});
    cases.push_back({"Gamarue", GamarueLink(),
                     {kRundll, kRundll, "~$W.ini,lnk", "", "", "%windir%\\system32\\shell32.dll"}});
    cases.push_back({"user's document", DocumentLink(), {"E:\\report.docx", "", "", "E:\\", "", ""}});
    {
        LinkParts parts;
        // The items take three routes to a name: a version 9 block, no block at all, and a version
        // 3 block, which lacks the fields that came later.
        parts.idList = IdListTo('C', {FileItem("PROGRA~1", u"Program Files", 9, true),
                                      FileItem("Tencent", u"", 9, true), FileItem("QQ~1.EXE", u"QQ.exe", 3)});
        cases.push_back({"ID list only: long names, and a short name where no long one is written", parts,
                         {"C:\\Program Files\\Tencent\\QQ.exe", "", "", "", "", ""}});
    }
    {
        LinkParts parts;
        // Both strings are written one byte per character, so é is the single byte E9 and must
        // come back as the two UTF-8 bytes C3 A9.
        parts.unicode = false;
        parts.linkInfo = LocalLinkInfo(kCmd);
        parts.workingDir = u"C:\\Caf\u00E9";
        parts.arguments = u"/c start Caf\u00E9.vbe&exit";
        cases.push_back({"ANSI strings, a Latin-1 byte", parts,
                         {kCmd, "", "/c start Café.vbe&exit", "C:\\Café", "", ""}});
    }
    {
        LinkParts parts;
        parts.linkInfo = LocalLinkInfo("C:\\??\\x.exe", u"C:\\照片\\x.exe");
        cases.push_back({"the Unicode base path over the ANSI one", parts, {"C:\\照片\\x.exe", "", "", "", "", ""}});
    }
    {
        LinkParts parts;
        // No flag announces the block and nothing else names a target, so it is used as the last
        // resort.
        parts.extraBlocks = {EnvironmentBlock("%USERPROFILE%\\??\\x.exe", u"%USERPROFILE%\\照片\\x.exe")};
        cases.push_back({"the environment block's Unicode target over its ANSI one", parts,
                         {"%USERPROFILE%\\照片\\x.exe", "%USERPROFILE%\\照片\\x.exe", "", "", "", ""}});
    }
    {
        LinkParts parts;
        // Neither part has a backslash where they meet, so the reader has to put one between
        // "D:\tools" and "x.exe".
        parts.linkInfo = LocalLinkInfo("D:\\tools", std::nullopt, "x.exe");
        cases.push_back({"base path and common suffix", parts, {"D:\\tools\\x.exe", "", "", "", "", ""}});
    }
    {
        LinkParts parts;
        parts.linkInfo = NetworkLinkInfo("\\\\fileserver\\share", "tools\\x.exe");
        cases.push_back({"a file on a share", parts, {"\\\\fileserver\\share\\tools\\x.exe", "", "", "", "", ""}});
    }
    {
        LinkParts parts;
        parts.idList = CmdIdList();
        parts.linkInfo = LocalLinkInfo("E:\\RECYCLER\\x.exe");
        // The block ranks last for the target without its flag, yet environmentTarget still
        // reports what it says.
        parts.extraBlocks = {EnvironmentBlock(kRundll, u"")};
        cases.push_back({"the ID list over the LinkInfo, and an environment block the flags do not announce",
                         parts, {kCmd, kRundll, "", "", "", ""}});
    }
    {
        LinkParts parts;
        parts.idList = CmdIdList();
        // This flag alone moves the environment target from last place to first; the case before
        // it has the same kinds of parts without the flag.
        parts.extraFlags = kExpString;
        parts.linkInfo = LocalLinkInfo("C:\\WINDOWS\\notepad.exe");
        parts.extraBlocks = {EnvironmentBlock(kRundll, u"%windir%\\system32\\rundll32.exe")};
        cases.push_back({"the environment block the flags announce over the ID list and the LinkInfo", parts,
                         {kRundll, kRundll, "", "", "", ""}});
    }
    {
        LinkParts parts;
        parts.linkInfo = LocalLinkInfo(kCmd);
        parts.extraBlocks = {EnvironmentBlock(kRundll, u"")};
        cases.push_back({"the environment block's ANSI target where the Unicode one is empty",
                         parts, {kCmd, kRundll, "", "", "", ""}});
    }
    {
        LinkParts parts;
        parts.idList = CmdIdList();
        // The letter after \xD800 is z because a hex escape takes every hex digit that follows,
        // and an a there would become part of the number. Each lone surrogate is expected as
        // U+FFFD (EF BF BD), while the valid pair becomes the four bytes of U+1F4C1.
        parts.arguments = std::u16string(u"/c a\xD800z \U0001F4C1 ") + u'\xDC00';
        cases.push_back({"lone surrogates, and a pair", parts,
                         {kCmd, "", "/c a\xEF\xBF\xBDz \xF0\x9F\x93\x81 \xEF\xBF\xBD", "", "", ""}});
    }
    {
        LinkParts parts;
        parts.idList = CmdIdList();
        // The NUL is appended as a character because a string built from a plain literal would
        // stop at it. The count therefore covers 8 + 1 + 6 = 15 characters, of which the first 8
        // are expected back.
        parts.arguments = std::u16string(u"/c x.vbs") + u'\0' + u"hidden";
        cases.push_back({"arguments end at a NUL, as Windows reads them", parts, {kCmd, "", "/c x.vbs", "", "", ""}});
    }
    // 65535 is the largest count the 16-bit field can hold, and its 131070 bytes no longer fit in
    // 16 bits. The Z at the end reveals a shortened text, and the icon location after it is found
    // only if the reader moved on by the full length.
    for (const std::size_t length : {std::size_t{5000}, std::size_t{65535}}) {
        LinkParts parts;
        parts.linkInfo = LocalLinkInfo(kCmd);
        parts.arguments = u"/c " + std::u16string(length - 4, u'A') + u"Z";
        parts.iconLocation = u"x.ico";
        cases.push_back({"arguments far longer than MAX_PATH", parts,
                         {kCmd, "", "/c " + std::string(length - 4, 'A') + "Z", "", "", "x.ico"}});
    }
    return cases;
}

// EXPECT rather than ASSERT, so one wrong field does not hide the others; the caller's
// SCOPED_TRACE names the case.
void ExpectLink(const ShellLinkInfo& actual, const Expected& expected) {
    EXPECT_EQ(actual.target, expected.target);
    EXPECT_EQ(actual.environmentTarget, expected.environmentTarget);
    EXPECT_EQ(actual.arguments, expected.arguments);
    EXPECT_EQ(actual.workingDirectory, expected.workingDirectory);
    EXPECT_EQ(actual.relativePath, expected.relativePath);
    EXPECT_EQ(actual.iconLocation, expected.iconLocation);
}

// These links are complete and end in a terminal block, so Ok is expected for each of them.
TEST(ShellLink, ReadsWhatEachShortcutStarts) {
    for (const LinkCase& c : LinkCases()) {
        SCOPED_TRACE(c.what);
        const ParsedLink parsed = ParseShellLink(Build(c.parts).bytes);
        EXPECT_EQ(parsed.status, LinkStatus::Ok);
        ExpectLink(parsed.link, c.expected);
    }
}

// The ID list Windows Vista writes for C:\test\a.txt (version 7 extension
// blocks), with its LinkInfo flag cleared so that only the items name the
// target.
TEST(ShellLink, SpellsTheIdListWindowsWrites) {
    std::string bytes = Hex(
        "4C0000000114020000000000C0000000"
        "000000469B00080020000000D0E9EEF2"
        "1515C901D0E9EEF21515C901D0E9EEF2"
        "1515C901000000000000000001000000"
        "000000000000000000000000BD001400"
        "1F50E04FD020EA3A6910A2D808002B30"
        "309D19002F433A5C0000000000000000"
        "00000000000000000000004600310000"
        "0000002C3969A3100074657374000032"
        "0007000400EFBE2C3965A32C3969A326"
        "000000031E00000000F51E0000000000"
        "000000000074006500730074000000"
        "1400");
    // The bytes above stop after the folder "test", and FileItem supplies the last item.
    bytes += FileItem("a.txt", u"a.txt", 7) + Le16(0);
    // 0x4C for the header, 2 for the list's size and the 0xBD it announces make 0x10B. A FileItem
    // of the wrong length for version 7 would fail here, before it could confuse the parse.
    ASSERT_EQ(bytes.size(), 0x10Bu);
    // The low flag byte goes from 9B to 99, which clears kLinkInfo (0x2) and leaves the ID list,
    // relative path, working directory and Unicode bits. Without this the reader would take the
    // strings below for a LinkInfo.
    bytes[0x14] = '\x99';
    bytes += Le16(7) + Utf16(u".\\a.txt") + Le16(7) + Utf16(u"C:\\test") + Le32(0);

    const ParsedLink parsed = ParseShellLink(bytes);

    EXPECT_EQ(parsed.status, LinkStatus::Ok);
    EXPECT_EQ(parsed.link.target, "C:\\test\\a.txt");
    EXPECT_EQ(parsed.link.relativePath, ".\\a.txt");
    EXPECT_EQ(parsed.link.workingDirectory, "C:\\test");
}

// A link is recognised by its first 20 bytes, the header size and the class ID. The inputs break
// each of these in a single byte (0x13 is the class ID's last) or end too early, the longest at 19
// bytes.
TEST(ShellLink, TellsAShortcutFromOtherBytes) {
    std::string wrongSize = Build(DocumentLink()).bytes;
    wrongSize[0] = '\x4D';
    std::string wrongClass = Build(DocumentLink()).bytes;
    wrongClass[0x13] = '\x47';
    const std::string notALink[] = {"", std::string(3, '\0'), "MZ\x90", wrongSize, wrongClass,
                                    Build(DocumentLink()).bytes.substr(0, 19)};
    for (const std::string& bytes : notALink) {
        SCOPED_TRACE(bytes.size());
        const ParsedLink parsed = ParseShellLink(bytes);
        EXPECT_EQ(parsed.status, LinkStatus::NotALink);
        EXPECT_EQ(parsed.link.target, "");
    }
}

// The target a link built from one of these parts alone names.
std::string TargetOfPart(const LinkParts& parts, bool idList, bool linkInfo) {
    LinkParts only;
    if (idList) only.idList = parts.idList;
    if (linkInfo) only.linkInfo = parts.linkInfo;
    return ParseShellLink(Build(only).bytes).link.target;
}

// Cut after every byte, a link keeps each part that lies wholly before the
// cut, and reads none that it could only read in part.
TEST(ShellLink, EveryCutKeepsWhatLiesBeforeIt) {
    for (const LinkCase& c : LinkCases()) {
        const LinkBytes link = Build(c.parts);
        // Each length is parsed anew, so the work grows with the square of the size; this leaves
        // out the cases with very long arguments.
        if (link.bytes.size() > 4096) continue;
        SCOPED_TRACE(c.what);
        const ShellLinkInfo full = ParseShellLink(link.bytes).link;
        const std::string idListPath = TargetOfPart(c.parts, true, false);
        const std::string linkInfoPath = TargetOfPart(c.parts, false, true);
        // Takes the environment block to be the last extra block. A case that puts another block
        // after it would make this end too late and the expectations below wrong.
        const std::size_t environmentEnd = full.environmentTarget.empty() ? 0 : link.blockEnds.back();
        // The cut stops short of the full length, so even the longest piece lacks the final byte
        // of the terminal block and must be Truncated.
        for (std::size_t cut = 0; cut < link.bytes.size(); ++cut) {
            SCOPED_TRACE(cut);
            const ParsedLink parsed = ParseShellLink(std::string_view(link.bytes).substr(0, cut));
            ASSERT_EQ(parsed.status, cut < 20 ? LinkStatus::NotALink : LinkStatus::Truncated);
            const ShellLinkInfo& got = parsed.link;
            EXPECT_EQ(got.arguments, cut >= link.argumentsEnd ? full.arguments : "");
            EXPECT_EQ(got.workingDirectory, cut >= link.workingDirEnd ? full.workingDirectory : "");
            EXPECT_EQ(got.environmentTarget, cut >= environmentEnd ? full.environmentTarget : "");
            // The shell's order: the announced environment target, the ID
            // list, the LinkInfo, any environment target.
            std::string target;
            // Each step applies only while target is empty, so a whole part that spells no path
            // lets the next one speak. For Gamarue the ID list gives nothing, and the target stays
            // empty until the cut passes the environment block.
            if ((c.parts.extraFlags & kExpString) && cut >= environmentEnd) target = full.environmentTarget;
            if (target.empty() && cut >= link.idListEnd) target = idListPath;
            if (target.empty() && cut >= link.linkInfoEnd) target = linkInfoPath;
            if (target.empty() && cut >= environmentEnd) target = full.environmentTarget;
            EXPECT_EQ(got.target, target);
        }
    }
}


// Every program the shell could start, each once, the one it starts first.
TEST(ShellLink, GivesEveryTargetTheShellCouldStart) {
    struct Row {
        const char* what;
        LinkParts parts;
        std::vector<std::string> targets;
    };
    std::vector<Row> rows;
    {
        // A LinkInfo naming Notepad beside an environment block naming cmd:
        // the shell starts cmd.
        LinkParts parts;
        // Both forms of each part hold the same text here, so the two expected entries also show
        // that duplicates are dropped.
        parts.extraFlags = kExpString;
        parts.linkInfo = LocalLinkInfo("C:\\WINDOWS\\notepad.exe", u"C:\\WINDOWS\\notepad.exe");
        parts.extraBlocks = {EnvironmentBlock("%COMSPEC%", u"%COMSPEC%")};
        rows.push_back({"announced environment block first", parts, {"%COMSPEC%", "C:\\WINDOWS\\notepad.exe"}});
    }
    {
        LinkParts parts;
        parts.idList = CmdIdList();
        parts.linkInfo = LocalLinkInfo("C:\\WINDOWS\\notepad.exe", u"E:\\_\\x.exe");
        // All five texts differ and the block is not announced, which fixes the complete order: ID
        // list, then LinkInfo, then environment, with the Unicode form ahead of the ANSI one in
        // both.
        parts.extraBlocks = {EnvironmentBlock("%windir%\\a.exe", u"%windir%\\b.exe")};
        rows.push_back({"ID list, both LinkInfo forms, both environment forms", parts,
                        {kCmd, "E:\\_\\x.exe", "C:\\WINDOWS\\notepad.exe", "%windir%\\b.exe", "%windir%\\a.exe"}});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ShellLinkInfo link = ParseShellLink(Build(row.parts).bytes).link;
        EXPECT_EQ(link.targets, row.targets);
        // The single target has to agree with the head of the list. front() needs a non-empty row,
        // so a case without targets does not belong in this table.
        EXPECT_EQ(link.target, row.targets.front());
    }
}

// My Computer, then the Control Panel, then an item that names the file it
// loads: the form of the 2010 shortcut-icon attack.
TEST(ShellLink, ControlPanelItemsAndOtherShellItemsAreSaidSo) {
    const std::string controlPanel = Le16(0x14) + Hex("2E802020EC21EA3A6910A2DD08002B30309D");
    // The length 8 is given because the literal starts with NULs and would otherwise be read as
    // empty. Two NUL-ended UTF-16 strings follow, the first being the path that controlPanelPath
    // must return.
    std::string item = Le16(0) + std::string("\x00\x00\x00\x00\x6A\x00\x00\x00", 8) + Utf16(u"E:\\~WTR4141.tmp") +
                       Le16(0) + Utf16(u"x") + Le16(0);
    item.replace(0, 2, Le16(static_cast<std::uint32_t>(item.size())));
    LinkParts attack;
    attack.idList = RootItem() + controlPanel + item;
    const ShellLinkInfo link = ParseShellLink(Build(attack).bytes).link;
    // The file is reported through controlPanelPath only: targets stays empty, so code that looks
    // just at targets would see nothing in such a link.
    EXPECT_TRUE(link.controlPanelItem);
    EXPECT_EQ(link.controlPanelPath, "E:\\~WTR4141.tmp");
    EXPECT_TRUE(link.targets.empty());

    LinkParts network;  // the Network folder's own item, and nothing else
    // An item that is neither a path nor a Control Panel entry raises otherIdListItem; the
    // ordinary document link below must not.
    network.idList = Le16(0x14) + Hex("1F58608D2C208283D011BD8008002B30309D");
    const ShellLinkInfo shellItem = ParseShellLink(Build(network).bytes).link;
    EXPECT_FALSE(shellItem.controlPanelItem);
    EXPECT_TRUE(shellItem.otherIdListItem);
    EXPECT_FALSE(ParseShellLink(Build(DocumentLink()).bytes).link.otherIdListItem);
}

// Windows XP writes the LinkInfo's path in the system's ANSI code page.
TEST(ShellLink, AnsiPathsAreReadInTheCodePageGiven) {
    LinkParts parts;
    parts.linkInfo = LocalLinkInfo("E:\\\xD5\xD5\xC6\xAC\\x.exe");
    // Converts just the four bytes D5 D5 C6 AC and passes everything else through, which is enough
    // because the rest of the path is ASCII.
    const AnsiDecoder gbk = [](std::string_view bytes) {
        std::string text(bytes);
        const std::size_t at = text.find("\xD5\xD5\xC6\xAC");
        if (at != std::string::npos) text.replace(at, 4, "照片");
        return text;
    };
    EXPECT_EQ(ParseShellLink(Build(parts).bytes, gbk).link.target, "E:\\照片\\x.exe");
    // With no decoder each byte becomes the character of the same number, so the two D5 bytes turn
    // into two Õ, C6 into Æ and AC into ¬.
    EXPECT_EQ(ParseShellLink(Build(parts).bytes).link.target, "E:\\ÕÕÆ¬\\x.exe") << "Latin-1 without a code page";
}

// Holds finished bytes rather than a LinkParts, since the sizes in these cases must not match what
// they describe. Only the target and the arguments are compared: the first shows what was kept,
// the second whether reading found its place again.
struct HostileCase {
    const char* what;
    std::string bytes;
    LinkStatus status;
    std::string target;
    std::string arguments;
};

std::vector<HostileCase> HostileCases() {
    const std::string header = Header(kIdList | kArguments | kUnicode);
    const std::string arguments = Le16(5) + Utf16(u"/c go");
    const std::string cmdList = CmdIdList();
    std::vector<HostileCase> cases;

    cases.push_back({"ID list size past the end", header + Le16(0xFFFF) + cmdList, LinkStatus::Truncated, "", ""});
    // The list announces 8 bytes but ends at its first item. The reader must go on after those 8
    // bytes and not after the zero it stopped at, or the arguments would be read from the wrong
    // offset.
    cases.push_back({"an item of size 0 first: the list's end, and the link goes on after its size",
                     header + Le16(8) + Le16(0) + Le16(1) + Le16(1) + Le16(0) + arguments + Le32(0), LinkStatus::Ok,
                     "", "/c go"});
    // A size below 2 cannot even cover its own field, so the walk stops there and keeps the drive.
    // The 4 added to the list's size covers this item and the terminator.
    cases.push_back({"an item of size 1 after the drive",
                     header + Le16(static_cast<std::uint32_t>(RootItem().size() + DriveItem('C').size() + 4)) +
                         RootItem() + DriveItem('C') + Le16(1) + Le16(0) + arguments + Le32(0),
                     LinkStatus::Ok, "C:\\", "/c go"});
    // A bad item inside a list whose own size is right ends only the list, so the status stays Ok
    // and the arguments are still read.
    cases.push_back({"an item that runs past its list",
                     header + Le16(static_cast<std::uint32_t>(RootItem().size() + 4)) + RootItem() + Le16(0x4000) +
                         Le16(0) + arguments + Le32(0),
                     LinkStatus::Ok, "", "/c go"});
    {
        std::string unterminated = FileItem("cmd.exe", u"cmd.exe");
        // 14 bytes precede the name and "cmd.exe" has 7, so the item ends exactly where its NUL
        // would be. The size field is then set to 21 to agree, which leaves the missing NUL as the
        // only thing wrong.
        unterminated.resize(14 + 7);  // the short name without its NUL, and no extension block
        unterminated.replace(0, 2, Le16(static_cast<std::uint32_t>(unterminated.size())));
        const std::string list = RootItem() + DriveItem('C') + unterminated;
        cases.push_back({"a file item whose name has no end",
                         header + Le16(static_cast<std::uint32_t>(list.size() + 2)) + list + Le16(0) + arguments +
                             Le32(0),
                         LinkStatus::Ok, "C:\\", "/c go"});
    }
    {
        std::string item = FileItem("CMD.EXE", u"cmd.exe");
        // Offset 22 is 14 + 7 for the name + 1 for its NUL, where the block starts. The long name
        // differs from the short one in case, so the expected CMD.EXE shows which was used.
        item.replace(22, 2, Le16(0xFFF0));  // the extension block's size
        const std::string list = RootItem() + DriveItem('C') + item;
        cases.push_back({"an extension block larger than its item: the short name",
                         header + Le16(static_cast<std::uint32_t>(list.size() + 2)) + list + Le16(0) + arguments +
                             Le32(0),
                         LinkStatus::Ok, "C:\\CMD.EXE", "/c go"});
    }
    // The ID list here is whole and names kCmd, so the LinkInfo appended by the cases below may be
    // as broken as they like and a target remains.
    const std::string withInfo = Header(kIdList | kLinkInfo | kArguments | kUnicode) +
                                 Le16(static_cast<std::uint32_t>(cmdList.size() + 2)) + cmdList + Le16(0);
    {
        std::string info = LocalLinkInfo("C:\\evil.exe", u"C:\\evil.exe");
        // Offset 0x10 holds the ANSI base path's position and 0x1C the Unicode one's. Added to a
        // start in 32 bits, 0xFFFFFFF0 would wrap round to a small number, so a bounds check has
        // to allow for that.
        info.replace(0x10, 4, Le32(0xFFFFFFF0));
        info.replace(0x1C, 4, Le32(0x7FFFFFFF));
        cases.push_back({"LinkInfo offsets outside it: the ID list's path", withInfo + info + arguments + Le32(0),
                         LinkStatus::Ok, kCmd, "/c go"});
    }
    {
        // The base path is the LinkInfo's last bytes, with no NUL: it must not
        // run on into the strings that follow.
        std::string info = LocalLinkInfo("C:\\evil.exe");
        // The old length, 58, becomes the offset of the text appended next, and the record's size
        // grows to 69 to include it. The record is thus consistent except for the missing NUL.
        const std::uint32_t end = static_cast<std::uint32_t>(info.size());
        info += "C:\\evil.exe";
        info.replace(0, 4, Le32(static_cast<std::uint32_t>(info.size())));
        info.replace(0x10, 4, Le32(end));
        cases.push_back({"a LinkInfo string without its NUL", withInfo + info + arguments + Le32(0), LinkStatus::Ok,
                         kCmd, "/c go"});
    }
    {
        // The header announces the Unicode offsets, the LinkInfo ends before them.
        const std::string info = Le32(0x1C) + Le32(0x24) + Le32(0x1) + Le32(0) + Le32(0x1C) + Le32(0) + Le32(0x1C);
        cases.push_back({"a LinkInfo smaller than its header", withInfo + info + arguments + Le32(0), LinkStatus::Ok,
                         kCmd, "/c go"});
    }
    // With a size of 0 there is no telling where the LinkInfo ends, so the arguments stay unread
    // although their bytes are there. This counts as Ok, unlike the size past the end below, which
    // is Truncated.
    cases.push_back({"a LinkInfo of size 0: nothing after it can be found", withInfo + Le32(0) + arguments + Le32(0),
                     LinkStatus::Ok, kCmd, ""});
    cases.push_back({"a LinkInfo past the end", withInfo + Le32(0xFFFFFFFF) + LocalLinkInfo("C:\\a.exe"),
                     LinkStatus::Truncated, kCmd, ""});
    {
        std::string info = NetworkLinkInfo("\\\\server\\share", "x.exe");
        // Offset 0x14 is where the LinkInfo keeps the position of its share record. The LinkInfo's
        // own size is untouched, so the arguments after it are still found.
        info.replace(0x14, 4, Le32(0x7FFFFFF0));
        cases.push_back({"a share record outside its LinkInfo", withInfo + info + arguments + Le32(0), LinkStatus::Ok,
                         kCmd, "/c go"});
    }
    // The ID list is just its terminator. The count then asks for 131070 bytes where 10 remain,
    // and the arguments must come back empty rather than as the part that is there.
    cases.push_back({"a string count of 0xFFFF past the end", header + Le16(2) + Le16(0) + Le16(0xFFFF) + Utf16(u"/c go"),
                     LinkStatus::Truncated, "", ""});
    // The environment block lies whole before the bad size, so its target is kept even though the
    // link is reported as truncated.
    cases.push_back({"an extra block of size 0xFFFFFFFF after the environment block",
                     Header(kUnicode | kExpString) + EnvironmentBlock(kRundll, u"") + Le32(0xFFFFFFFF) +
                         Le32(0xA0000003) + std::string(64, '\0'),
                     LinkStatus::Truncated, kRundll, ""});
    // The size, 0x20, matches the bytes present, so the block can be stepped over and the terminal
    // block reached; it is merely too short for the 0x314 its kind needs.
    cases.push_back({"an environment block too small for its fields",
                     Header(kUnicode) + Le32(0x20) + Le32(0xA0000001) + std::string(0x18, 'A') + Le32(0),
                     LinkStatus::Ok, "", ""});
    // A block needs 8 bytes for its size and signature. A smaller size ends the walk just as zero
    // does, so the environment block behind it is not read.
    cases.push_back({"an extra block of size 4: the end of what can be read",
                     Header(kUnicode) + Le32(4) + EnvironmentBlock(kRundll, u""), LinkStatus::Ok, "", ""});
    cases.push_back({"no terminal block", Header(kUnicode) + EnvironmentBlock(kRundll, u""), LinkStatus::Truncated,
                     kRundll, ""});
    return cases;
}

TEST(ShellLink, HostileSizesStayInsideTheBytes) {
    for (const HostileCase& c : HostileCases()) {
        SCOPED_TRACE(c.what);
        const ParsedLink parsed = ParseShellLink(c.bytes);
        EXPECT_EQ(parsed.status, c.status);
        EXPECT_EQ(parsed.link.target, c.target);
        EXPECT_EQ(parsed.link.arguments, c.arguments);
    }
}

// A megabyte after a shortcut header, read as whatever its flags announce.
TEST(ShellLink, AMegabyteOfJunkIsReadOnceAndEnds) {
    // A fixed seed makes the bytes the same on each run, so a failure can be repeated. The
    // unsigned arithmetic wraps by definition, and the top byte is used because the low bits of
    // such a generator repeat after short cycles.
    std::uint32_t seed = 0x2545F491;
    std::string random(1 << 20, '\0');
    for (char& c : random) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    // Extra blocks of 8 bytes each, to the end: the longest walk there is.
    std::string smallBlocks;
    while (smallBlocks.size() < (1u << 20)) smallBlocks += Le32(8) + Le32(0xA0000003);
    const std::pair<std::uint32_t, std::string> junk[] = {
        {0xFFFFFFFF, random},
        {0xFFFFFFFF, std::string(1 << 20, '\xFF')},
        {0xFFFFFFFF, std::string(1 << 20, '\x01')},
        {kUnicode, std::string(1 << 20, '\0')},
        {kUnicode, smallBlocks},
    };
    // The header itself is sound, so the junk may lead to Ok or Truncated but not to NotALink. The
    // check is loose because the random bytes decide how far reading gets.
    for (const auto& [flags, tail] : junk) {
        const ParsedLink parsed = ParseShellLink(Header(flags) + tail);
        EXPECT_NE(parsed.status, LinkStatus::NotALink);
    }
    // Here the outcome is certain: the first four zeros are the terminal block, and what follows
    // does not matter. The small blocks, by contrast, run to the end without one.
    EXPECT_EQ(ParseShellLink(Header(kUnicode) + std::string(1 << 20, '\0')).status, LinkStatus::Ok);
    EXPECT_EQ(ParseShellLink(Header(kUnicode) + smallBlocks).status, LinkStatus::Truncated);
}

}  // namespace
}  // namespace mirvatol
