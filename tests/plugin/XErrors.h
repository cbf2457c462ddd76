// Without a window manager, Xvfb answers some requests with errors that
// would end the process; hosts ignore them, and so do the tests that show
// windows. Kept apart because Xlib's macros clash with other headers.
#pragma once

namespace vk77::test {

void ignoreXErrors();

}  // namespace vk77::test
