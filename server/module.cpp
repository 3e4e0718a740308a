/*
 * Hands out the class factory and the type information of the dual interfaces. Each is made on
 * first request under one mutex and kept in a process-wide Module, whose cache holds a reference
 * apart from the ones callers get. Class identifiers that the object map lacks go on to the
 * proxy's class object.
 */
#include "server/module.h"

#include <mutex>
#include <vector>

#include "server/class_factory.h"
#include "server/clipwerk_object.h"
#include "server/proxy_stub.h"
#include "server/registrar.h"
#include "server/type_info.h"

namespace clipwerk::server {

namespace {

// Process attach makes it; process detach (static destruction) releases the caches' own
// references. A client that still holds one keeps that object alive.
class Module {
public:
    ~Module() {
        for (ObjectMapEntry* entry = map_; entry->clsid != nullptr; ++entry) {
            if (entry->cachedFactory != nullptr) {
                entry->cachedFactory->Release();
                entry->cachedFactory = nullptr;
            }
        }
        // Slots that were never asked for are still null.
        for (ServedTypeInfo* info : typeInfo_) {
            if (info != nullptr) {
                info->Release();
            }
        }
    }

    ObjectMapEntry* map() { return map_; }
    std::mutex& criticalSection() { return criticalSection_; }
    // The slot of one dual interface's type information.
    ServedTypeInfo*& typeInfo(const InterfaceEntry& entry) {
        // The index is the entry's distance from the start of the table, so the entry must be a
        // reference into Interfaces() itself; a copy would give a meaningless index.
        return typeInfo_[static_cast<size_t>(&entry - Interfaces().data())];
    }

private:
    std::mutex criticalSection_;
    std::vector<ServedTypeInfo*> typeInfo_ = std::vector<ServedTypeInfo*>(Interfaces().size());
    ObjectMapEntry map_[2] = {
        {&CLSID_Clipwerk, UpdateClipwerkRegistry, ClassFactory::Create,
         ClipwerkObject::CreateInstance, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
};

Module& TheModule() {
    // Made on the first call; the language lets one thread build it while others wait.
    static Module module;
    return module;
}

}  // namespace

ObjectMapEntry* ObjectMap() { return TheModule().map(); }

HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    Module& module = TheModule();
    for (ObjectMapEntry* entry = module.map(); entry->clsid != nullptr; ++entry) {
        if (!IsEqualGUID(rclsid, *entry->clsid)) {
            continue;
        }
        // Held over the test and the creation, so that two threads cannot make two factories, and
        // over QueryInterface as well. The mutex is not recursive: nothing called under it may
        // come back for this class or for type information.
        std::lock_guard<std::mutex> guard(module.criticalSection());
        if (entry->cachedFactory == nullptr) {
            const HRESULT made = entry->createClassObject(&entry->cachedFactory);
            if (FAILED(made)) {
                return made;
            }
        }
        return entry->cachedFactory->QueryInterface(riid, ppv);
    }
    // A client in another apartment: COM asks the library for its interfaces' proxy.
    return GetProxyClassObject(rclsid, riid, ppv);
}

HRESULT GetTypeInfo(REFIID iid, ServedTypeInfo** ppTInfo) {
    const InterfaceEntry* described = FindInterface(iid);
    if (described == nullptr) {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    Module& module = TheModule();
    std::lock_guard<std::mutex> guard(module.criticalSection());
    // A reference to the slot, so that MakeTypeInfo fills the cache directly.
    ServedTypeInfo*& slot = module.typeInfo(*described);
    if (slot == nullptr) {
        const HRESULT made = MakeTypeInfo(*described, &slot);
        if (FAILED(made)) {
            return made;
        }
    }
    // This reference is the caller's; the cache keeps its own, so a client's Release does not
    // empty the slot.
    slot->AddRef();
    *ppTInfo = slot;
    return S_OK;
}

}  // namespace clipwerk::server
