// A single-threaded COM client of ClipwerkLib (register ClipwerkLib.dll first): divides a WAVE
// file in two, the first piece LENGTH_MS long, and prints a refusal's cause from the error object.
//     client SOURCE.wav LENGTH_MS FIRST.wav REST.wav
// Built in the examples folder with MinGW-w64 (the names given must be absolute):
//     i686-w64-mingw32-g++ -std=c++20 -municode -I..\sdk client.cpp ..\sdk\ClipwerkLib_i.c
//         -o client.exe -lole32 -loleaut32 -luuid -static
// or with Visual C++: cl /EHsc /I..\sdk client.cpp ..\sdk\ClipwerkLib_i.c ole32.lib oleaut32.lib
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "ClipwerkLib_h.h"

namespace {

// The cause that the failed call left in the thread's error object.
void PrintCause(const wchar_t* what, HRESULT hr) {
    IErrorInfo* info = nullptr;
    BSTR why = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && SUCCEEDED(info->GetDescription(&why))) {
        fwprintf(stderr, L"%ls failed: %ls\n", what, why);
    } else {
        fwprintf(stderr, L"%ls failed: 0x%08lX\n", what, static_cast<unsigned long>(hr));
    }
    SysFreeString(why);
    if (info != nullptr) {
        info->Release();
    }
}

HRESULT Divide(IClipwerk* clipwerk, const wchar_t* const* args) {
    BSTR source = SysAllocString(args[1]);
    BSTR pieces[] = {SysAllocString(args[3]), SysAllocString(args[4])};
    ULONG lengthsMs[] = {static_cast<ULONG>(wcstoul(args[2], nullptr, 10)), 0};  // 0: the rest
    HRESULT hr = clipwerk->InitMultiDivideWave(source, 2, pieces, lengthsMs);
    if (FAILED(hr)) {
        PrintCause(L"InitMultiDivideWave", hr);
    } else if (FAILED(hr = clipwerk->DoMultiDivide())) {
        PrintCause(L"DoMultiDivide", hr);
    } else {
        USHORT percent = 0;
        while ((hr = clipwerk->GetCurrentProgress(&percent)) == S_OK) {
            Sleep(20);  // a window's message loop would take the notifications instead
        }
        if (hr != S_FALSE) {
            PrintCause(L"the divide", hr);
        }
    }
    SysFreeString(source);
    SysFreeString(pieces[0]);
    SysFreeString(pieces[1]);
    return hr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        fwprintf(stderr, L"usage: client SOURCE.wav LENGTH_MS FIRST.wav REST.wav\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return 1;
    }
    CLSID clsid;
    IClipwerk* clipwerk = nullptr;
    HRESULT hr = CLSIDFromProgID(L"ClipwerkLib.Clipwerk", &clsid);
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IClipwerk,
                              reinterpret_cast<void**>(&clipwerk));
    }
    if (FAILED(hr)) {
        fwprintf(stderr, L"ClipwerkLib.Clipwerk is not registered: 0x%08lX\n",
                 static_cast<unsigned long>(hr));
    } else {
        hr = Divide(clipwerk, argv);
        clipwerk->Release();
    }
    CoUninitialize();
    if (hr == S_FALSE) {
        wprintf(L"divided %ls\n", argv[1]);
        return 0;
    }
    return 1;
}
