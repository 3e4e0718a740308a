// The object with the shell's identity replaced by a plain reference count, and its protected
// members and operations opened to tests.
#pragma once

#include <atomic>

#include "component/clipwerk.h"
#include "server/type_info.h"

namespace clipwerk::test {

// Stubs the COM methods and republishes the component's protected members, so a test can run its
// operations one at a time and set or read its state directly. The using declarations name the
// base's own members, not copies, so a value written through the probe is the one the component's
// code then works with. The count does not govern the object's lifetime: whoever creates the probe
// must keep it alive while anything still uses it.
class ProbeClipwerk : public component::CClipwerk {
public:
    // COM wants the out pointer null whenever no interface is returned, hence the clearing before
    // the refusal.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppvObject) override {
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // Reaching zero deletes nothing, so a test can still inspect the object afterwards.
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, server::ServedTypeInfo**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    ULONG references() const { return references_; }

    using CClipwerk::BuildWaveHeader;
    using CClipwerk::CheckCombinedCondition;
    using CClipwerk::CheckWaveFormat;
    using CClipwerk::CleanupCombine;
    using CClipwerk::CleanupDivide;

    using CClipwerk::m_bJobFailed;
    using CClipwerk::m_bOverwriteSrc;
    using CClipwerk::m_bstrInFileName;
    using CClipwerk::m_bstrOutFileName;
    using CClipwerk::m_dwCombinedSize;
    using CClipwerk::m_dwFileBytes;
    using CClipwerk::m_dwProcessedBytes;
    using CClipwerk::m_dwStopRemainSize;
    using CClipwerk::m_dwTotalBytes;
    using CClipwerk::m_hClientWnd;
    using CClipwerk::m_hDstFile;
    using CClipwerk::m_hSrcFile;
    using CClipwerk::m_lNumOfFiles;
    using CClipwerk::m_lNumOfInFiles;
    using CClipwerk::m_lStopFlag;
    using CClipwerk::m_pbstrFileNames;
    using CClipwerk::m_pbstrInFileNames;
    using CClipwerk::m_pDataPos;
    using CClipwerk::m_pDataSizePos;
    using CClipwerk::m_pMessageIds;
    using CClipwerk::m_pRiffSizePos;
    using CClipwerk::m_pSegments;
    using CClipwerk::m_pWaveInfo;
    using CClipwerk::m_wNumOfWndMsg;
    using CClipwerk::m_wStatus;

private:
    // Starts at zero, so balanced AddRef and Release calls bring it back there; atomic, so calls
    // from several threads lose no count.
    std::atomic<ULONG> references_{0};
};

}  // namespace clipwerk::test
