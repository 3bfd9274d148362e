// What the program sets for its process at start, under Wine. tests/wine/run.sh
// (case "platform") runs these on their own, as they change this test
// program's process for the rest of its run. It plants planted.dll beside this
// program and, as planted_cwd.dll, in the working folder W:\.
//
// What Wine cannot show: no drive of its answers "not ready" (a drive letter
// that leads nowhere answers "path not found"), and it raises no "no disk"
// box in the first place, so the error mode is checked as the process reads
// it back; the immunizer's skip of a drive without a medium is tested
// against the fake. Nor does Wine pass the error mode on to the programs a
// process starts, as Windows does (unless asked not to with
// CREATE_DEFAULT_ERROR_MODE, which the program never passes).
#include <gtest/gtest.h>

#include "WineSupport.h"
#include "ui/ProcessSettings.h"

namespace mirvatol {
namespace {

using namespace wine;

// Loads the DLL by name and says whether that worked.
bool Loads(const wchar_t* name) {
    const HMODULE module = LoadLibraryW(name);
    if (module != nullptr) FreeLibrary(module);
    return module != nullptr;
}

TEST(ProcessSettings, EmptyDrivesAnswerAtOnceAndLibrariesComeFromTheSystemFolder) {
    CurrentDirectory workFolder("W:\\");
    ASSERT_TRUE(workFolder.changed());
    // The controls: before, a library named without a path is found beside
    // the program and in the working folder.
    ASSERT_TRUE(Loads(L"planted.dll"));
    ASSERT_TRUE(Loads(L"planted_cwd.dll"));
    ASSERT_TRUE(Loads(L"version.dll"));

    ApplyProcessSettings();

    const UINT mode = SetErrorMode(0);
    SetErrorMode(mode);
    EXPECT_EQ(mode & (SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX),
              static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX));
    EXPECT_FALSE(Loads(L"planted.dll")) << "a library was loaded from the program's folder";
    EXPECT_FALSE(Loads(L"planted_cwd.dll")) << "a library was loaded from the working folder";
    EXPECT_TRUE(Loads(L"version.dll")) << "the system folder is still searched";
}

}  // namespace
}  // namespace mirvatol
