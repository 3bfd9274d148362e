#include "clean/Cleaner.h"

#include <algorithm>
#include <set>
#include <utility>

#include "immunize/Immunizer.h"
#include "inspect/StickNames.h"
#include "base/Utf.h"

namespace mirvatol {

namespace {

constexpr char kNothingChosen[] = "没有要移动或恢复显示的项目。";
constexpr char kWriteProtected[] = " 是写保护的磁盘，无法清除。请关闭U盘的写保护后再试。没有做任何更改。";
constexpr char kCannotReachBefore[] = "无法访问 ";
constexpr char kNoChangeAfter[] = "）。没有做任何更改。";
constexpr char kQuarantineIsFile[] = " 是一个文件，不是文件夹，无法建立隔离区。没有移动任何文件。";
constexpr char kQuarantineFailed[] = "无法建立隔离区 ";
constexpr char kListFailed[] = "无法写入恢复清单 ";
constexpr char kNothingMovedAfter[] = "）。没有移动任何文件。";
constexpr char kErrorBefore[] = "（系统错误 ";
constexpr char kErrorAfter[] = "）";

constexpr char kCleanedBefore[] = "已经清除 ";
constexpr char kCleanedAfter[] = " 上的病毒：";
constexpr char kMovedBefore[] = "\n· 移入隔离区 ";
constexpr char kMovedMiddle[] = " 项，放在 ";
constexpr char kGivenBackBefore[] = "\n· 恢复显示 ";
constexpr char kItems[] = " 项";
constexpr char kGuardOn[] = "\n· U盘已经免疫。";
constexpr char kGuardOff[] = "\n· 免疫没有完成。";
constexpr char kNotChanged[] = "\n\n以下项目无法移动或更改，仍在原处：";
constexpr char kCutShort[] =
    "\n\n清除没有完成：U盘在清除过程中被拔出，或者无法再访问。恢复清单 ";
constexpr char kCutShortAfter[] = " 记下了已经做过的每一项更改，插回U盘后可以用“撤销清除”改回去。";
constexpr char kShortcutWormWarning[] =
    "\n\n注意：这个U盘上有快捷方式病毒。如果清除以后这些快捷方式又出现了，说明您的电脑本身已经中毒，"
    "请用杀毒软件检查这台电脑。";

constexpr char kNothingToUndoAfter[] = " 上没有可以撤销的清除。";
constexpr char kUndoneBefore[] = "已经撤销 ";
constexpr char kUndoneMiddle[] = " 上最近一次清除（";
constexpr char kUndoneAfter[] = "）：";
constexpr char kPutBackBefore[] = "\n· 放回原处 ";
constexpr char kRestoredBefore[] = "\n· 改回属性和名称 ";
constexpr char kKeptInQuarantine[] = "\n\n以下项目的原位置已被占用，仍留在隔离区：";
constexpr char kNowAt[] = "（在 ";
constexpr char kNotUndone[] = "\n\n以下项目无法改回：";
constexpr char kMissing[] = "\n\n以下项目在隔离区里找不到了：";
constexpr char kUndoCutShort[] = "\n\n撤销没有完成：U盘被拔出，或者无法再访问。插回U盘后可以再撤销一次。";
constexpr char kUndoneNotMarked[] = "\n\n无法在恢复清单里记下这次撤销";

// The attributes a program can set; the rest (folder, link) belong to the
// entry.
constexpr std::uint32_t kSettable = 0x3127;
// The marks a quarantined item loses, so that it can be seen and handled.
constexpr std::uint32_t kMarks = kFileAttributeReadOnly | kFileAttributeHidden | kFileAttributeSystem;
// A restore list larger than this is not one of ours.
constexpr std::size_t kRestoreListLimit = 16u << 20;
constexpr std::size_t kQuarantineEntries = 10000;

std::string ErrorText(std::uint32_t error) {
    return kErrorBefore + std::to_string(error) + kErrorAfter;
}

std::uint32_t Settable(std::uint32_t attributes) {
    const std::uint32_t settable = attributes & kSettable;
    return settable == 0 ? kFileAttributeNormal : settable;
}

std::uint32_t WithoutHiddenAndSystem(std::uint32_t attributes) {
    return Settable(attributes & ~(kFileAttributeHidden | kFileAttributeSystem));
}

bool Below(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() + 1 && AsciiLower(path.substr(0, folder.size() + 1)) ==
                                                   AsciiLower(folder + "\\");
}

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('\\');
    return slash <= 2 ? path.substr(0, 3) : path.substr(0, slash);
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) joined += "\n" + line;
    return joined;
}

