// Holds hs.txt of the working directory open, shared for reading only, as a
// virus scanner or another program reading the record would: a save cannot
// rename over it meanwhile. Prints "holding", waits for a save's temporary
// file to appear beside it, holds on for about half a second more, lets go
// and prints "let go". Ends with status 1 when no save came.
#include <cstdio>

#include <windows.h>

namespace {

constexpr DWORD save_deadline_ms = 60000;
constexpr DWORD look_pause_ms = 1;
constexpr DWORD hold_after_save_ms = 500;

bool a_save_is_under_way() {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA("hs.txt.*.tmp", &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

}  // namespace

int main() {
    const HANDLE record =
        CreateFileA("hs.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (record == INVALID_HANDLE_VALUE)
        return 2;
    std::puts("holding");
    std::fflush(stdout);
    const ULONGLONG start = GetTickCount64();
    while (!a_save_is_under_way()) {
        if (GetTickCount64() - start > save_deadline_ms) {
            CloseHandle(record);
            return 1;
        }
        Sleep(look_pause_ms);
    }
    Sleep(hold_after_save_ms);
    CloseHandle(record);
    std::puts("let go");
    return 0;
}
