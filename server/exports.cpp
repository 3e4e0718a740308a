// The in-process server's exports.
#include <algorithm>
#include <cstring>
#include <new>

#include "clipwerk/clipwerk.h"
#include "clipwerk/failure.h"
#include "component/clipwerk.h"
#include "component/failure_record.h"
#include "server/module.h"
#include "server/module_lock.h"
#include "server/proxy_stub.h"
#include "server/typelib_registration.h"

namespace {

using namespace clipwerk::server;

HRESULT UpdateAll(bool registering) {
    for (ObjectMapEntry* entry = ObjectMap(); entry->clsid != nullptr; ++entry) {
        const HRESULT updated = entry->updateRegistry(registering);
        if (FAILED(updated)) {
            return updated;
        }
    }
    // The type library's registration names the automation marshaler as the interfaces' proxy;
    // the library's own proxy then takes its place.
    const HRESULT library = registering ? RegisterTypeLibrary() : UnregisterTypeLibrary();
    return FAILED(library) ? library : UpdateProxyRegistry(registering);
}

}  // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return GetClassObject(rclsid, riid, ppv);
}

HRESULT DllCanUnloadNow(void) {
    return ModuleLockCount() == 0 && ProxyCanUnloadNow() ? S_OK : S_FALSE;
}

HRESULT DllRegisterServer(void) { return UpdateAll(true); }

HRESULT DllUnregisterServer(void) { return UpdateAll(false); }

CLIPWERK_API HRESULT CLIPWERK_CALL ClipwerkGetLastFailure(IClipwerk* object, ClipwerkFailure* out) {
    return clipwerk::component::ReadFailureOf(object, out);
}

CLIPWERK_API uint32_t CLIPWERK_CALL ClipwerkDescribeFailure(const ClipwerkFailure* failure,
                                                            char* text, uint32_t size) {
    if (failure == nullptr) {
        return 0;
    }
    try {
        const std::string sentence = clipwerk::component::DescribeFailure(*failure);
        if (text != nullptr && size > 0) {
            const size_t kept = std::min<size_t>(sentence.size(), size - 1);
            std::memcpy(text, sentence.data(), kept);
            text[kept] = '\0';
        }
        return static_cast<uint32_t>(sentence.size());
    } catch (const std::bad_alloc&) {
        if (text != nullptr && size > 0) {
            text[0] = '\0';
        }
        return 0;
    }
}

}  // extern "C"
