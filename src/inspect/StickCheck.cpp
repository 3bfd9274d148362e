#include "inspect/StickCheck.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "inspect/AutorunInf.h"
#include "inspect/ShellLink.h"
#include "inspect/StickNames.h"

namespace mirvatol {

namespace {

constexpr char kNoProblem[] = "没有发现问题。";
constexpr char kFoundBefore[] = "在 ";
constexpr char kFoundMiddle[] = " 上发现 ";
constexpr char kFoundAfter[] = " 个问题。";
constexpr char kCannotReadBefore[] = "无法读取 ";
constexpr char kCannotReadMiddle[] = "（系统错误 ";
constexpr char kCannotReadAfter[] = "）。";
constexpr char kTooManyEntries[] = "条目太多，只检查了一部分";
constexpr char kTooLarge[] = "文件太大";

// Windows' own limit for a plain path, its terminating NUL included.
constexpr std::size_t kMaxPath = 260;

// Which finding stands when several rules flag one path: the earlier kind.
// Links come first, so that nothing is ever done to one.
constexpr std::array kPrecedence = {
    FindingKind::ReparsePoint,       FindingKind::AutorunCommand,     FindingKind::AutorunProgram,
    FindingKind::ShortcutWorm,       FindingKind::ShortcutPayload,    FindingKind::HiddenProgram,
    FindingKind::FolderIconProgram,  FindingKind::FakeRecycleBin,     FindingKind::RecycleBinIntruder,
    FindingKind::InvisibleFolder,    FindingKind::HiddenByWorm,       FindingKind::ShortcutScript,
    FindingKind::AutorunVisibleProgram, FindingKind::AutorunHarmless, FindingKind::UnreachableName,
    FindingKind::LongPath,           FindingKind::Unreadable,
};

std::size_t RankOf(FindingKind kind) {
    return static_cast<std::size_t>(std::find(kPrecedence.begin(), kPrecedence.end(), kind) -
                                    kPrecedence.begin());
}

bool Has(std::uint32_t attributes, std::uint32_t bit) { return (attributes & bit) != 0; }
bool IsFolder(std::uint32_t attributes) { return Has(attributes, kFileAttributeDirectory); }
bool IsLink(std::uint32_t attributes) { return Has(attributes, kFileAttributeReparsePoint); }
bool IsHiddenOrSystem(std::uint32_t attributes) {
    return Has(attributes, kFileAttributeHidden) || Has(attributes, kFileAttributeSystem);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

// The programs that run whatever their command line says: a shortcut to one
// of them is a shortcut to a command, not to a document.
constexpr std::array<std::string_view, 9> kInterpreters = {
    "cmd", "wscript", "cscript", "rundll32", "mshta", "msiexec", "powershell", "pwsh", "regsvr32"};

bool IsInterpreter(const std::string& program) {
    const std::string base = StemOf(BaseNameOf(program));
    return std::find(kInterpreters.begin(), kInterpreters.end(), base) != kInterpreters.end();
}

// True when a command line chains commands: "&", "|", or the word "start".
bool ChainsCommands(const std::string& arguments) {
    if (arguments.find_first_of("&|") != std::string::npos) return true;
    for (const std::string& token : SplitCommandTokens(arguments)) {
        if (AsciiLower(token) == "start") return true;
    }
    return false;
}

// The user's item that a worm's shortcut stands in for, and opens after the
// worm to keep up the disguise: "report.docx" for "report.docx.lnk", or the
// same name with its extension for "report.lnk".
bool StandsFor(const std::string& shortcut, const std::string& file) {
    const std::string stem = StemOf(shortcut);
    const std::string name = AsciiLower(file);
    return name == stem || StemOf(name) == stem;
}

class Checker {
public:
    Checker(Platform& platform, const std::string& root, const CheckLimits& limits)
        : platform_(platform), root_(root), limits_(limits) {}

    StickReport Run();

private:
    struct Listed {
        std::vector<FolderEntry> entries;
        bool readable = false;
    };

    Listed List(const std::string& folder);
    void Flag(FindingKind kind, const std::string& path, std::uint32_t attributes,
              std::string detail = {});
    bool Flagged(const std::string& path) const;
    void NoteNames(const std::string& folder, const std::vector<FolderEntry>& entries);

    void CheckAutorun(const FolderEntry& entry);
    void CheckShortcut(const std::string& folder, const FolderEntry& entry);
    void CheckPrograms(const std::string& folder, const std::vector<FolderEntry>& entries);
    void CheckFolderIcons(const std::vector<FolderEntry>& entries);
    void CheckRecycleBin(const std::string& path, bool sidFolder);
    void CheckHidden(const std::vector<FolderEntry>& entries);
    void CheckPointedFolders();

    // The files on this drive that a command line names, each with its
    // attributes.
    std::vector<std::pair<std::string, std::uint32_t>> FilesNamedBy(const std::string& commandLine,
                                                                    const std::string& base);
    void PointAt(const std::string& file);
    // The attributes of an entry. The root's come from its listing: asking
    // the system for a name that is not there costs a search of the whole
    // folder, and most words of a command line name nothing.
    std::uint32_t AttributesOf(const std::string& path) const;

    Platform& platform_;
    std::string root_;
    const CheckLimits& limits_;
    std::size_t entriesSeen_ = 0;
    std::map<std::string, Finding> findings_;  // by lower-cased path
    std::vector<std::string> pointedPaths_;  // as named, each once
    std::map<std::string, const FolderEntry*> rootEntries_;  // by lower-cased name
    bool rootComplete_ = false;
    std::set<std::string> visitedFolders_;
};

StickReport Checker::Run() {
    StickReport report;
    report.root = root_;
    report.serial = platform_.stickVolume(root_).serial;
    const FolderListing top = platform_.listStickFolder(root_, limits_.folderEntries);
    if (top.error != 0) {
        report.error = top.error;
        return report;
    }
    entriesSeen_ += top.entries.size();
    if (!top.complete) Flag(FindingKind::Unreadable, root_, kFileAttributeDirectory, kTooManyEntries);
    NoteNames(root_, top.entries);
    for (const FolderEntry& entry : top.entries) rootEntries_.emplace(AsciiLower(entry.name), &entry);
    rootComplete_ = top.complete;

    for (const FolderEntry& entry : top.entries) {
        if (AsciiLower(entry.name) == "autorun.inf") CheckAutorun(entry);
    }
    for (const FolderEntry& entry : top.entries) {
        if (!IsFolder(entry.attributes) && !IsLink(entry.attributes) && IsShortcutName(entry.name)) {
            CheckShortcut(root_, entry);
        }
    }
    CheckPrograms(root_, top.entries);
    CheckFolderIcons(top.entries);
    for (const FolderEntry& entry : top.entries) {
        if (IsLink(entry.attributes)) continue;
        const std::string name = AsciiLower(entry.name);
        const std::string path = Join(root_, entry.name);
        if (name == "recycler.bin") {
            Flag(FindingKind::FakeRecycleBin, path, entry.attributes);
        } else if (IsFolder(entry.attributes) && IsRecycleBinName(name)) {
            CheckRecycleBin(path, false);
        }
    }
    CheckHidden(top.entries);
    CheckPointedFolders();

    for (auto& [key, finding] : findings_) report.findings.push_back(std::move(finding));
    std::stable_sort(report.findings.begin(), report.findings.end(),
                     [](const Finding& a, const Finding& b) { return RankOf(a.kind) < RankOf(b.kind); });
    return report;
}

Checker::Listed Checker::List(const std::string& folder) {
    Listed listed;
    if (entriesSeen_ >= limits_.totalEntries) {
        Flag(FindingKind::Unreadable, folder, kFileAttributeDirectory, kTooManyEntries);
        return listed;
    }
    FolderListing listing = platform_.listStickFolder(
        folder, std::min(limits_.folderEntries, limits_.totalEntries - entriesSeen_));
    if (listing.error != 0) {
        Flag(FindingKind::Unreadable, folder, kFileAttributeDirectory);
        return listed;
    }
    entriesSeen_ += listing.entries.size();
    if (!listing.complete) Flag(FindingKind::Unreadable, folder, kFileAttributeDirectory, kTooManyEntries);
    NoteNames(folder, listing.entries);
    listed.entries = std::move(listing.entries);
    listed.readable = true;
    return listed;
}

void Checker::Flag(FindingKind kind, const std::string& path, std::uint32_t attributes,
                   std::string detail) {
    if (IsBootPath(path, root_)) return;
    const std::string key = AsciiLower(path);
    const auto found = findings_.find(key);
    if (found != findings_.end() && RankOf(found->second.kind) <= RankOf(kind)) return;
    findings_[key] = Finding{kind, path, std::move(detail), attributes};
}

bool Checker::Flagged(const std::string& path) const {
    return findings_.count(AsciiLower(path)) != 0;
}

// What is only reported: links, names a plain path cannot reach, paths past
// MAX_PATH.
void Checker::NoteNames(const std::string& folder, const std::vector<FolderEntry>& entries) {
    for (const FolderEntry& entry : entries) {
        const std::string path = Join(folder, entry.name);
        if (IsLink(entry.attributes)) Flag(FindingKind::ReparsePoint, path, entry.attributes);
        if (!IsFolder(entry.attributes) && IsUnreachableName(entry.name)) {
            Flag(FindingKind::UnreachableName, path, entry.attributes);
        }
        if (Utf16Length(path) >= kMaxPath) Flag(FindingKind::LongPath, path, entry.attributes);
    }
}

// autorun.inf as a file: a key that starts a program makes it the worm's, and
// every file it names is looked at. The guard folder of that name is never a
// finding.
void Checker::CheckAutorun(const FolderEntry& entry) {
    if (IsFolder(entry.attributes) || IsLink(entry.attributes)) return;
    const std::string path = Join(root_, entry.name);
    const FileRead read = platform_.readStickFile(path, limits_.autorunBytes);
    if (read.error != 0) {
        Flag(FindingKind::Unreadable, path, entry.attributes);
        return;
    }
    const AutorunContents contents = ParseAutorunInf(read.bytes);
    if (contents.commands.empty()) {
        Flag(FindingKind::AutorunHarmless, path, entry.attributes);
        return;
    }
    const AutorunCommand& first = contents.commands.front();
    Flag(FindingKind::AutorunCommand, path, entry.attributes, first.key + "=" + first.value);
    for (const AutorunCommand& command : contents.commands) {
        if (command.key == "shell") continue;  // names a verb, not a program
        for (const auto& [file, attributes] : FilesNamedBy(command.value, root_)) {
            PointAt(file);
            Flag(IsHiddenOrSystem(attributes) ? FindingKind::AutorunProgram
                                              : FindingKind::AutorunVisibleProgram,
                 file, attributes, command.value);
        }
    }
}

// A shortcut that starts an interpreter, chains commands or starts a hidden
// file of the stick is the worm's; the hidden files it starts or hands on
// are too. A shortcut to an interpreter that only names visible files may be
// the user's own. A shortcut straight to a document or folder is never one.
void Checker::CheckShortcut(const std::string& folder, const FolderEntry& entry) {
    const std::string path = Join(folder, entry.name);
    if (entry.size > limits_.shortcutBytes) {
        Flag(FindingKind::Unreadable, path, entry.attributes, kTooLarge);
        return;
    }
    const FileRead read = platform_.readStickFile(path, limits_.shortcutBytes);
    if (read.error != 0) {
        Flag(FindingKind::Unreadable, path, entry.attributes);
        return;
    }
    const ParsedLink parsed = ParseShellLink(read.bytes);
    if (parsed.status == LinkStatus::NotALink) return;
    const ShellLinkInfo& link = parsed.link;
    const std::string program = link.target.empty() ? link.environmentTarget : link.target;
    const std::string commandLine = QuoteIfNeeded(program) + " " + link.arguments;

    std::vector<std::pair<std::string, std::uint32_t>> files = FilesNamedBy(commandLine, folder);
    if (!link.workingDirectory.empty()) {
        for (const auto& file : FilesNamedBy(link.arguments, link.workingDirectory)) files.push_back(file);
    }
    const bool startsHidden = std::any_of(files.begin(), files.end(), [](const auto& file) {
        return IsHiddenOrSystem(file.second);
    });
    const bool interpreter = IsInterpreter(program);
    const bool chain = ChainsCommands(link.arguments);
    if (!interpreter && !chain && !startsHidden) return;

    if (!chain && !startsHidden) {
        Flag(FindingKind::ShortcutScript, path, entry.attributes, commandLine);
        return;
    }
    Flag(FindingKind::ShortcutWorm, path, entry.attributes, commandLine);
    for (const auto& [file, attributes] : files) {
        if (!IsHiddenOrSystem(attributes) || StandsFor(entry.name, BaseNameOf(file))) continue;
        PointAt(file);
        Flag(FindingKind::ShortcutPayload, file, attributes, commandLine);
    }
}

// A hidden or system program or script. The same file visible, and named by
// nothing, is the user's.
void Checker::CheckPrograms(const std::string& folder, const std::vector<FolderEntry>& entries) {
    for (const FolderEntry& entry : entries) {
        if (IsFolder(entry.attributes) || IsLink(entry.attributes)) continue;
        if (IsHiddenOrSystem(entry.attributes) && IsProgramName(entry.name)) {
            Flag(FindingKind::HiddenProgram, Join(folder, entry.name), entry.attributes);
        }
    }
}

// X.exe, X.scr or X.com beside the hidden folder X wears the folder's look.
// Beside a visible folder it is normal (Setup.exe beside Setup).
void Checker::CheckFolderIcons(const std::vector<FolderEntry>& entries) {
    const auto hidden = [](const FolderEntry& entry) {
        return IsFolder(entry.attributes) && !IsLink(entry.attributes) && Has(entry.attributes, kFileAttributeHidden);
    };
    for (const FolderEntry& entry : entries) {
        if (IsFolder(entry.attributes) || IsLink(entry.attributes) || !IsFolderIconName(entry.name)) {
            continue;
        }
        const std::string name = AsciiLower(entry.name);
        const auto folder = rootEntries_.find(StemOf(name));
        if (folder == rootEntries_.end() || !hidden(*folder->second)) continue;
        Flag(FindingKind::FolderIconProgram, Join(root_, entry.name), entry.attributes);
        // The folder it stands for was hidden by the same hand: it is given
        // back, whatever marks it carries.
        Flag(FindingKind::HiddenByWorm, Join(root_, folder->second->name), folder->second->attributes);
    }
}

// A recycle bin holds folders named after users (SIDs), and in them only
// desktop.ini, INFO2 and the deleted files' own names (Dc*, $I*, $R*).
void Checker::CheckRecycleBin(const std::string& path, bool sidFolder) {
    const Listed listed = List(path);
    for (const FolderEntry& entry : listed.entries) {
        if (IsLink(entry.attributes)) continue;
        const std::string child = Join(path, entry.name);
        if (!sidFolder && IsFolder(entry.attributes) && IsSidName(entry.name)) {
            CheckRecycleBin(child, true);
        } else if (!IsRecycleBinEntryName(entry.name)) {
            Flag(FindingKind::RecycleBinIntruder, child, entry.attributes);
        }
    }
}

// What the worm hid: root entries with hidden and system both set, and
// folders whose names cannot be seen. What Windows, macOS or this program
// keep there, and what the user hid (hidden only), stay as they are.
void Checker::CheckHidden(const std::vector<FolderEntry>& entries) {
    for (const FolderEntry& entry : entries) {
        if (IsLink(entry.attributes) || IsSystemsOwnName(entry.name)) continue;
        const std::string path = Join(root_, entry.name);
        if (Flagged(path) && RankOf(findings_.at(AsciiLower(path)).kind) < RankOf(FindingKind::HiddenByWorm)) {
            continue;
        }
        if (IsFolder(entry.attributes) && IsInvisibleName(entry.name)) {
            Flag(FindingKind::InvisibleFolder, path, entry.attributes);
        } else if (Has(entry.attributes, kFileAttributeHidden) && Has(entry.attributes, kFileAttributeSystem)) {
            Flag(FindingKind::HiddenByWorm, path, entry.attributes);
        }
    }
}

// The folders a worm's command points into are searched for its other
// shortcuts and programs, down to a bounded depth.
void Checker::CheckPointedFolders() {
    std::vector<std::pair<std::string, std::size_t>> pending;
    for (const std::string& path : pointedPaths_) pending.emplace_back(path, 0);
    while (!pending.empty()) {
        auto [folder, depth] = pending.back();
        pending.pop_back();
        if (!visitedFolders_.insert(AsciiLower(folder)).second) continue;
        const Listed listed = List(folder);
        CheckPrograms(folder, listed.entries);
        for (const FolderEntry& entry : listed.entries) {
            if (IsLink(entry.attributes)) continue;
            if (IsFolder(entry.attributes)) {
                if (depth < limits_.folderDepth) pending.emplace_back(Join(folder, entry.name), depth + 1);
            } else if (IsShortcutName(entry.name)) {
                CheckShortcut(folder, entry);
            }
        }
    }
}

std::vector<std::pair<std::string, std::uint32_t>> Checker::FilesNamedBy(
    const std::string& commandLine, const std::string& base) {
    std::vector<std::pair<std::string, std::uint32_t>> files;
    for (const std::string& path : PathsNamedBy(commandLine, root_, base)) {
        const std::uint32_t attributes = AttributesOf(path);
        if (attributes == kInvalidFileAttributes || IsFolder(attributes) || IsLink(attributes)) continue;
        if (std::none_of(files.begin(), files.end(),
                         [&](const auto& file) { return AsciiLower(file.first) == AsciiLower(path); })) {
            files.emplace_back(path, attributes);
        }
    }
    return files;
}

std::uint32_t Checker::AttributesOf(const std::string& path) const {
    const std::string name = path.substr(root_.size());
    if (name.find('\\') == std::string::npos && rootComplete_) {
        const auto found = rootEntries_.find(AsciiLower(name));
        if (found != rootEntries_.end()) return found->second->attributes;
        // Beyond ASCII, names compare as the file system folds case.
        if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            return kInvalidFileAttributes;
        }
    }
    return platform_.stickAttributes(path);
}

// The folder of a file a worm's command names, unless it is the root, which
// is searched anyway.
void Checker::PointAt(const std::string& file) {
    const std::size_t slash = file.find_last_of('\\');
    if (slash == std::string::npos || slash + 1 <= root_.size()) return;
    const std::string folder = file.substr(0, slash);
    const bool known = std::any_of(pointedPaths_.begin(), pointedPaths_.end(),
                                   [&](const std::string& path) { return AsciiLower(path) == AsciiLower(folder); });
    if (!known) pointedPaths_.push_back(folder);
}

}  // namespace

StickReport CheckStick(Platform& platform, const std::string& root, const CheckLimits& limits) {
    return Checker(platform, NormalizeRoot(root), limits).Run();
}

std::size_t ProblemCount(const StickReport& report) {
    return static_cast<std::size_t>(
        std::count_if(report.findings.begin(), report.findings.end(),
                      [](const Finding& finding) { return RuleOf(finding.kind).counts; }));
}

std::string SummaryOf(const StickReport& report) {
    if (report.error != 0) {
        return kCannotReadBefore + report.root + kCannotReadMiddle + std::to_string(report.error) +
               kCannotReadAfter;
    }
    const std::size_t problems = ProblemCount(report);
    if (problems == 0) return kNoProblem;
    return kFoundBefore + report.root + kFoundMiddle + std::to_string(problems) + kFoundAfter;
}

std::vector<std::vector<std::string>> ReportRows(const StickReport& report) {
    std::vector<std::vector<std::string>> rows;
    for (const Finding& finding : report.findings) {
        const FindingRule& rule = RuleOf(finding.kind);
        rows.push_back({rule.problem, VisiblePath(finding.path), rule.advice});
    }
    return rows;
}

std::string CheckRootOf(const std::string& text) {
    std::string_view trimmed(text);
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
    const bool letter = !trimmed.empty() && ((trimmed[0] >= 'A' && trimmed[0] <= 'Z') ||
                                             (trimmed[0] >= 'a' && trimmed[0] <= 'z'));
    if (!letter || trimmed.size() < 2 || trimmed[1] != ':' ||
        (trimmed.size() > 2 && trimmed.substr(2) != "\\")) {
        return {};
    }
    return NormalizeRoot(trimmed);
}

}  // namespace mirvatol
