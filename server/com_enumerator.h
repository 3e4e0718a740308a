// An enumerator over a snapshot of references (IEnumConnections, IEnumConnectionPoints): it
// holds a reference on each item and the module while it lives, and hands out new references.
// Traits give the interface's IID and the IUnknown of an item.
#pragma once

#include <atomic>
#include <new>
#include <vector>

#include "clipwerk/clipwerk.h"
#include "server/module_lock.h"

namespace clipwerk::server {

// Walks a fixed copy of the items with a single position, next_, that Next and Skip advance, Reset
// rewinds and Clone passes on to an independent copy. Make is the way in, as the constructor is
// private, and the last Release deletes the object, which gives back what the constructor took.
template <typename Enum, typename Item, typename Traits>
class Enumerator final : public Enum {
public:
    // A new enumerator with one reference, or null when memory is short.
    static Enum* Make(const std::vector<Item>& items, size_t next = 0) {
        // Covers both the object's own allocation and the copy of the vector; if the copy throws,
        // the constructor's body has not run, so no reference or module lock is left behind.
        try {
            return new Enumerator(items, next);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, Traits::Iid())) {
            *ppv = static_cast<Enum*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because the member is gone after the delete.
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* out, ULONG* fetched) override {
        // Only a caller asking for exactly one item may omit the fetched count, since the return
        // code then tells whether it came.
        if (out == nullptr || (count != 1 && fetched == nullptr)) {
            return E_POINTER;
        }
        ULONG given = 0;
        for (; given < count && next_ < items_.size(); ++given, ++next_) {
            out[given] = items_[next_];
            Traits::Unknown(out[given])->AddRef();
        }
        if (fetched != nullptr) {
            *fetched = given;
        }
        // With two items left, Next(3) hands out two, sets *fetched to 2 and returns S_FALSE;
        // Next(0) returns S_OK.
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        // Cannot wrap, as next_ never passes the size. With five items and next_ at 3, Skip(4)
        // stops at 5 and returns S_FALSE.
        const size_t left = items_.size() - next_;
        next_ += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        next_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(Enum** copy) override {
        if (copy == nullptr) {
            return E_POINTER;
        }
        *copy = Make(items_, next_);
        return *copy == nullptr ? E_OUTOFMEMORY : S_OK;
    }

private:
    Enumerator(const std::vector<Item>& items, size_t next) : items_(items), next_(next) {
        for (const Item& item : items_) {
            Traits::Unknown(item)->AddRef();
        }
        LockModule();
    }
    ~Enumerator() {
        for (const Item& item : items_) {
            Traits::Unknown(item)->Release();
        }
        UnlockModule();
    }

    std::vector<Item> items_;
    size_t next_;
    // Starts at one, the reference Make hands to its caller.
    std::atomic<ULONG> references_{1};
};

}  // namespace clipwerk::server
