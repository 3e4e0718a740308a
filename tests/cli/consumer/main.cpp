// Creates a Clipwerk object through the installed library and reads its free-space floor.
#include <clipwerk/clipwerk.h>

#include <cstdio>

int main() {
    IClipwerk* clipwerk = nullptr;
    if (FAILED(ClipwerkCreateObject(&clipwerk))) {
        std::puts("no object");
        return 1;
    }
    ULONG floorMb = 0;
    const HRESULT read = clipwerk->GetAutoStopRemainSize(&floorMb);
    USHORT percent = 0;
    const HRESULT idle = clipwerk->GetCurrentProgress(&percent);
    clipwerk->Release();
    std::printf("floor %u, idle %d, progress %u\n", static_cast<unsigned>(floorMb), idle == S_FALSE,
                static_cast<unsigned>(percent));
    return SUCCEEDED(read) ? 0 : 1;
}
