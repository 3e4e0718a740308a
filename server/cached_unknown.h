// The reference count of an object that the module caches (the class factory, the type
// information): the cache holds one reference, and every reference beyond it holds a module
// lock, so that the library is not unloaded under a client that still uses the object.
#pragma once

#include <atomic>

#include "clipwerk/types.h"

namespace clipwerk::server {

class CachedCount {
public:
    ULONG AddRef();
    // True when the last reference is gone and the owner must delete itself.
    bool Release(ULONG* left);

private:
    std::atomic<ULONG> references_{1};
};

}  // namespace clipwerk::server
