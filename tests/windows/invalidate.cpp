// Has part of the running vgamix.exe window repainted, over and over, as another
// program does when it moves over a corner of it: the top left 16 x 16 pixels of the
// client area are invalidated every millisecond until the seconds given have passed.
//     invalidate.exe SECONDS
#include <windows.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const HWND window = FindWindowW(L"vgamix", nullptr);
    if (window == nullptr)
        return 1;
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(std::atoi(argv[1])) * 1000;
    const RECT corner = {0, 0, 16, 16};
    while (GetTickCount64() < end && IsWindow(window)) {
        InvalidateRect(window, &corner, FALSE);
        Sleep(1);
    }
    return 0;
}
