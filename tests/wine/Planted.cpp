// A DLL that does nothing: planted beside a program or in its working folder,
// it shows whether a library named without a path is looked for there.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