bool IsRootAutorun(const Finding& finding, const std::string& root) {
    return AsciiLower(finding.path) == AsciiLower(root + kAutorunName) &&
           !(finding.attributes & (kFileAttributeDirectory | kFileAttributeReparsePoint)) &&
           (finding.kind == FindingKind::AutorunCommand || finding.kind == FindingKind::AutorunHarmless ||
            finding.kind == FindingKind::Unreadable);
}

}  // namespace

std::vector<bool> DefaultChoice(const StickReport& report) {
    std::vector<bool> chosen;
    for (const Finding& finding : report.findings) chosen.push_back(RuleOf(finding.kind).checked);
    return chosen;
}

std::vector<Change> PlanCleaning(const StickReport& report, const std::vector<bool>& chosen,
                                 const std::string& quarantine,
                                 const std::function<bool(const std::string&)>& exists) {
    std::vector<const Finding*> moving;
    std::vector<const Finding*> givingBack;
    for (std::size_t i = 0; i < report.findings.size(); ++i) {
        const Finding& finding = report.findings[i];
        const Remedy remedy = RuleOf(finding.kind).remedy;
        const bool taken = i < chosen.size() && chosen[i] && remedy != Remedy::Leave;
        // The guard needs the name autorun.inf: a file of that name goes
        // into quarantine whatever the choice, never away.
        if (IsRootAutorun(finding, report.root) || (taken && remedy == Remedy::Quarantine)) {
            moving.push_back(&finding);
        } else if (taken) {
            givingBack.push_back(&finding);
        }
    }
    // What lies in a folder that moves goes with it.
    const auto insideMoved = [&](const Finding* finding) {
        return std::any_of(moving.begin(), moving.end(),
                           [&](const Finding* folder) { return Below(finding->path, folder->path); });
    };
    std::vector<Change> plan;
    std::set<std::string> names;
    for (const Finding* finding : moving) {
        if (insideMoved(finding)) continue;
        const std::string base = BaseNameOf(finding->path);
        std::string name = base + kQuarantineExtension;
        for (int n = 2; !names.insert(AsciiLower(name)).second; ++n) {
            name = base + " (" + std::to_string(n) + ")" + kQuarantineExtension;
        }
        plan.push_back({ChangeKind::Move, finding->path, quarantine + "\\" + name, finding->attributes});
    }
    std::set<std::string> recovered;
    for (const Finding* finding : givingBack) {
        if (insideMoved(finding)) continue;
        if (RuleOf(finding->kind).remedy == Remedy::GiveBack) {
            plan.push_back({ChangeKind::Attributes, finding->path, finding->path, finding->attributes});
            continue;
        }
        const std::string folder = ParentOf(finding->path);
        std::string to = folder + (folder.back() == '\\' ? "" : "\\") + kRecoveredFolder;
        for (int n = 2; exists(to) || !recovered.insert(AsciiLower(to)).second; ++n) {
            to = folder + (folder.back() == '\\' ? "" : "\\") + kRecoveredFolder + " (" + std::to_string(n) + ")";
        }
        plan.push_back({ChangeKind::Rename, finding->path, to, finding->attributes});
    }
    return plan;
}

Cleaner::Cleaner(Platform& platform, const DriveRootTable& roots, std::string winDir)
    : platform_(platform), roots_(roots), winDir_(std::move(winDir)) {}

// The guard, exactly as 现在免疫 puts it on the chosen drive.
bool Cleaner::Guard(const std::string& root) {
    return Immunizer(platform_, roots_, winDir_).ImmunizeSelected(root) == Message(kImmunizeSelectedDone);
}

bool Cleaner::Gone(const std::string& root) {
    return platform_.stickVolume(root).error != 0 || platform_.listStickFolder(root, 1).error != 0;
}

std::string Cleaner::Clean(const StickReport& report, const std::vector<bool>& chosen, CleanOutcome* outcome) {
    CleanOutcome reached = CleanOutcome::Failed;
    std::string message = Cleaning(report, chosen, reached);
    if (outcome) *outcome = reached;
    return message;
}

