// The steps of the registry-only client: the server's window functions, taken from the loaded
// library, and one divide and one combine driven through the virtual table or by name.
#pragma once

#include <string>
#include <vector>

#include "clipwerk/client.h"

namespace clipwerk::client {

// The message-window functions of the server library: the queues live in it.
struct WindowApi {
    HWND (*create)();
    BOOL (*destroy)(HWND);
    int (*get)(HWND, MSG*, int);
};

struct Run {
    IClipwerk* object;
    const WindowApi* windows;
    HWND window;
    std::string source;
    std::vector<std::string> pieces;
    std::string combined;
};

// Each returns an empty string or what went wrong; messages received are appended to *log.
std::string DivideAndCombineByTable(const Run& run, std::vector<std::string>* log);
std::string DivideAndCombineByName(const Run& run, std::vector<std::string>* log);

}  // namespace clipwerk::client
