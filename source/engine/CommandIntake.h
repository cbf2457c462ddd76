// The engine's ends of the rings that carry the document's commands in and
// their spent payloads back out.
#pragma once

#include "engine/SpscRing.h"
#include "song/Command.h"

namespace vk77 {

// Message thread: frees every payload the engine has handed back; returns how many.
inline int freeReturnedBytes(SpscRing<Bytes*>& returned) {
    int freed = 0;
    for (Bytes* bytes = nullptr; returned.pop(bytes); ++freed) delete bytes;
    return freed;
}

}  // namespace vk77
