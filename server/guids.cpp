// The identifiers of the interfaces, the class and the type library; the same everywhere.
#include "clipwerk/clipwerk.h"

extern "C" {
// The system's own identifiers come from its libraries on Windows.
#ifndef _WIN32
const IID IID_NULL = {0x00000000, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// The library's own type-information interface, not the system's (see unknown.h).
// {6B1E2F3C-8C4D-4E5F-9A7B-1C2D3E4F5A61}
const IID IID_IClipwerkTypeInfo = {
    0x6B1E2F3C, 0x8C4D, 0x4E5F, {0x9A, 0x7B, 0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x61}};
#endif
// {6B1E2F3A-8C4D-4E5F-9A7B-1C2D3E4F5A61}
const IID IID_IClipwerk = {
    0x6B1E2F3A, 0x8C4D, 0x4E5F, {0x9A, 0x7B, 0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x61}};
// {6B1E2F3B-8C4D-4E5F-9A7B-1C2D3E4F5A61}
const CLSID CLSID_Clipwerk = {
    0x6B1E2F3B, 0x8C4D, 0x4E5F, {0x9A, 0x7B, 0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x61}};
// {6B1E2F39-8C4D-4E5F-9A7B-1C2D3E4F5A61}
const GUID LIBID_CLIPWERKLIBLib = {
    0x6B1E2F39, 0x8C4D, 0x4E5F, {0x9A, 0x7B, 0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x61}};
}