// Every way out but two is a failure: nothing to do, and all done.
std::string Cleaner::Cleaning(const StickReport& report, const std::vector<bool>& chosen, CleanOutcome& reached) {
    const std::string& root = report.root;
    const std::string quarantineRoot = root + kQuarantineFolder;
    const auto exists = [this](const std::string& path) {
        return platform_.stickAttributes(path) != kInvalidFileAttributes;
    };
    const std::string stamp = TimeText(platform_.localTime(), true);
    std::string folder = quarantineRoot + "\\" + stamp;
    for (int n = 2; exists(folder); ++n) folder = quarantineRoot + "\\" + stamp + "-" + std::to_string(n);

    const std::vector<Change> plan = PlanCleaning(report, chosen, folder, exists);
    if (plan.empty()) {
        // Nothing to take away or give back: the drive still gets the guard.
        const bool guarded = Guard(root);
        if (guarded) reached = CleanOutcome::NothingToDo;
        return std::string(kNothingChosen) + (guarded ? kGuardOn : kGuardOff);
    }

    // Nothing changes on a drive that cannot take every change.
    const VolumeState volume = platform_.stickVolume(root);
    if (volume.error != 0) return kCannotReachBefore + root + kErrorBefore + std::to_string(volume.error) + kNoChangeAfter;
    if (volume.readOnly) return root + kWriteProtected;
    const std::uint32_t quarantineAttributes = platform_.stickAttributes(quarantineRoot);
    if (quarantineAttributes != kInvalidFileAttributes &&
        (!(quarantineAttributes & kFileAttributeDirectory) || (quarantineAttributes & kFileAttributeReparsePoint))) {
        return quarantineRoot + kQuarantineIsFile;
    }
    for (const std::string& made : {quarantineRoot, folder}) {
        if (made == quarantineRoot && quarantineAttributes != kInvalidFileAttributes) continue;
        const std::uint32_t error = platform_.createStickFolder(made);
        if (error == kErrorWriteProtect) return root + kWriteProtected;
        if (error != 0) return kQuarantineFailed + made + kErrorBefore + std::to_string(error) + kNothingMovedAfter;
    }
    // The whole list is on the stick before the first change.
    const std::string listPath = folder + "\\" + kRestoreListName;
    std::string list = RestoreListHeader(root, platform_.localTime());
    for (const Change& change : plan) list += RestoreListLine(change);
    if (const std::uint32_t error = platform_.appendStickFile(listPath, list)) {
        return kListFailed + listPath + kErrorBefore + std::to_string(error) + kNothingMovedAfter;
    }

    std::size_t moved = 0;
    std::size_t givenBack = 0;
    std::vector<std::string> notChanged;
    bool cutShort = false;
    for (const Change& change : plan) {
        std::uint32_t error = 0;
        if (change.kind == ChangeKind::Move) {
            error = platform_.moveStickEntry(change.from, change.to);
            if (error == 0) {
                ++moved;
                if (change.attributes & kMarks) platform_.setStickAttributes(change.to, kFileAttributeNormal);
            }
        } else {
            error = platform_.setStickAttributes(change.from, WithoutHiddenAndSystem(change.attributes));
            if (error == 0 && change.kind == ChangeKind::Rename) error = platform_.moveStickEntry(change.from, change.to);
            if (error == 0) ++givenBack;
        }
        if (error == 0) continue;
        if (Gone(root)) {
            cutShort = true;
            break;
        }
        notChanged.push_back(change.from + ErrorText(error));
    }

    // A cleaning that changed nothing is no cleaning to undo: the undo looks
    // past it to the one before.
    if (!cutShort && moved == 0 && givenBack == 0) {
        platform_.appendStickFile(listPath, UnchangedLine(platform_.localTime()));
    }

    bool guarded = false;
    if (!cutShort) guarded = Guard(root);

    std::string message = kCleanedBefore + root + kCleanedAfter + kMovedBefore + std::to_string(moved) + kMovedMiddle +
                          folder + kGivenBackBefore + std::to_string(givenBack) + kItems;
    if (!cutShort) message += guarded ? kGuardOn : kGuardOff;
    if (!notChanged.empty()) message += kNotChanged + JoinLines(notChanged);
    if (cutShort) message += kCutShort + listPath + kCutShortAfter;
    const bool shortcutWorm = std::any_of(report.findings.begin(), report.findings.end(), [](const Finding& finding) {
        return finding.kind == FindingKind::ShortcutWorm;
    });
    if (shortcutWorm) message += kShortcutWormWarning;
    if (guarded && notChanged.empty() && !cutShort) reached = CleanOutcome::Done;
    return message;
}

