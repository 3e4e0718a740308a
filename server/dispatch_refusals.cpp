#include "server/dispatch_refusals.h"

#include "server/dispatch_args.h"

namespace clipwerk::server {

namespace {

// The type table's names are ASCII.
std::string Narrow(const OLECHAR* text) {
    std::string narrow;
    for (const OLECHAR* p = text; p != nullptr && *p != 0; ++p) {
        narrow.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
    }
    return narrow;
}

// The range of the numbers a parameter takes, as a person reads it.
std::string RangeWords(ParamType type) {
    int64_t low = 0;
    int64_t high = 0;
    if (!RangeOf(type, &low, &high)) {
        return "";
    }
    return " (it takes a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
           ")";
}

}  // namespace

std::string ArgumentRefusal(const MethodEntry& method, UINT param, HRESULT result) {
    const std::string name = Narrow(method.desc.name);
    const std::string what = Narrow(method.desc.params[param].name);
    const ParamType type = method.types[param];
    switch (result) {
        case DISP_E_OVERFLOW:
            return name + ": the value given for " + what + " is out of its range" +
                   RangeWords(type) + ".";
        case DISP_E_TYPEMISMATCH:
            return name + ": the value given for " + what + " is not of a type it takes.";
        case E_INVALIDARG:
            return name + ": the array given for " + what +
                   " does not hold the type that its variant names.";
        case DISP_E_BADINDEX:
            return name + ": the list given for " + what + " is shorter than its count.";
        case E_OUTOFMEMORY:
            return name + ": out of memory for the arguments.";
        default:
            return name + ": the value given for " + what + " cannot be taken.";
    }
}

std::string CallRefusal(const MethodEntry* method, DISPID memid, HRESULT result) {
    if (method == nullptr) {
        return "The object has no member with the DISPID " + std::to_string(memid) + ".";
    }
    const std::string name = Narrow(method->desc.name);
    switch (result) {
        case DISP_E_MEMBERNOTFOUND:
            return method->desc.invkind == DISPATCH_METHOD
                       ? name + " is a method: it is called, not read as a property."
                       : name + " is not called that way.";
        case DISP_E_BADPARAMCOUNT:
            return name + " takes " +
                   std::to_string(method->desc.cParams - (method->retval >= 0 ? 1 : 0)) +
                   " arguments.";
        case DISP_E_NONAMEDARGS:
            return name + " takes no named arguments.";
        default:
            return name + ": the call's arguments are missing.";
    }
}

}  // namespace clipwerk::server
