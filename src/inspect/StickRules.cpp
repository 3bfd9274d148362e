// The rule table of the stick check: for each kind of finding, the texts the
// report shows and what cleaning does with it.
#include <iterator>

#include "base/Failure.h"
#include "inspect/StickCheck.h"

namespace mirvatol {

namespace {

constexpr char kMove[] = "移入隔离区";
constexpr char kLeave[] = "不处理";

// clang-format off
constexpr FindingRule kRules[] = {
    // kind                                problem                                       advice                                 remedy            checked counts
    {FindingKind::AutorunCommand,        "会自动运行程序的 autorun.inf",              kMove,                                 Remedy::Quarantine, true, true},
    {FindingKind::AutorunHarmless,       "只设置图标或卷标的 autorun.inf（无害）",    kLeave,                                Remedy::Leave,      false, false},
    {FindingKind::AutorunProgram,        "autorun.inf 启动的隐藏程序",                kMove,                                 Remedy::Quarantine, true, true},
    {FindingKind::AutorunVisibleProgram, "autorun.inf 启动的程序（可能是安装程序）",  kUserJudges,                           Remedy::Quarantine, false, true},
    {FindingKind::ShortcutWorm,          "病毒快捷方式",                              kMove,                                 Remedy::Quarantine, true, true},
    {FindingKind::ShortcutScript,        "运行脚本或命令的快捷方式",                  kUserJudges,                           Remedy::Quarantine, false, true},
    {FindingKind::ShortcutNetwork,       "目标或图标在网络上的快捷方式",              kUserJudges,                           Remedy::Quarantine, false, true},
    {FindingKind::ShortcutPayload,       "病毒快捷方式启动的隐藏文件",                kMove,                                 Remedy::Quarantine, true, true},
    {FindingKind::HiddenProgram,         "隐藏的程序或脚本",                          kMove,                                 Remedy::Quarantine, true, true},
    {FindingKind::FolderIconProgram,     "伪装成文件夹的程序",                        kMove,                                 Remedy::Quarantine, true, true},
    {FindingKind::HiddenByWorm,          "被病毒隐藏的文件或文件夹",                  "恢复显示",                            Remedy::GiveBack,   true, true},
    {FindingKind::InvisibleFolder,       "名称看不见的文件夹",                        "恢复显示并改名",                      Remedy::Rename,     true, true},
    {FindingKind::FakeRecycleBin,        "伪装成回收站的文件夹",                      kMove,                                 Remedy::Quarantine, true, true},
    {FindingKind::RecycleBinIntruder,    "藏在回收站里的可疑文件",                    kMove,                                 Remedy::Quarantine, true, true},
    {FindingKind::ReparsePoint,          "链接（符号链接或交接点），没有进入检查",    kLeave,                                Remedy::Leave,      false, true},
    {FindingKind::UnreachableName,       "普通路径无法访问的名称",                    kLeave,                                Remedy::Leave,      false, true},
    {FindingKind::LongPath,              "路径超过 260 个字符",                       kLeave,                                Remedy::Leave,      false, true},
    {FindingKind::Unreadable,            "无法读取，没有检查",                        kLeave,                                Remedy::Leave,      false, true},
};
// clang-format on

}  // namespace

const FindingRule& RuleOf(FindingKind kind) {
    for (const FindingRule& rule : kRules) {
        if (rule.kind == kind) return rule;
    }
    throw Failure("finding kind without a rule");
}

}  // namespace mirvatol
