// Tells the running vgamix.exe that its monitor's DPI changed, as Windows does when a
// window moves to a monitor of another scaling, and prints where the window went:
//     dpi_change.exe DPI LEFT TOP RIGHT BOTTOM
// (the suggested outer rectangle) prints "WINDOW left top right bottom CLIENT width
// height WORK left top right bottom". The rectangle is written into vgamix's own
// memory, as the message carries it by address.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 6)
        return 2;
    const HWND window = FindWindowW(L"vgamix", nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "no vgamix window\n");
        return 1;
    }
    const UINT dpi = static_cast<UINT>(std::atoi(argv[1]));
    const RECT suggested = {std::atol(argv[2]), std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5])};
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    const HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId);
    void *const remote = process != nullptr ? VirtualAllocEx(process, nullptr, sizeof suggested,
                                                             MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)
                                            : nullptr;
    if (remote == nullptr || !WriteProcessMemory(process, remote, &suggested, sizeof suggested, nullptr)) {
        std::fprintf(stderr, "cannot write into vgamix: error %lu\n", GetLastError());
        return 1;
    }
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote));
    RECT outer;
    RECT client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT &work = monitor.rcWork;
    std::printf("WINDOW %ld %ld %ld %ld CLIENT %ld %ld WORK %ld %ld %ld %ld\n", outer.left, outer.top,
                outer.right, outer.bottom, client.right, client.bottom, work.left, work.top, work.right,
                work.bottom);
    return 0;
}
