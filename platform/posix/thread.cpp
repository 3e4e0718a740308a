/*
 * Starts a detached thread, handing it the procedure and argument in a heap block that the new
 * thread frees, or the starter if no thread came up.
 */
#include "platform/thread.h"

#include <pthread.h>

#include <new>

namespace clipwerk::platform {

namespace {
struct Start {
    ThreadProc proc;
    void* argument;
};

void* Trampoline(void* raw) {
    // Copied out so that the block is freed before the procedure runs, however long that takes.
    const Start start = *static_cast<Start*>(raw);
    delete static_cast<Start*>(raw);
    start.proc(start.argument);
    return nullptr;
}
}  // namespace

bool StartDetachedThread(ThreadProc proc, void* argument) {
    auto* start = new (std::nothrow) Start{proc, argument};
    if (start == nullptr) {
        return false;
    }
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        delete start;
        return false;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int result = pthread_create(&thread, &attributes, Trampoline, start);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        // Trampoline never ran, so the block still belongs to this function.
        delete start;
        return false;
    }
    return true;
}

}  // namespace clipwerk::platform
