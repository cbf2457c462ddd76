/*
 * Installs an Xlib error handler that swallows every X error.
 */
#include "XErrors.h"

#include <X11/Xlib.h>

namespace vk77::test {

void ignoreXErrors() {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

}  // namespace vk77::test
