#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "inspect/AutorunInf.h"

namespace mirvatol {
namespace {

using namespace std::string_literals;

using Commands = std::vector<std::pair<std::string, std::string>>;

Commands CommandsOf(const AutorunContents& contents) {
    Commands commands;
    for (const AutorunCommand& command : contents.commands) commands.emplace_back(command.key, command.value);
    return commands;
}

struct InfCase {
    const char* what;
    std::string text;
    bool hasAutorunSection;
    Commands commands;
    std::vector<std::string> displayKeys;
};

const std::string kConfickerCommand =
    "rundll32.exe .\\RECYCLER\\S-5-3-42-2819952290-8240758988-879315005-3665\\jwgkvsq.vmx,ahaezedrn";

const InfCase kInfCases[] = {
    {"open", "[autorun]\r\nopen=RavMon.exe\r\n", true, {{"open", "RavMon.exe"}}, {}},
    {"shellexecute", "[autorun]\r\nshellexecute=RECYCLED\\CTFMON.EXE\r\n", true,
     {{"shellexecute", "RECYCLED\\CTFMON.EXE"}}, {}},
    {"a verb's command, the verb lower-cased",
     "[AutoRun]\r\nshell\\Auto\\command=RECYCLER\\S-1-5-21-1482476501-1644491937-682003330-1013\\x.exe\r\n", true,
     {{"shell\\auto\\command", "RECYCLER\\S-1-5-21-1482476501-1644491937-682003330-1013\\x.exe"}}, {}},
    {"the double-click verb", "[autorun]\nshell=Auto\nshell\\Auto\\command=auto.exe\n", true,
     {{"shell", "Auto"}, {"shell\\auto\\command", "auto.exe"}}, {}},
    {"Ravmon: open, the open verb's command and its default mark",
     "[AutoRun]\r\nOPEN=RavMon.exe\r\nshell\\open\\Command=RavMon.exe\r\nshell\\open\\Default=1\r\n", true,
     {{"open", "RavMon.exe"}, {"shell\\open\\command", "RavMon.exe"}}, {"shell\\open\\default"}},
    {"blanks around the key's parts and the value; quotes kept",
     "[autorun]\r\n \tshell \\ Explore \\ command \t=  \"auto.exe\" /s  \r\nShellExecute = \"New Folder.exe\"\r\n",
     true, {{"shell\\explore\\command", "\"auto.exe\" /s"}, {"shellexecute", "\"New Folder.exe\""}}, {}},
    {"a verb's menu text is no command", "[autorun]\r\nshell\\open=打开(&O)\r\nshell\\open\\command=x.exe\r\n", true,
     {{"shell\\open\\command", "x.exe"}}, {"shell\\open"}},
    {"sections of any case, trimmed, and the processor ones",
     "[ AUTORUN ]\r\nopen=a.exe\r\n[AutoRun.Amd64]\r\nopen=b.exe\r\n[autorun.x86]\r\nshellexecute=c.exe\r\n"
     "[autorun.ia64]\r\nopen=d.exe\r\n[autorun.alpha]\r\nopen=e.exe\r\n[autorun.mips]\r\nopen=f.exe\r\n"
     "[autorun.ppc]\r\nopen=g.exe\r\n[autorun.arm64]\r\nopen=h.exe\r\n",
     true,
     {{"open", "a.exe"},
      {"open", "b.exe"},
      {"shellexecute", "c.exe"},
      {"open", "d.exe"},
      {"open", "e.exe"},
      {"open", "f.exe"},
      {"open", "g.exe"}},
     {}},
    {"keys outside the autorun sections",
     "open=before.exe\r\n[DeleteMe]\r\nopen=other.exe\r\nicon=x.ico\r\n[autorun]\r\nopen=real.exe\r\n"
     "[Content]\r\nMusicFiles=true\r\nshell\\a\\command=late.exe\r\n",
     true, {{"open", "real.exe"}}, {}},
    {"display keys only", "[autorun]\r\nicon=setup.exe,1\r\nLabel=驱动光盘\r\naction=Install\r\nUseAutoPlay=1\r\n"
     "ICON=again.ico\r\n",
     true, {}, {"icon", "label", "action", "useautoplay"}},
    {"comments", "[autorun]\r\n;open=commented.exe\r\n   ; shellexecute=x.exe\r\nlabel=a;b\r\n", true, {}, {"label"}},
    {"every open is listed, also an empty one", "[autorun]\r\nopen=\r\nopen=second.exe\r\n", true,
     {{"open", ""}, {"open", "second.exe"}}, {}},
    {"lines without a key or an '=', and a header without ']'",
     "[autorun]\r\n=x.exe\r\nopen\r\nRavMon.exe\r\n[autorun\r\nopen=still.exe\r\n", true,
     {{"open", "still.exe"}}, {}},
    {"what only looks like a verb's command",
     "[autorun]\r\nshell\\open\\command\\x=a.exe\r\nshell\\command=b.exe\r\nshellx\\open\\command=c.exe\r\n"
     "open\\command=d.exe\r\n",
     true, {}, {"shell\\open\\command\\x", "shell\\command", "shellx\\open\\command", "open\\command"}},
    {"lines end at CR, LF or NUL", "[autorun]\ropen=a.exe\0shell=b\nicon=c.ico"s, true,
     {{"open", "a.exe"}, {"shell", "b"}}, {"icon"}},
    {"the UTF-8 byte order mark", "\xEF\xBB\xBF[autorun]\r\nopen=a.exe\r\n", true, {{"open", "a.exe"}}, {}},
    {"another section only", "[DeleteMe]\r\nopen=x.exe\r\n[autorun.arm]\r\nopen=y.exe\r\n", false, {}, {}},
    {"an empty file", "", false, {}, {}},
    {"blanks only", " \r\n\t\r\n", false, {}, {}},
    {"a section, nothing in it", "[AutoRun]\r\n", true, {}, {}},
};

TEST(AutorunInf, FindsTheKeysThatStartAProgram) {
    for (const InfCase& c : kInfCases) {
        SCOPED_TRACE(c.what);
        const AutorunContents contents = ParseAutorunInf(c.text);
        EXPECT_EQ(contents.hasAutorunSection, c.hasAutorunSection);
        EXPECT_EQ(CommandsOf(contents), c.commands);
        EXPECT_EQ(contents.displayKeys, c.displayKeys);
    }
}

std::string Utf16WithMark(std::u16string_view text) {
    std::string out = "\xFF\xFE";
    for (const char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

TEST(AutorunInf, ReadsUtf16WithItsMark) {
    const AutorunContents contents = ParseAutorunInf(
        Utf16WithMark(u"[AutoRun]\r\nopen=照片.exe\r\nshell\\open\\command=\xD800x.exe\r\nicon=照片.ico\r\n"));
    EXPECT_TRUE(contents.hasAutorunSection);
    EXPECT_EQ(CommandsOf(contents),
              (Commands{{"open", "照片.exe"}, {"shell\\open\\command", "\xEF\xBF\xBDx.exe"}}));
    EXPECT_EQ(contents.displayKeys, std::vector<std::string>{"icon"});
    // Without its mark the same bytes are no text Windows reads as such.
    EXPECT_FALSE(ParseAutorunInf(Utf16WithMark(u"[autorun]\r\nopen=a.exe\r\n").substr(2)).hasAutorunSection);
}

// Random bytes as Conficker pads the file with: every value but the line
// ends, and no line that starts as a section header.
class Junk {
public:
    std::string Line(std::size_t length) {
        std::string line;
        while (line.size() < length) {
            const char c = static_cast<char>(Next());
            if (c == '\r' || c == '\n' || c == '\0' || (line.empty() && (c == '[' || c == ' ' || c == '\t'))) continue;
            line += c;
        }
        return line;
    }

    std::uint32_t Next() {
        seed_ = seed_ * 1664525u + 1013904223u;
        return seed_ >> 24;
    }

private:
    std::uint32_t seed_ = 0x5EED1234;
};

TEST(AutorunInf, FindsConfickersCommandsAmongItsJunk) {
    Junk junk;
    std::string text;
    auto addJunk = [&](int lines) {
        for (int i = 0; i < lines; ++i) text += junk.Line(20 + junk.Next() % 200) + "\r\n";
    };
    addJunk(30);
    text += "[AuTorUN]\r\n";
    addJunk(25);
    text += ";" + junk.Line(40) + "\r\n";
    text += "oPeN=" + kConfickerCommand + "\r\n";
    addJunk(25);
    text += junk.Line(30) + "[autorun]" + junk.Line(30) + "=" + junk.Line(10) + "\r\n";
    text += junk.Line(30) + "open=fragment.exe\r\n";
    text += "sHeLl\\oPEn\\CoMmaNd=" + kConfickerCommand + "\r\n";
    addJunk(25);
    std::string unclosed = "[" + junk.Line(10);
    std::replace(unclosed.begin(), unclosed.end(), ']', '.');
    text += unclosed + "\r\n";  // no ']': no section, the autorun one goes on
    text += "shell\\open\\Default=1\r\n";
    text += "sHELL\\explore\\commaND=" + kConfickerCommand + "\r\n";
    addJunk(25);
    text += "[Junk]\r\nopen=notcounted.exe\r\n";
    addJunk(25);

    const AutorunContents contents = ParseAutorunInf(text);

    EXPECT_TRUE(contents.hasAutorunSection);
    EXPECT_EQ(CommandsOf(contents), (Commands{{"open", kConfickerCommand},
                                              {"shell\\open\\command", kConfickerCommand},
                                              {"shell\\explore\\command", kConfickerCommand}}));
    for (const std::string& key : contents.displayKeys) {
        EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) << key;
    }
}

// A caller that reads only the first bytes of a large file may cut any line:
// what lies before the cut is read as it stands, nothing else appears.
TEST(AutorunInf, ACutFileGivesOnlyWhatLiesBeforeTheCut) {
    const std::string text =
        "[AutoRun]\r\nOPEN=RavMon.exe\r\nshell\\open\\Command=RavMon.exe\r\nshell\\open\\Default=1\r\n";
    const Commands full = CommandsOf(ParseAutorunInf(text));
    const std::size_t firstEquals = text.find('=');
    const std::size_t secondEquals = text.find('=', firstEquals + 1);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::string_view head = std::string_view(text).substr(0, cut);
        const Commands commands = CommandsOf(ParseAutorunInf(head));
        ASSERT_LE(commands.size(), full.size());
        for (std::size_t i = 0; i < commands.size(); ++i) {
            EXPECT_EQ(commands[i].first, full[i].first);
            EXPECT_EQ(full[i].second.compare(0, commands[i].second.size(), commands[i].second), 0);
        }
        const std::size_t commandLines = (cut > firstEquals) + (cut > secondEquals);
        EXPECT_EQ(commands.size(), commandLines);
    }
    EXPECT_EQ(CommandsOf(ParseAutorunInf("[AutoRun]\r\nOPEN=RavMon.exe\r\nshell\\open\\Comm")),
              (Commands{{"open", "RavMon.exe"}}));
}

TEST(AutorunInf, FindsTheCommandAfterTenMegabytesOfJunk) {
    Junk junk;
    std::string text = "[autorun]\r\n";
    while (text.size() < 10u << 20) text += junk.Line(1000) + '\n';
    text += "open=x.exe";

    const AutorunContents contents = ParseAutorunInf(text);

    EXPECT_EQ(CommandsOf(contents), (Commands{{"open", "x.exe"}}));
}

}  // namespace
}  // namespace mirvatol
