// Puts the guard folder on drive roots and takes it away again: for the root
// the user chose, or for every recorded root. Each action returns the message
// the window shows afterwards, or nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "immunize/DriveTable.h"
#include "platform/Platform.h"

namespace mirvatol {

constexpr char kAutorunName[] = "autorun.inf";
constexpr char kGuardPath[] = "autorun.inf\\mirvatol...\\";
constexpr char kMdCommand[] = "\\system32\\cmd.exe /c md ";
constexpr char kRdCommand[] = "\\system32\\cmd.exe /c rd ";
constexpr char kCommandInterpreter[] = "\\system32\\cmd.exe";
// The inner folder's name without its trailing dots.
constexpr char kInnerFolderStem[] = "mirvatol";

constexpr char kImmunizeAllDone[] = "已经完成对全部磁盘的免疫。";
constexpr char kImmunizeSelectedDone[] = "已经完成对选择的磁盘的免疫。";
constexpr char kCancelAllDone[] = "已经取消对全部磁盘的免疫。";
constexpr char kCancelSelectedDone[] = "已经取消对选择的磁盘的免疫。";

constexpr char kImmunizeFailed[] = "以下磁盘未能完成免疫（磁盘可能被写保护或不存在）：";
constexpr char kCancelFailed[] = "以下磁盘未能取消免疫（免疫文件夹中可能还有其他文件，或磁盘被写保护）：";
constexpr char kSkippedNoMedium[] = "以下磁盘中没有插入存储介质，已跳过：";
constexpr char kLinkNotFollowed[] =
    "以下磁盘上的 autorun.inf 是一个链接（符号链接或交接点），为了安全没有对它做任何操作：";
constexpr char kRefusedBefore[] = "“";
constexpr char kRefusedAfter[] =
    "”不能作为磁盘名称使用：其中含有命令解释器另作处理的字符（& | < > ^ % \" ! 空格 , ; = "
    "或控制字符）。没有做任何更改。";

// How long one action waits, in all, for the commands it started.
constexpr unsigned kCommandWaitMs = 10000;

using Message = std::optional<std::string>;

std::string MakeCommandLine(const std::string& winDir, const std::string& root);
std::string RemoveCommandLine(const std::string& winDir, const std::string& root);

// True when the text holds a character the command interpreter treats
// specially, or one at which it splits md's and rd's arguments, so that the
// text must never reach a command line.
bool IsUnsafeRootText(const std::string& text);

class Immunizer {
public:
    Immunizer(Platform& platform, const DriveRootTable& roots, std::string winDir,
              unsigned waitMs = kCommandWaitMs);

    Message ImmunizeAll();
    Message ImmunizeSelected(const std::string& text);
    Message CancelAll();
    Message CancelSelected(const std::string& text);

    enum class Outcome {
        Done,
        Failed,
        Skipped,  // no medium in the drive
        Link,     // autorun.inf is a link: failed, and nothing touched through it
    };
    struct RootResult {
        std::string root;
        Outcome outcome;
    };
    // What the latest action did on each root it treated, in the order
    // treated; empty when it treated none (a refused or empty text).
    const std::vector<RootResult>& Results() const { return results_; }

private:
    struct RootJob {
        std::string root;
        int startCode = 0;
        std::unique_ptr<ChildProcess> process;
        bool ended = false;
        Outcome outcome = Outcome::Done;
    };

    // Replaces a plain autorun.inf file by the folder and starts the command
    // that makes the inner folder. A drive with no medium is skipped when
    // skipNoMedium is set.
    RootJob ImmunizeRoot(const std::string& root, bool skipNoMedium);
    // Starts the command that removes the inner folder.
    RootJob RemoveImmunity(const std::string& root);
    // True when path is a symbolic link or junction.
    bool IsLink(const std::string& path);
    bool HasInnerFolder(const std::string& outer);

    std::vector<RootJob> Immunize(const std::vector<std::string>& roots, bool skipNoMedium);
    std::vector<RootJob> Cancel(const std::vector<std::string>& roots);
    void WaitForCommands(std::vector<RootJob>& jobs);
    bool IsFolder(const std::string& path);
    static std::vector<std::string> RootsWith(const std::vector<RootJob>& jobs, Outcome outcome);
    // The message of an action; records each root's outcome.
    std::string Summary(const std::vector<RootJob>& jobs, const char* doneText, const char* failedText);

    Platform& platform_;
    const DriveRootTable& roots_;
    std::string winDir_;
    unsigned waitMs_;
    std::vector<RootResult> results_;
};

}  // namespace mirvatol
