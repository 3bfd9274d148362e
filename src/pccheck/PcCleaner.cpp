#include "pccheck/PcCleaner.h"

#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>
#include <utility>

#include "clean/Cleaner.h"
#include "clean/CleaningParts.h"
#include "clean/RestoreList.h"
#include "inspect/StickNames.h"
#include "pccheck/PcRestoreList.h"
#include "pccheck/RegFile.h"
#include "tweaks/RegTweak.h"

namespace mirvatol {

namespace {

constexpr char kNothingChosen[] = "没有要处理的项目。";
constexpr char kNoQuarantine[] = "找不到存放隔离区的文件夹（本地应用程序数据）。没有做任何更改。";
constexpr char kCleanedTitle[] = "已经清除本机上的病毒：";
constexpr char kEndedBefore[] = "\n· 结束进程 ";
constexpr char kRegistryBefore[] = "\n· 删除启动项或恢复设置 ";
constexpr char kMovedMiddle[] = " 个文件，恢复清单在 ";
constexpr char kNeedsAdministrator[] =
    "\n\n以下项目是整台电脑的设置，需要以管理员身份运行本程序才能处理（没有更改）：";
constexpr char kChangedSince[] = "\n\n以下启动项在检测之后被改动过，没有删除（请重新检测）：";
constexpr char kNotChanged[] = "\n\n以下项目无法处理，仍在原处：";
constexpr char kSystemProcess[] = "（系统进程，不会结束）";
constexpr char kNotImportable[] = "（名称中有注册表编辑器无法写入的字符）";
constexpr char kEditorFailed[] = "（注册表编辑器没有完成更改）";
constexpr char kProcessReplaced[] = "（进程已经结束，或者换成了另一个程序）";

constexpr char kNothingToUndo[] = "本机没有可以撤销的清除。";
constexpr char kUndoneBefore[] = "已经撤销本机最近一次清除（";
constexpr char kFiles[] = " 个文件";
constexpr char kRestoredBefore[] = "\n· 恢复注册表值 ";
constexpr char kNotStarted[] = "\n结束的进程不会重新启动。";
constexpr char kKeptInQuarantine[] = "\n\n以下文件的原位置已被占用，仍留在隔离区：";
constexpr char kMissing[] = "\n\n以下文件在隔离区里找不到了：";

constexpr char kImportFileName[] = "pcclean.reg";
constexpr char kUndoFileName[] = "pcundo.reg";
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorAlreadyExists = 183;
constexpr std::size_t kValueLimit = 1u << 20;

constexpr std::array<std::string_view, 7> kSystemProcesses = {"csrss",    "winlogon", "services", "lsass",
                                                              "smss",     "svchost",  "explorer"};

bool SameValue(const RegistryValue& a, const RegistryValue& b) {
    return a.error == 0 && b.error == 0 && a.type == b.type && a.data == b.data;
}

std::string ValuePlace(RegistryRoot root, const std::string& subKey, const std::string& name) {
    return RootShortName(root) + "\\" + subKey + "\\" + name;
}

std::string VolumeOf(const std::string& path) {
    return path.size() >= 3 && path[1] == ':' && path[2] == '\\' ? NormalizeRoot(path.substr(0, 1)) : std::string();
}

std::uint32_t MakeFolder(Platform& platform, const std::string& path) {
    const std::uint32_t error = platform.createStickFolder(path);
    if (error == kErrorAlreadyExists &&
        (platform.stickAttributes(path) & (kFileAttributeDirectory | kFileAttributeReparsePoint)) ==
            kFileAttributeDirectory) {
        return 0;
    }
    return error;
}

// Imports the edits in one file and says, for each, whether it reads back
// as asked. An editor that cannot be started or does not end in time made
// none of them.
std::vector<bool> ApplyEdits(Platform& platform, const std::string& winDir, const std::vector<RegistryEdit>& edits,
                             const char* fileName, std::unique_ptr<ProcessLauncher>& editor, std::string& error) {
    std::vector<bool> done(edits.size(), false);
    if (edits.empty()) return done;
    try {
        if (!ImportRegistryFile(platform, winDir, fileName, RegistryImportBytes(edits), editor)) {
            error = std::string(kTweakTimeoutBefore) + fileName + kTweakTimeoutAfter;
        }
    } catch (const std::exception& failure) {
        error = failure.what();
        return done;
    }
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const RegistryValue now = platform.readRegistryValue(edits[i].root, edits[i].subKey, edits[i].name, kValueLimit);
        done[i] = edits[i].value ? SameValue(now, *edits[i].value) : now.error == kErrorFileNotFound;
    }
    return done;
}

}  // namespace

bool IsSystemProcess(const std::string& program) {
    const std::string stem = StemOf(BaseNameOf(program));
    return std::find(kSystemProcesses.begin(), kSystemProcesses.end(), stem) != kSystemProcesses.end();
}

