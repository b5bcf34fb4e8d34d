#include "platform/homes/windows/window.h"

#include "platform/homes/windows/clipboard.h"
#include "platform/homes/windows/keyboard.h"
#include "platform/pc.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr wchar_t CLASS_NAME[] = L"vgamix";
constexpr wchar_t TITLE[] = L"vgamix";
constexpr DWORD WINDOWED_STYLE = WS_OVERLAPPEDWINDOW;

// What Windows 10 added for windows that follow each monitor's DPI, looked up at run
// time so that the program still starts on Windows 7 and 8.
template <typename Function> Function systemFunction(const char *name)
{
    const HMODULE user = GetModuleHandleW(L"user32.dll");
    const FARPROC found = user != nullptr ? GetProcAddress(user, name) : nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

using AdjustForDpi = BOOL(WINAPI *)(LPRECT, DWORD, BOOL, DWORD, UINT);
using DpiOfWindow = UINT(WINAPI *)(HWND);
using MetricForDpi = int(WINAPI *)(int, UINT);

const AdjustForDpi adjustWindowRectForDpi = systemFunction<AdjustForDpi>("AdjustWindowRectExForDpi");
const DpiOfWindow dpiForWindow = systemFunction<DpiOfWindow>("GetDpiForWindow");
const MetricForDpi systemMetricForDpi = systemFunction<MetricForDpi>("GetSystemMetricsForDpi");

// 0: the system's DPI, that of every window before Windows 10.
UINT dpiOf(HWND window)
{
    return dpiForWindow != nullptr && window != nullptr ? dpiForWindow(window) : 0;
}

// The outer size of a window whose client area is `width` x `height`, its frame and
// title bar drawn for `dpi`.
SIZE outerSize(int width, int height, DWORD style, UINT dpi)
{
    RECT area = {0, 0, width, height};
    if (dpi != 0 && adjustWindowRectForDpi != nullptr)
        adjustWindowRectForDpi(&area, style, FALSE, 0, dpi);
    else
        AdjustWindowRectEx(&area, style, FALSE, 0);
    return {area.right - area.left, area.bottom - area.top};
}

// The largest whole multiple whose window, frame and title bar included, fits `work`.
int fittingScale(const RECT &work, DWORD style, UINT dpi)
{
    const int workWidth = work.right - work.left;
    const int workHeight = work.bottom - work.top;
    int scale = wholeScale(workWidth, workHeight);
    SIZE outer = outerSize(SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, style, dpi);
    while (scale > 1 && (outer.cx > workWidth || outer.cy > workHeight)) {
        --scale;
        outer = outerSize(SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, style, dpi);
    }
    return scale;
}

// The program's own icon (the resources' icon 1) at the size of `metric` for `dpi`.
HICON programIcon(int metric, UINT dpi)
{
    const int size = dpi != 0 && systemMetricForDpi != nullptr ? systemMetricForDpi(metric, dpi)
                                                               : GetSystemMetrics(metric);
    return static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

void fillBlack(HDC context, int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    const RECT area = {left, top, right, bottom};
    FillRect(context, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// The pixels of a part of the picture as the window shows them: 32-bit, already at
// the window's scale. Wine then copies them as they are, where an 8-bit image with a
// colour table is looked up and stretched pixel by pixel (half again the time for the
// few small parts a key changes). A part larger than this goes in bands of rows.
constexpr int BAND_PIXELS = 256 * 1024;
std::uint32_t band[BAND_PIXELS];

// The tick count in milliseconds; its wrap after 49 days is harmless, as only
// differences count.
std::uint32_t ticks()
{
    return static_cast<std::uint32_t>(GetTickCount64());
}

} // namespace

bool MixerWindow::open(Mode12Surface &surface, KeyQueue &keys)
{
    surface_ = &surface;
    keys_ = &keys;
    if (window_ != nullptr) {
        ShowWindow(window_, SW_SHOW);
        return true;
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = receive;
    windowClass.hInstance = instance;
    windowClass.hIcon = programIcon(SM_CXICON, 0);
    windowClass.hIconSm = programIcon(SM_CXSMICON, 0);
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = CLASS_NAME;
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;

    RECT work;
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        work = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    const int workWidth = work.right - work.left;
    const int workHeight = work.bottom - work.top;
    const int scale = fittingScale(work, WINDOWED_STYLE, 0);
    const SIZE outer = outerSize(SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, WINDOWED_STYLE, 0);
    const int left = work.left + std::max(0, (workWidth - static_cast<int>(outer.cx)) / 2);
    const int top = work.top + std::max(0, (workHeight - static_cast<int>(outer.cy)) / 2);
    window_ = CreateWindowExW(0, CLASS_NAME, TITLE, WINDOWED_STYLE, left, top, outer.cx, outer.cy, nullptr,
                              nullptr, instance, this);
    if (window_ == nullptr)
        return false;
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    return true;
}

void MixerWindow::hide()
{
    // Hidden, not destroyed: the process ends next, and that takes the window with it.
    if (window_ != nullptr)
        ShowWindow(window_, SW_HIDE);
}

void MixerWindow::presentIfChanged(bool onlyIfDue)
{
    if (window_ == nullptr || !presenter_.due(*surface_, ticks(), onlyIfDue))
        return;
    // A context of the whole window, unclipped, so that every change taken reaches it.
    const HDC context = GetDC(window_);
    if (context == nullptr)
        return;
    RECT client;
    GetClientRect(window_, &client);
    draw(context, presenter_.plan(*surface_, client.right, client.bottom, ticks()));
    ReleaseDC(window_, context);
}

void MixerWindow::draw(HDC context, const PresentPlan &plan)
{
    for (int i = 0; i < plan.borderCount; ++i) {
        const PixelRect &border = plan.borders[i];
        fillBlack(context, border.x, border.y, border.right(), border.bottom());
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // A 32-bit pixel is blue, green, red and a zero byte: 0x00RRGGBB in memory order.
    const DisplayColours colours = displayColours(surface_->palette(), {16, 8, 0});
    const int scale = plan.layout.scale;
    // No screen is wide enough for a scale at which one pixel fills a band.
    const int bandColumns = std::min(SCREEN_WIDTH, std::max(1, BAND_PIXELS / (scale * scale)));
    for (int i = 0; i < plan.areaCount; ++i) {
        const PixelRect &picture = plan.areas[i].picture;
        const PixelRect &target = plan.areas[i].target;
        const int columns = std::min(picture.width, bandColumns);
        const int bandRows = std::max(1, BAND_PIXELS / (columns * scale * scale));
        for (int y = 0; y < picture.height; y += bandRows) {
            for (int x = 0; x < picture.width; x += columns) {
                const PixelRect from = {picture.x + x, picture.y + y, std::min(columns, picture.width - x),
                                        std::min(bandRows, picture.height - y)};
                const int width = from.width * scale;
                const int height = from.height * scale;
                const PresentArea part = {from, {0, 0, width, height}};
                convertArea(*surface_, colours, part, scale, reinterpret_cast<std::uint8_t *>(band),
                            width * 4, 4);
                // Each band an image of its own, top row first and read from its first
                // row: a source rectangle that starts below the top of a top-down image
                // is read from its bottom on some systems and from its top on others.
                info.bmiHeader.biWidth = width;
                info.bmiHeader.biHeight = -height;
                SetDIBitsToDevice(context, target.x + x * scale, target.y + y * scale,
                                  static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                                  static_cast<UINT>(height), band, &info, DIB_RGB_COLORS);
            }
        }
    }
}

void MixerWindow::followDpi(UINT dpi, const RECT &suggested)
{
    // The frame's icons drawn for the new DPI rather than stretched.
    for (const auto &[kind, metric] : {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
        const HICON icon = programIcon(metric, dpi);
        if (icon != nullptr)
            SendMessageW(window_, WM_SETICON, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(icon));
    }
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST), &monitor)) {
        SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    if (fullScreen_) {
        const RECT &area = monitor.rcMonitor;
        SetWindowPos(window_, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // As at the start: the largest whole multiple that fits the work area of this
    // monitor, around where the system put the window (under the pointer that dragged
    // it there), but inside the work area.
    const RECT &work = monitor.rcWork;
    const int scale = fittingScale(work, WINDOWED_STYLE, dpi);
    const int width = SCREEN_WIDTH * scale;
    const int height = SCREEN_HEIGHT * scale;
    SIZE outer = outerSize(width, height, WINDOWED_STYLE, dpi);
    const auto place = [&] {
        const auto inside = [](LONG centre, LONG size, LONG first, LONG end) {
            return std::max(first, std::min(centre - size / 2, end - size));
        };
        const LONG left = inside((suggested.left + suggested.right) / 2, outer.cx, work.left, work.right);
        const LONG top = inside((suggested.top + suggested.bottom) / 2, outer.cy, work.top, work.bottom);
        SetWindowPos(window_, nullptr, left, top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    place();
    // The frame as the system really drew it, should its DPI lag behind the message's
    // (as under Wine): the client area gets the picture's size all the same.
    RECT client;
    if (GetClientRect(window_, &client) && (client.right != width || client.bottom != height)) {
        outer.cx += width - client.right;
        outer.cy += height - client.bottom;
        place();
    }
}

void MixerWindow::toggleFullScreen()
{
    const LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
    if (!fullScreen_) {
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        windowedPlacement_.length = sizeof windowedPlacement_;
        if (!GetWindowPlacement(window_, &windowedPlacement_) ||
            !GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor))
            return;
        SetWindowLongPtrW(window_, GWL_STYLE, (style & ~static_cast<LONG_PTR>(WINDOWED_STYLE)) | WS_POPUP);
        const RECT &area = monitor.rcMonitor;
        SetWindowPos(window_, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        fullScreen_ = true;
    } else {
        SetWindowLongPtrW(window_, GWL_STYLE, (style & ~static_cast<LONG_PTR>(WS_POPUP)) | WINDOWED_STYLE);
        SetWindowPlacement(window_, &windowedPlacement_);
        SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        fullScreen_ = false;
    }
    InvalidateRect(window_, nullptr, FALSE);
}

LRESULT CALLBACK MixerWindow::receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto *creation = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        static_cast<MixerWindow *>(creation->lpCreateParams)->window_ = window;
    }
    auto *const self = reinterpret_cast<MixerWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT MixerWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        // The editor ends through End, which closes the log first.
        closeRequested_ = true;
        return 0;
    case WM_ERASEBKGND:
        return 1; // painting covers every pixel
    case WM_PAINT: {
        // The paint context reaches only the part to repaint: the picture goes through
        // it whole, and the changes stay pending for a present that reaches them all.
        PAINTSTRUCT painting;
        const HDC context = BeginPaint(window_, &painting);
        RECT client;
        if (context != nullptr && GetClientRect(window_, &client))
            draw(context, presenter_.planClippedRepaint(client.right, client.bottom));
        EndPaint(window_, &painting);
        return 0;
    }
    case WM_GETMINMAXINFO: {
        const SIZE smallest = outerSize(SCREEN_WIDTH, SCREEN_HEIGHT, WINDOWED_STYLE, dpiOf(window_));
        reinterpret_cast<MINMAXINFO *>(lParam)->ptMinTrackSize = {smallest.cx, smallest.cy};
        return 0;
    }
    case WM_DPICHANGED:
        followDpi(HIWORD(wParam), *reinterpret_cast<const RECT *>(lParam));
        return 0;
    case WM_KEYDOWN: {
        const HeldKeys held = HeldKeys::read();
        if (isPasteKey(wParam, held))
            queueClipboardText(window_, *keys_);
        else
            queueKeyPress(*keys_, wParam, lParam, held);
        return 0;
    }
    case WM_SYSKEYDOWN:
        if (isFullScreenToggle(wParam, lParam)) {
            const bool repeated = ((static_cast<std::uintptr_t>(lParam) >> 30) & 1) != 0;
            if (!repeated)
                toggleFullScreen();
            return 0;
        }
        queueKeyPress(*keys_, wParam, lParam, HeldKeys::read());
        // Alt+F4 closes the window through the system's own handling; the other system
        // keys (F10, Alt alone) would enter the window menu and take the next keys.
        if (wParam == VK_F4)
            return DefWindowProcW(window_, message, wParam, lParam);
        return 0;
    case WM_SYSKEYUP:
        return 0;
    case WM_SYSCHAR:
        // Alt+Space still opens the window menu; other Alt letters only beep.
        if (wParam == L' ')
            return DefWindowProcW(window_, message, wParam, lParam);
        return 0;
    case WM_CHAR:
        queueTypedCharacter(*keys_, wParam);
        return 0;
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}
