// A VST3 extension of the plug-in's audio processor through which a host
// hands the song document one of the panel's operations, as the window
// would. vk77-host arms live recording through it for a run without a window.
#pragma once

#include <cstdint>

namespace vk77 {

// Laid out as a VST3 interface: FUnknown's three calls, then its own. The
// plug-in's processor answers a query for kIid with it.
class PanelOpInterface {
public:
    static constexpr char kIid[16] = {'V', 'k', '7', '7', '-', 'p', 'a', 'n',
                                      'e', 'l', '-', 'o', 'p', 's', '-', '1'};

    virtual int32_t queryInterface(const char* iid, void** obj) = 0;
    virtual uint32_t addRef() = 0;
    virtual uint32_t release() = 0;
    // Runs one operation, given as its JSON text. Returns 0 when it succeeded;
    // otherwise 1, with its message in `message` (cut to `size` bytes with the
    // terminating zero).
    virtual int32_t runOp(const char* op, char* message, int32_t size) = 0;

protected:
    ~PanelOpInterface() = default;
};

}  // namespace vk77