PcCleaner::PcCleaner(Platform& platform, std::string winDir) : platform_(platform), winDir_(std::move(winDir)) {}

std::string PcCleaner::QuarantineRoot() {
    for (const KnownFolder folder : {KnownFolder::LocalAppData, KnownFolder::AppData}) {
        const std::string path = platform_.knownFolder(folder);
        if (!path.empty()) return path + kPcQuarantineBase + "\\" + kQuarantineFolder;
    }
    return {};
}

std::string PcCleaner::Clean(const PcReport& report, const std::vector<bool>& chosen, PcCleanOutcome* outcome) {
    PcCleanOutcome reached = PcCleanOutcome::Failed;
    if (outcome) *outcome = reached;
    const bool administrator = platform_.runsAsAdministrator();
    std::vector<const PcFinding*> processes;
    std::vector<const PcFinding*> values;
    std::vector<PcFile> files;
    std::vector<std::string> needsAdministrator;
    std::vector<std::string> notChanged;
    std::set<std::string> seen;
    const auto addFile = [&](const PcFile& file) {
        if (seen.insert(AsciiLower(file.path)).second) files.push_back(file);
    };
    for (std::size_t i = 0; i < report.findings.size(); ++i) {
        if (i >= chosen.size() || !chosen[i]) continue;
        const PcFinding& finding = report.findings[i];
        const PcRemedy remedy = RemedyOf(finding);
        if (remedy == PcRemedy::Leave) continue;
        if (NeedsAdministrator(finding) && !administrator) {
            needsAdministrator.push_back(PcLocationOf(finding));
            continue;
        }
        if (remedy == PcRemedy::EndProcess) {
            if (IsSystemProcess(finding.process.imagePath.empty() ? finding.process.name : finding.process.imagePath)) {
                notChanged.push_back(PcLocationOf(finding) + kSystemProcess);
            } else {
                processes.push_back(&finding);
            }
            continue;
        }
        if (remedy == PcRemedy::Quarantine) addFile(finding.file);
        if (remedy == PcRemedy::RemoveValue || remedy == PcRemedy::PutBack) values.push_back(&finding);
        for (const PcFile& payload : finding.payloads) addFile(payload);
    }
    if (processes.empty() && values.empty() && files.empty()) {
        std::string message = kNothingChosen;
        if (!needsAdministrator.empty()) message += kNeedsAdministrator + JoinLines(needsAdministrator);
        if (!notChanged.empty()) message += kNotChanged + JoinLines(notChanged);
        if (needsAdministrator.empty() && notChanged.empty()) reached = PcCleanOutcome::NothingToDo;
        if (outcome) *outcome = reached;
        return message;
    }

    // The quarantine folder and the restore list come first.
    const std::string root = QuarantineRoot();
    if (root.empty()) return kNoQuarantine;
    const std::string stamp = TimeText(platform_.localTime(), true);
    const auto exists = [this](const std::string& path) {
        return platform_.stickAttributes(path) != kInvalidFileAttributes;
    };
    std::string folder = root + "\\" + stamp;
    for (int n = 2; exists(folder); ++n) folder = root + "\\" + stamp + "-" + std::to_string(n);
    const std::string base = root.substr(0, root.size() - std::string(kQuarantineFolder).size() - 1);
    for (const std::string& made : {base, root, folder}) {
        if (const std::uint32_t error = MakeFolder(platform_, made)) {
            return kQuarantineFailed + made + ErrorText(error) + "。没有做任何更改。";
        }
    }
    const std::string listPath = folder + "\\" + kRestoreListName;
    const auto write = [&](const std::string& lines) { return platform_.appendStickFile(listPath, lines); };
    if (const std::uint32_t error = write(PcRestoreListHeader(platform_.localTime()))) {
        return kListFailed + listPath + kErrorBefore + std::to_string(error) + kNoChangeAfter;
    }
    std::size_t changed = 0;

    // 1. The processes, so that they cannot write their entries back.
    std::size_t ended = 0;
    std::string lines;
    for (const PcFinding* finding : processes) {
        PcChange change;
        change.kind = PcChangeKind::EndProcess;
        change.from = finding->process.imagePath.empty() ? finding->process.name : finding->process.imagePath;
        change.id = finding->process.id;
        lines += PcRestoreListLine(change);
    }
    if (!lines.empty() && write(lines) != 0) return kListFailed + listPath + "。没有做任何更改。";
    for (const PcFinding* finding : processes) {
        const std::uint32_t error = platform_.endProcess(finding->process);
        if (error == 0) {
            ++ended;
        } else {
            notChanged.push_back(PcLocationOf(*finding) +
                                 (error == kErrorProcessReplaced ? std::string(kProcessReplaced) : ErrorText(error)));
        }
    }

    // 2. The registry: only values still as the check read them.
    std::vector<std::string> changedSince;
    std::vector<RegistryEdit> edits;
    std::vector<const PcFinding*> edited;
    lines.clear();
    for (const PcFinding* finding : values) {
        const RegistryValue now =
            platform_.readRegistryValue(finding->root, finding->subKey, finding->value.name, kValueLimit);
        if (!SameValue(now, finding->value)) {
            changedSince.push_back(PcLocationOf(*finding));
            continue;
        }
        RegistryEdit edit{finding->root, finding->subKey, finding->value.name, std::nullopt};
        if (RemedyOf(*finding) == PcRemedy::PutBack) edit.value = finding->putBack;
        if (!Importable(edit)) {
            notChanged.push_back(PcLocationOf(*finding) + kNotImportable);
            continue;
        }
        PcChange change;
        change.kind = PcChangeKind::Registry;
        change.root = edit.root;
        change.subKey = edit.subKey;
        change.name = edit.name;
        change.old = finding->value;
        lines += PcRestoreListLine(change);
        edits.push_back(edit);
        edited.push_back(finding);
    }
    std::size_t registryDone = 0;
    if (!edits.empty()) {
        if (const std::uint32_t error = write(lines)) {
            notChanged.push_back(kListFailed + listPath + ErrorText(error));
            edits.clear();
            edited.clear();
        }
        std::string editorError;
        const std::vector<bool> done = ApplyEdits(platform_, winDir_, edits, kImportFileName, editor_, editorError);
        for (std::size_t i = 0; i < done.size(); ++i) {
            if (done[i]) {
                ++registryDone;
            } else {
                notChanged.push_back(PcLocationOf(*edited[i]) + kEditorFailed);
            }
        }
        if (!editorError.empty()) notChanged.push_back(editorError);
    }

    // 3. The files, each into the quarantine of its own volume.
    const std::string homeVolume = VolumeOf(folder);
    std::vector<PcChange> moves;
    std::set<std::string> names;
    for (const PcFile& file : files) {
        const std::string volume = VolumeOf(file.path);
        if (volume.empty()) {
            notChanged.push_back(file.path);
            continue;
        }
        const std::string target =
            AsciiLower(volume) == AsciiLower(homeVolume) ? folder : volume + kQuarantineFolder + "\\" + stamp;
        const std::string stem = BaseNameOf(file.path);
        std::string name = stem + kQuarantineExtension;
        for (int n = 2; !names.insert(AsciiLower(target + "\\" + name)).second; ++n) {
            name = stem + " (" + std::to_string(n) + ")" + kQuarantineExtension;
        }
        PcChange change;
        change.kind = PcChangeKind::Move;
        change.from = file.path;
        change.to = target + "\\" + name;
        change.attributes = file.attributes;
        moves.push_back(change);
    }
    lines.clear();
    for (const PcChange& change : moves) lines += PcRestoreListLine(change);
    std::size_t moved = 0;
    if (!moves.empty() && write(lines) != 0) {
        notChanged.push_back(kListFailed + listPath);
        moves.clear();
    }
    for (const PcChange& change : moves) {
        const std::string target = change.to.substr(0, change.to.find_last_of('\\'));
        std::uint32_t error = 0;
        if (AsciiLower(target) != AsciiLower(folder)) {
            error = MakeFolder(platform_, VolumeOf(target) + kQuarantineFolder);
            if (error == 0) error = MakeFolder(platform_, target);
        }
        if (error == 0) error = platform_.moveStickEntry(change.from, change.to);
        if (error != 0) {
            notChanged.push_back(change.from + ErrorText(error));
            continue;
        }
        ++moved;
        if (change.attributes & kMarks) platform_.setStickAttributes(change.to, kFileAttributeNormal);
    }
    changed = ended + registryDone + moved;
    if (changed == 0) write(UnchangedLine(platform_.localTime()));

    std::string message = std::string(kCleanedTitle) + kEndedBefore + std::to_string(ended) + " 个" + kRegistryBefore +
                          std::to_string(registryDone) + kItems + kMovedBefore + std::to_string(moved) + kMovedMiddle +
                          listPath;
    if (!needsAdministrator.empty()) message += kNeedsAdministrator + JoinLines(needsAdministrator);
    if (!changedSince.empty()) message += kChangedSince + JoinLines(changedSince);
    if (!notChanged.empty()) message += kNotChanged + JoinLines(notChanged);
    if (needsAdministrator.empty() && changedSince.empty() && notChanged.empty()) reached = PcCleanOutcome::Done;
    if (outcome) *outcome = reached;
    return message;
}

