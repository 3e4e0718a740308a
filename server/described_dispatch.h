// One dual interface of an object that implements several: its GetTypeInfo describes that
// interface, whichever IDispatch half the client holds, while the object's one GetIDsOfNames and
// Invoke serve them all. The object must not declare GetTypeInfo itself.
#pragma once

#include "server/type_info.h"

namespace clipwerk::server {

// The type information of the dual interface `iid`, for IDispatch::GetTypeInfo(iTInfo).
HRESULT DescribeInterface(REFIID iid, UINT iTInfo, ServedTypeInfo** ppTInfo);

template <typename Interface, const IID& kIid>
class DescribedDispatch : public Interface {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID, ServedTypeInfo** ppTInfo) final {
        return DescribeInterface(kIid, iTInfo, ppTInfo);
    }
};

}  // namespace clipwerk::server
