// The floor of vgamix.exe's key to pixel in the Windows benchmark: a plain Win32 window
// that does the least a program can do for a key, under the same Wine: on WM_KEYDOWN it
// draws one rectangle in the other of two colours straight into its window, as
// vgamix.exe draws what a key changed. (Drawing through InvalidateRect and WM_PAINT
// instead costs the round trips to the server for the update region and the paint
// message on every key, which vgamix does without.)
#include <windows.h>

namespace {

constexpr int SIDE = 640;
bool lit = false;

void paint(HDC context)
{
    const HBRUSH brush = CreateSolidBrush(lit ? RGB(255, 93, 255) : RGB(40, 93, 215));
    const RECT area{0, 0, SIDE, SIDE};
    FillRect(context, &area, brush);
    DeleteObject(brush);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN: {
        lit = !lit;
        const HDC context = GetDC(window);
        paint(context);
        ReleaseDC(window, context);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT painting;
        const HDC context = BeginPaint(window, &painting);
        paint(context);
        EndPaint(window, &painting);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    windowClass.lpszClassName = L"key floor";
    RegisterClassW(&windowClass);
    RECT frame{0, 0, SIDE, SIDE};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    const HWND window = CreateWindowW(L"key floor", L"key floor", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                      CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                                      nullptr, nullptr, instance, nullptr);
    ShowWindow(window, show);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
