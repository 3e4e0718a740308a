// Files that a COM client of the registered DLL makes, left for the readers of the build machine:
// a divide of a source into three pieces and a combine of the pieces, by CoCreateInstance, into
// the folder named by CLIPWERK_COM_OUTPUTS. tests/tools/check_com_outputs.py then reads them with
// Python's wave module and sox, outside Wine.
#include <gtest/gtest.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "clipwerk/clipwerk.h"
#include "tests/support/wave_builder.h"
#include "tests/windows/com_registration.h"

namespace clipwerk::test {
namespace {

std::wstring Wide(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end())).wstring();
}

HRESULT WaitForJob(IClipwerk* object) {
    USHORT percent = 0;
    HRESULT hr = object->GetCurrentProgress(&percent);
    for (int i = 0; hr == S_OK && i < 30000; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        hr = object->GetCurrentProgress(&percent);
    }
    return hr;
}

TEST(ComOutputs, ADivideAndACombineLeaveTheirFilesForTheReadersOutside) {
    const std::string folder = CLIPWERK_COM_OUTPUTS;
    std::error_code ignored;
    std::filesystem::remove_all(Wide(folder), ignored);
    ASSERT_TRUE(std::filesystem::create_directories(Wide(folder)));
    // 3 s of 22,050 Hz stereo with an odd byte behind its last whole frame.
    const PcmFormat format = {1, 2, 22050, 88200, 4, 16};
    WriteFile(folder + "/source.wav", CanonicalWave(format, PatternAudio(88200 * 3 + 1, 9)));

    ASSERT_EQ(std::optional<DWORD>(0), Register(BuiltDllPath()));
    ASSERT_EQ(S_OK, ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    CLSID clsid{};
    IClipwerk* object = nullptr;
    ASSERT_EQ(S_OK, ::CLSIDFromProgID(L"ClipwerkLib.Clipwerk", &clsid));
    ASSERT_EQ(S_OK, ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IClipwerk,
                                       reinterpret_cast<void**>(&object)));
    BSTR source = ::SysAllocString(Wide(folder + "/source.wav").c_str());
    BSTR pieces[] = {::SysAllocString(Wide(folder + "/p1.wav").c_str()),
                     ::SysAllocString(Wide(folder + "/p2.wav").c_str()),
                     ::SysAllocString(Wide(folder + "/p3.wav").c_str())};
    BSTR joined = ::SysAllocString(Wide(folder + "/joined.wav").c_str());
    ULONG lengths[] = {1000, 1500, 0};
    EXPECT_EQ(S_OK, object->InitMultiDivideWave(source, 3, pieces, lengths));
    EXPECT_EQ(S_OK, object->DoMultiDivide());
    EXPECT_EQ(S_FALSE, WaitForJob(object));
    HRESULT prepared = CLIPWERK_E_BUSY;
    for (int i = 0; prepared == CLIPWERK_E_BUSY && i < 1000; ++i) {
        prepared = object->InitMultiCombineWave(pieces, 3, joined);
        std::this_thread::sleep_for(std::chrono::milliseconds(prepared == CLIPWERK_E_BUSY ? 5 : 0));
    }
    EXPECT_EQ(S_OK, prepared);
    EXPECT_EQ(S_OK, object->DoMultiCombine());
    EXPECT_EQ(S_FALSE, WaitForJob(object));
    object->Release();
    for (BSTR name : {source, pieces[0], pieces[1], pieces[2], joined}) {
        ::SysFreeString(name);
    }
    ::CoUninitialize();
    EXPECT_EQ(std::optional<DWORD>(0), Unregister(BuiltDllPath()));
}

}  // namespace
}  // namespace clipwerk::test
