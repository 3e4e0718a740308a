// The free space, in whole MB, on the volume of the current output's directory.
#include <string>
#include <utility>

#include "component/clipwerk.h"
#include "host/log_relay.h"
#include "host/shared_file.h"
#include "platform/narrow.h"
#include "platform/path.h"

namespace clipwerk::component {

// The result is zeroed before the lookup, so a failed call leaves 0 there; only the HRESULT tells
// that from a volume with under 1 MB free.
HRESULT CClipwerk::GetHardDiskRemain(uint32_t* pdwRemainMB) {
    if (pdwRemainMB == nullptr) {
        return E_POINTER;
    }
    *pdwRemainMB = 0;
    std::string folder;
    const HRESULT named = OutputFolder(&folder);
    return FAILED(named) ? named : FreeMBIn(folder, pdwRemainMB);
}

// Sets *folder only on success, and then never to an empty string: CopyHooksForJob takes an empty
// folder as not yet looked up.
HRESULT CClipwerk::OutputFolder(std::string* folder) const {
    std::string name;
    if (!platform::ToNarrow(m_bstrOutFileName, &name)) {
        host::LogError("CClipwerk::GetHardDiskRemain() is failed by %s", "(no valid file name)");
        return E_UNEXPECTED;
    }
    std::string named = platform::FolderOf(name);
    if (named.empty()) {
        host::LogError("CClipwerk::GetHardDiskRemain() is failed by %s", name.c_str());
        return E_UNEXPECTED;
    }
    *folder = std::move(named);
    return S_OK;
}

// Only the available figure is used, shifted right by 20 bits and so rounded down: 1,572,864 bytes
// give 1 MB, under 1,048,576 give 0. On failure *pdwRemainMB keeps the caller's value.
HRESULT CClipwerk::FreeMBIn(const std::string& folder, uint32_t* pdwRemainMB) {
    host::CQuorlinSharedFile sharedFile;
    uint64_t available = 0;
    uint64_t total = 0;
    uint64_t free = 0;
    if (!sharedFile.QuorlinGetDiskFreeSpaceEx(folder, &available, &total, &free)) {
        host::LogError(
            "CClipwerk::GetHardDiskRemain() is failed by "
            "CQuorlinSharedFile::QuorlinGetDiskFreeSpaceEx()");
        return E_FAIL;
    }
    *pdwRemainMB = static_cast<uint32_t>(available >> 20);
    return S_OK;
}

}  // namespace clipwerk::component