std::string Cleaner::Undo(const std::string& text) {
    const std::string root = NormalizeRoot(text);
    const std::string quarantineRoot = root + kQuarantineFolder;
    const FolderListing listing = platform_.listStickFolder(quarantineRoot, kQuarantineEntries);
    std::vector<std::string> cleanings;
    for (const FolderEntry& entry : listing.entries) {
        if ((entry.attributes & kFileAttributeDirectory) && !(entry.attributes & kFileAttributeReparsePoint)) {
            cleanings.push_back(entry.name);
        }
    }
    // The latest cleaning that changed anything, and only that one: undone
    // once, it stays undone.
    std::string folder;
    std::string listPath;
    RestoreList list;
    while (!cleanings.empty()) {
        const auto latest = std::max_element(cleanings.begin(), cleanings.end());
        folder = quarantineRoot + "\\" + *latest;
        cleanings.erase(latest);
        listPath = folder + "\\" + kRestoreListName;
        const FileRead read = platform_.readStickFile(listPath, kRestoreListLimit);
        list = ParseRestoreList(read.bytes);
        if (read.error == 0 && list.valid && !list.unchanged && !list.changes.empty()) break;
        list = RestoreList{};
    }
    if (!list.valid || list.undone) return root + kNothingToUndoAfter;

    const VolumeState volume = platform_.stickVolume(root);
    if (volume.error != 0) return kCannotReachBefore + root + kErrorBefore + std::to_string(volume.error) + kNoChangeAfter;
    if (volume.readOnly) return root + kWriteProtected;

    const auto exists = [this](const std::string& path) {
        return platform_.stickAttributes(path) != kInvalidFileAttributes;
    };
    std::size_t putBack = 0;
    std::size_t restored = 0;
    std::vector<std::string> kept;
    std::vector<std::string> failed;
    std::vector<std::string> missing;
    bool cutShort = false;
    for (auto change = list.changes.rbegin(); change != list.changes.rend(); ++change) {
        std::uint32_t error = 0;
        const bool there = exists(change->to);
        const bool home = exists(change->from);
        if (change->kind == ChangeKind::Attributes) {
            if (!home) {
                missing.push_back(change->from);
                continue;
            }
            error = platform_.setStickAttributes(change->from, Settable(change->attributes));
            if (error == 0) ++restored;
        } else if (!there && home) {
            // Never moved, or already back: only its marks may need mending.
            if (change->kind == ChangeKind::Rename) {
                error = platform_.setStickAttributes(change->from, Settable(change->attributes));
                if (error == 0) ++restored;
            }
        } else if (!there) {
            missing.push_back(change->from);
            continue;
        } else if (home) {
            kept.push_back(change->from + kNowAt + change->to + kErrorAfter);
            continue;
        } else {
            error = platform_.moveStickEntry(change->to, change->from);
            if (error == 0) error = platform_.setStickAttributes(change->from, Settable(change->attributes));
            if (error == 0) ++(change->kind == ChangeKind::Move ? putBack : restored);
        }
        if (error == 0) continue;
        if (Gone(root)) {
            cutShort = true;
            break;
        }
        failed.push_back(change->from + ErrorText(error));
    }

    std::string message = kUndoneBefore + root + kUndoneMiddle + folder + kUndoneAfter + kPutBackBefore +
                          std::to_string(putBack) + kItems + kRestoredBefore + std::to_string(restored) + kItems;
    if (!kept.empty()) message += kKeptInQuarantine + JoinLines(kept);
    if (!failed.empty()) message += kNotUndone + JoinLines(failed);
    if (!missing.empty()) message += kMissing + JoinLines(missing);
    if (cutShort) return message + kUndoCutShort;
    if (const std::uint32_t error = platform_.appendStickFile(listPath, UndoneLine(platform_.localTime()))) {
        message += kUndoneNotMarked + ErrorText(error) + "。";
    }
    return message;
}

}  // namespace mirvatol
