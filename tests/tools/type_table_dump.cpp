// Prints the type table that the build makes from an IDL, one method a line, and which method
// of the interface each entry's thunk reaches: the IDL generator's test builds it against the
// files generated from a changed copy of the IDL.
#include <cstdio>
#include <string>

#include "server/type_table.h"

namespace {

// ASCII as it is, any other unit as \uXXXX.
std::string Narrow(const OLECHAR* text) {
    std::string out;
    for (; *text != 0; ++text) {
        char unit[8];
        std::snprintf(unit, sizeof unit, "\\u%04X", static_cast<unsigned>(*text));
        out += *text < 0x80 ? std::string(1, static_cast<char>(*text)) : std::string(unit);
    }
    return out;
}

// Every method of the interface, as the generated list has it, answers with its own name.
class Recorder final : public IClipwerk {
public:
    const char* called = "nothing";

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, IClipwerkTypeInfo**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
#define RECORD(name, params, args, types)           \
    HRESULT STDMETHODCALLTYPE name types override { \
        called = #name;                             \
        return S_OK;                                \
    }
    CLIPWERK_ICLIPWERK_METHODS(RECORD)
#undef RECORD
};

}  // namespace

int main() {
    using namespace clipwerk::server;
    std::printf("library %s %u.%u %s\n", Library().name, Library().major, Library().minor,
                Narrow(Library().interfaceName).c_str());
    for (const MethodEntry& method : Methods()) {
        std::printf("%d %u %s \"%s\"", method.desc.memid, method.desc.slot,
                    Narrow(method.desc.name).c_str(), Narrow(method.desc.helpString).c_str());
        for (UINT i = 0; i < method.desc.cParams; ++i) {
            const ClipwerkParamDesc& param = method.desc.params[i];
            std::printf(" %s:%s:%d", Narrow(param.name).c_str(), Narrow(param.typeName).c_str(),
                        param.vt);
        }
        Recorder recorder;
        Argument args[8] = {};  // zeros: the recorder reads none of them
        DispatchTargets targets{};
        targets.pIClipwerk = &recorder;
        method.call(targets, args);
        std::printf(" -> %s\n", recorder.called);
    }
    return 0;
}
