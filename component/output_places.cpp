// The outputs' places, planned with the job: what stood at each output's name, and its folder,
// held until the job's cleanup.
#include <new>
#include <string>

#include "component/clipwerk.h"
#include "host/log_relay.h"
#include "platform/error_kind.h"
#include "platform/last_error.h"
#include "platform/narrow.h"

namespace clipwerk::component {

using host::LogError;

namespace {

// A name without a narrow form keeps no place: its open fails as a bad name, as it always did.
void PlanName(platform::OutputPlanner& planner, BSTR name, platform::OutputPlace* place) {
    std::string narrow;
    if (!platform::ToNarrow(name, &narrow)) {
        *place = platform::OutputPlace{};
        place->folderError = platform::NativeError(platform::ErrorKind::kBadName);
        return;
    }
    planner.Plan(narrow, place);
}

}  // namespace

HRESULT CClipwerk::PlanDivideOutputs() {
    try {
        m_outputPlaces.resize(static_cast<size_t>(m_lNumOfFiles));
        for (LONG k = 0; k < m_lNumOfFiles; ++k) {
            PlanName(m_outputPlanner, m_pbstrFileNames[k], &m_outputPlaces[k]);
        }
    } catch (const std::bad_alloc&) {
        return DivideFailed(E_OUTOFMEMORY);
    }
    return S_OK;
}

HRESULT CClipwerk::PlanCombineOutput() {
    try {
        m_outputPlaces.resize(1);
        PlanName(m_outputPlanner, m_bstrOutFileName, &m_outputPlaces[0]);
    } catch (const std::bad_alloc&) {
        LogError("CClipwerk::InitMultiCombineWave() is failed by E_OUTOFMEMORY");
        RecordFailure(CLIPWERK_FAILED_MEMORY, CLIPWERK_ROLE_OUTPUT, 0, 0);
        CleanupCombine();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

bool CClipwerk::FindMissingFolder(LONG* index, int* found) const {
    for (size_t k = 0; k < m_outputPlaces.size(); ++k) {
        const int error = m_outputPlaces[k].folderError;
        const platform::ErrorKind kind = platform::KindOfError(error);
        // Names that no file can have still fail where their create does, as they always did.
        if (m_outputPlaces[k].folder == nullptr &&
            (kind == platform::ErrorKind::kNotFound || kind == platform::ErrorKind::kNoFolder)) {
            *index = static_cast<LONG>(k);
            *found = error;
            return true;
        }
    }
    return false;
}

void CClipwerk::ReleaseOutputPlaces() {
    m_outputPlaces.clear();
    m_outputPlanner.Clear();
}

}  // namespace clipwerk::component
