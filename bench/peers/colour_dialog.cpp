// The peer of vgamix.exe in the Windows benchmark: the system's own colour dialog,
// fully open with vgamix's starting colour, under the same Wine. Focus is at the end of
// its Green field, so that BackSpace and 3 change the colour as Down and Up change
// vgamix's: the new value in the field and the new colour in its preview.
#include <windows.h>

#include <colordlg.h>
#include <commdlg.h>

namespace {

constexpr UINT FOCUS_GREEN = WM_APP;

UINT_PTR CALLBACK hook(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        SetWindowTextW(dialog, L"colour dialog");
        // The dialog sets its own focus after this: ours comes after that.
        PostMessageW(dialog, FOCUS_GREEN, 0, 0);
    } else if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
        // The benchmark takes turns with vgamix.exe: back to the field each turn.
        PostMessageW(dialog, FOCUS_GREEN, 0, 0);
    } else if (message == FOCUS_GREEN) {
        const HWND green = GetDlgItem(dialog, COLOR_GREEN);
        SetFocus(green);
        const int end = GetWindowTextLengthW(green);
        SendMessageW(green, EM_SETSEL, end, end);
        return TRUE;
    }
    return FALSE;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    static COLORREF custom[16];
    CHOOSECOLORW choice = {};
    choice.lStructSize = sizeof choice;
    choice.rgbResult = RGB(255, 93, 255);
    choice.lpCustColors = custom;
    choice.Flags = CC_FULLOPEN | CC_RGBINIT | CC_ENABLEHOOK;
    choice.lpfnHook = hook;
    ChooseColorW(&choice);
    return 0;
}
