// The floor of the viewer's start under Wine: a plain Win32 window of the viewer's size, title
// and kind (a frameless popup with a system menu, as Qt makes a frameless window), made with
// CreateWindowEx and nothing else, painted with one brush.
//   floor.exe [WIDTH HEIGHT]
#include <windows.h>

#include <stdlib.h>

static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        FillRect(dc, &paint.rcPaint, (HBRUSH)(COLOR_WINDOW + 1));
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show)
{
    (void)previous;
    (void)commandLine;
    int width = 507, height = 306;
    if (__argc >= 3) {
        width = _wtoi(__wargv[1]);
        height = _wtoi(__wargv[2]);
    }
    WNDCLASSW windowClass = {0};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    windowClass.lpszClassName = L"floor";
    RegisterClassW(&windowClass);
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    // "Ведарий", spelt out so that the source's encoding does not matter.
    HWND window =
        CreateWindowExW(0, L"floor", L"\x0412\x0435\x0434\x0430\x0440\x0438\x0439",
                        WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, x, y, width, height, NULL, NULL, instance, NULL);
    if (!window)
        return 1;
    ShowWindow(window, show);
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return (int)message.wParam;
}
