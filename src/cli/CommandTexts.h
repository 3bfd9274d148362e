// The texts of the command line, each once.
#pragma once

namespace mirvatol {

// The usage: Chinese first, then the same in English for a console that has
// no Chinese font. Lines end in '\n'.
constexpr char kUsage[] =
    "用法：mirvatol.exe [命令]\n"
    "不带命令时打开程序窗口。命令的大小写均可，/ 也可以写成 -：\n"
    "  /immunize X: | all     给磁盘 X: 免疫；all：A: 到 P: 的全部可移动磁盘和本地磁盘\n"
    "  /unimmunize X: | all   取消免疫\n"
    "  /autorun off | on      禁止或恢复当前用户的自动运行（Autorun）\n"
    "  /check X: | all        检测U盘，只读，不做任何更改；all：全部可移动磁盘\n"
    "  /clean X:              清除并免疫：处理检测出的、默认勾选的项目\n"
    "  /?                     显示本说明\n"
    "退出码：0 完成，没有发现问题；1 有磁盘或项目失败（输出中已写明）；2 参数错误；\n"
    "        3 /check 发现了问题。\n"
    "Usage: mirvatol.exe [/immunize X:|all] [/unimmunize X:|all] [/autorun off|on]\n"
    "                    [/check X:|all] [/clean X:] [/?]    (no command: the window)\n"
    "Exit codes: 0 done, nothing found; 1 a drive or item failed (named above);\n"
    "            2 bad arguments; 3 /check found something.\n";

// Arguments that are not a command; the argument goes between the quotes.
constexpr char kQuoteOpen[] = "“";
constexpr char kQuoteClose[] = "”";
constexpr char kSentenceEnd[] = "。";
constexpr char kUnknownSwitch[] = "参数错误：不认识的命令";
constexpr char kUnexpectedArgument[] = "参数错误：多余的参数";
constexpr char kOneAction[] = "参数错误：一次只能给出一个命令，多出了";
constexpr char kMissingDriveOrAll[] = "后面要写一个磁盘（例如 E:）或 all。";
constexpr char kMissingDrive[] = "后面要写一个磁盘，例如 E:。";
constexpr char kMissingOffOrOn[] = "后面要写 off（禁止）或 on（恢复）。";
constexpr char kNotADrive[] = "不是磁盘，请写成 E: 或 E:\\ 这样。";

// One line per drive of the guard; the drive's root comes first.
constexpr char kRootImmunized[] = " 已经免疫。";
constexpr char kRootNotImmunized[] = " 未能免疫。";
constexpr char kRootUnimmunized[] = " 已经取消免疫。";
constexpr char kRootNotUnimmunized[] = " 未能取消免疫。";
constexpr char kRootNoMedium[] = " 中没有插入存储介质，已跳过。";
constexpr char kRootLink[] = " 上的 autorun.inf 是一个链接，没有做任何操作。";
constexpr char kNoDriveToGuard[] = "没有找到可以免疫的磁盘（A: 到 P: 的可移动磁盘和本地磁盘）。";

// The stick check: one line per finding, "problem：path（advice）", and per drive.
constexpr char kFindingMiddle[] = "：";
constexpr char kAdviceBefore[] = "（";
constexpr char kAdviceAfter[] = "）";
constexpr char kNoRemovableDrive[] = "没有找到可移动磁盘。";
constexpr char kCheckedBefore[] = "共 ";
constexpr char kCheckedDrives[] = " 个可移动磁盘：";
constexpr char kCheckedFound[] = " 个发现问题，";
constexpr char kCheckedUnreadable[] = " 个无法读取，";
constexpr char kCheckedNoMedium[] = " 个没有插入存储介质。";
constexpr char kLeftBefore[] = "另有 ";
constexpr char kLeftAfter[] =
    " 个问题没有默认勾选，没有清除：请打开程序，在“优盘病毒检测”窗口中查看后决定。";

}  // namespace mirvatol
