// The log module of the fuzz runs: formats each message with its arguments, so that a format
// that does not fit its arguments shows under the sanitizers, and keeps nothing.
#include <cstdarg>
#include <cstdio>

extern "C" __attribute__((visibility("default"))) void vquorlinlog(const char* format,
                                                                   va_list args) {
    char text[4096];
    const int length = vsnprintf(text, sizeof text, format, args);
    // The text is read once so that the formatting cannot be dropped as unused.
    volatile char first = length > 0 ? text[0] : '\0';
    (void)first;
}
