// A client of IClipwerkFrames as the tests write one: lists as automation arrays, the interface
// held for a test, and the job waited for through its Progress property.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/support/variants.h"

namespace clipwerk::test {

inline BSTR Copy(const std::string& text) {
    Bstr made(text);
    return SysAllocStringLen(made.get(), SysStringLen(made.get()));
}

// A variant that owns what it holds (an array and its elements), as a client builds it.
class Owned {
public:
    explicit Owned(VARIANT value) : value_(value) {}
    ~Owned() { VariantClear(&value_); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    const VARIANT& get() const { return value_; }
    VARIANT& get() { return value_; }

private:
    VARIANT value_;
};

inline VARIANT ArrayOf(const std::vector<VARIANT>& values) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
    void* data = nullptr;
    EXPECT_EQ(S_OK, SafeArrayAccessData(array, &data));
    for (size_t i = 0; i < values.size(); ++i) {
        static_cast<VARIANT*>(data)[i] = values[i];  // the array owns what they hold now
    }
    EXPECT_EQ(S_OK, SafeArrayUnaccessData(array));
    VARIANT v = V(VT_ARRAY | VT_VARIANT);
    v.parray = array;
    return v;
}

// Names as a script's Array(...) holds them: VARIANTs of strings.
inline VARIANT NameArray(const std::vector<std::string>& names) {
    std::vector<VARIANT> values;
    for (const std::string& name : names) {
        values.push_back(Str(Copy(name)));
    }
    return ArrayOf(values);
}

// The object's second interface, released at the end of the test.
class FramesRef {
public:
    explicit FramesRef(IClipwerk* object) {
        void* found = nullptr;
        EXPECT_EQ(S_OK, object->QueryInterface(IID_IClipwerkFrames, &found));
        frames_ = static_cast<IClipwerkFrames*>(found);
    }
    ~FramesRef() {
        if (frames_ != nullptr) {
            frames_->Release();
        }
    }
    FramesRef(const FramesRef&) = delete;
    FramesRef& operator=(const FramesRef&) = delete;
    IClipwerkFrames* operator->() const { return frames_; }
    IClipwerkFrames* get() const { return frames_; }

private:
    IClipwerkFrames* frames_ = nullptr;
};

// The progress property until the job has ended: S_FALSE after success, E_FAIL after failure.
inline HRESULT WaitThroughProperty(IClipwerkFrames* frames) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    USHORT percent = 0;
    HRESULT hr = frames->get_Progress(&percent);
    while (hr == S_OK && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        hr = frames->get_Progress(&percent);
    }
    EXPECT_LE(percent, 100);
    return hr;
}

}  // namespace clipwerk::test
