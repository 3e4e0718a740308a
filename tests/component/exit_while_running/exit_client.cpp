// A client of the public API that returns from main while its job runs, as a careless program
// would: the worker goes on until the process has ended, and the library's process-wide tables
// that it uses (open files, windows, the free-space hook, the registry cache) must still be
// there while exit() destroys the program's own statics.
//
//   exit_client divide SOURCE PIECES OUTPUT_STEM
//   exit_client combine OUTPUT INPUT...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clipwerk/clipwerk.h"

namespace {

constexpr UINT kFileDone = 0x8001;
constexpr UINT kEvent = 0x8002;
// Each piece of a divide is this long: many short pieces keep the worker opening files and
// posting messages all the time.
constexpr ULONG kPieceMs = 50;

// Names here are ASCII, so widening byte by byte is exact.
BSTR Wide(const std::string& text) {
    const std::u16string wide(text.begin(), text.end());
    return SysAllocString(wide.c_str());
}

int Failed(const char* step, HRESULT result) {
    std::fprintf(stderr, "exit_client: %s failed with 0x%08X\n", step,
                 static_cast<unsigned>(result));
    return 2;
}

HRESULT StartDivide(IClipwerk* object, char** argv) {
    const int pieces = std::atoi(argv[3]);
    std::vector<BSTR> names;
    std::vector<ULONG> lengths(pieces > 0 ? pieces : 0, kPieceMs);
    for (int i = 0; i < pieces; ++i) {
        names.push_back(Wide(std::string(argv[4]) + std::to_string(i) + ".wav"));
    }
    BSTR source = Wide(argv[2]);
    HRESULT result = object->InitMultiDivideWave(source, pieces, names.data(), lengths.data());
    result = result == S_OK ? object->DoMultiDivide() : result;
    SysFreeString(source);
    for (BSTR name : names) {
        SysFreeString(name);
    }
    return result;
}

HRESULT StartCombine(IClipwerk* object, int argc, char** argv) {
    std::vector<BSTR> inputs;
    for (int i = 3; i < argc; ++i) {
        inputs.push_back(Wide(argv[i]));
    }
    BSTR output = Wide(argv[2]);
    HRESULT result =
        object->InitMultiCombineWave(inputs.data(), static_cast<LONG>(inputs.size()), output);
    result = result == S_OK ? object->DoMultiCombine() : result;
    SysFreeString(output);
    for (BSTR input : inputs) {
        SysFreeString(input);
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const bool divide = argc == 5 && std::strcmp(argv[1], "divide") == 0;
    const bool combine = argc >= 4 && std::strcmp(argv[1], "combine") == 0;
    if (!divide && !combine) {
        std::fprintf(stderr,
                     "usage: exit_client divide SOURCE PIECES OUTPUT_STEM\n"
                     "       exit_client combine OUTPUT INPUT...\n");
        return 2;
    }
    HWND window = ClipwerkCreateWindow();
    IClipwerk* object = nullptr;
    HRESULT result = ClipwerkCreateObject(&object);
    if (result != S_OK) {
        return Failed("ClipwerkCreateObject", result);
    }
    if ((result = object->SetClientHwnd(window)) != S_OK ||
        (result = object->SetMessageSize(2)) != S_OK ||
        (result = object->SetMessageId(MSGIDX_FILE_DONE, kFileDone)) != S_OK ||
        (result = object->SetMessageId(MSGIDX_EVENT, kEvent)) != S_OK ||
        (result = object->SetAutoStopDiskRemainSize(0)) != S_OK) {
        return Failed("the settings", result);
    }
    result = divide ? StartDivide(object, argv) : StartCombine(object, argc, argv);
    if (result != S_OK) {
        return Failed(divide ? "the divide" : "the combine", result);
    }
    // Progress, or a divide's first piece, shows the worker in the middle of its job; then main
    // returns, with the window left open and the job still running.
    for (int wait = 0; wait < 10000; ++wait) {
        MSG message{};
        USHORT percent = 0;
        if (ClipwerkGetMessage(window, &message, 1) == 1 ||
            (object->GetCurrentProgress(&percent) == S_OK && percent > 0)) {
            break;
        }
    }
    // Whether the worker was still at work when main returned, for the test to count.
    USHORT percent = 0;
    const bool running = object->GetCurrentProgress(&percent) == S_OK;
    std::printf("%s\n", running ? "returned while the job ran" : "returned after the job");
    std::fflush(stdout);
    object->Release();
    return 0;
}