std::string PcCleaner::Undo(bool* failed) {
    if (failed) *failed = true;
    const std::string root = QuarantineRoot();
    if (root.empty()) return kNothingToUndo;
    const FolderListing listing = platform_.listStickFolder(root, kQuarantineEntries);
    std::vector<std::string> cleanings;
    for (const FolderEntry& entry : listing.entries) {
        if ((entry.attributes & kFileAttributeDirectory) && !(entry.attributes & kFileAttributeReparsePoint)) {
            cleanings.push_back(entry.name);
        }
    }
    std::string folder;
    std::string listPath;
    PcRestoreList list;
    while (!cleanings.empty()) {
        const auto latest = std::max_element(cleanings.begin(), cleanings.end());
        folder = root + "\\" + *latest;
        cleanings.erase(latest);
        listPath = folder + "\\" + kRestoreListName;
        const FileRead read = platform_.readStickFile(listPath, kRestoreListLimit);
        list = ParsePcRestoreList(read.bytes);
        if (read.error == 0 && list.valid && !list.unchanged && !list.changes.empty()) break;
        list = PcRestoreList{};
    }
    if (!list.valid || list.undone) {
        if (failed) *failed = false;
        return kNothingToUndo;
    }

    const bool administrator = platform_.runsAsAdministrator();
    const auto exists = [this](const std::string& path) {
        return platform_.stickAttributes(path) != kInvalidFileAttributes;
    };
    std::size_t putBack = 0;
    std::vector<std::string> kept;
    std::vector<std::string> notUndone;
    std::vector<std::string> missing;
    std::vector<std::string> needsAdministrator;
    std::vector<RegistryEdit> edits;
    for (auto change = list.changes.rbegin(); change != list.changes.rend(); ++change) {
        if (change->kind == PcChangeKind::Registry) {
            RegistryEdit edit{change->root, change->subKey, change->name, change->old};
            const RegistryValue now = platform_.readRegistryValue(edit.root, edit.subKey, edit.name, kValueLimit);
            const bool already = edit.value ? SameValue(now, *edit.value) : now.error == kErrorFileNotFound;
            if (already) continue;
            if (edit.root == RegistryRoot::LocalMachine && !administrator) {
                needsAdministrator.push_back(ValuePlace(edit.root, edit.subKey, edit.name));
            } else if (!Importable(edit)) {
                notUndone.push_back(ValuePlace(edit.root, edit.subKey, edit.name) + kNotImportable);
            } else if (std::none_of(edits.begin(), edits.end(), [&](const RegistryEdit& other) {
                           return other.root == edit.root && AsciiLower(other.subKey) == AsciiLower(edit.subKey) &&
                                  AsciiLower(other.name) == AsciiLower(edit.name);
                       })) {
                edits.push_back(edit);
            }
            continue;
        }
        if (change->kind != PcChangeKind::Move) continue;
        const bool there = exists(change->to);
        const bool home = exists(change->from);
        if (!there && home) continue;  // never moved, or back already
        if (!there) {
            missing.push_back(change->from);
            continue;
        }
        if (home) {
            kept.push_back(change->from + kNowAt + change->to + kErrorAfter);
            continue;
        }
        std::uint32_t error = platform_.moveStickEntry(change->to, change->from);
        if (error == 0) error = platform_.setStickAttributes(change->from, Settable(change->attributes));
        if (error == 0) {
            ++putBack;
        } else {
            notUndone.push_back(change->from + ErrorText(error));
        }
    }
    std::string editorError;
    const std::vector<bool> done = ApplyEdits(platform_, winDir_, edits, kUndoFileName, editor_, editorError);
    std::size_t restored = 0;
    for (std::size_t i = 0; i < done.size(); ++i) {
        if (done[i]) {
            ++restored;
        } else {
            notUndone.push_back(ValuePlace(edits[i].root, edits[i].subKey, edits[i].name) + kEditorFailed);
        }
    }
    if (!editorError.empty()) notUndone.push_back(editorError);

    std::string message = kUndoneBefore + folder + kUndoneAfter + kPutBackBefore + std::to_string(putBack) + kFiles +
                          kRestoredBefore + std::to_string(restored) + kItems + kNotStarted;
    if (!kept.empty()) message += kKeptInQuarantine + JoinLines(kept);
    if (!needsAdministrator.empty()) message += kNeedsAdministrator + JoinLines(needsAdministrator);
    if (!notUndone.empty()) message += kNotUndone + JoinLines(notUndone);
    if (!missing.empty()) message += kMissing + JoinLines(missing);
    if (const std::uint32_t error = platform_.appendStickFile(listPath, UndoneLine(platform_.localTime()))) {
        message += kUndoneNotMarked + ErrorText(error) + "。";
    }
    if (failed) *failed = !kept.empty() || !needsAdministrator.empty() || !notUndone.empty() || !missing.empty();
    return message;
}

}  // namespace mirvatol
