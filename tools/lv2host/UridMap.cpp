/*
 * Hands out URIDs from 1 upward in first-map order and routes the plug-in's map and unmap calls
 * back to this object through each feature's handle.
 */
#include "UridMap.h"

namespace vk77lv2 {

UridMap::UridMap() {
    map_.handle = this;
    map_.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->map(uri); };
    unmap_.handle = this;
    unmap_.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID urid) {
        return static_cast<const UridMap*>(h)->unmap(urid);
    };
}

LV2_URID UridMap::map(const std::string& uri) {
    const auto [it, added] = ids_.emplace(uri, LV2_URID(uris_.size() + 1));
    if (added) uris_.push_back(uri);
    return it->second;
}

// 0 and ids never handed out give nullptr.
const char* UridMap::unmap(LV2_URID urid) const {
    return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1].c_str() : nullptr;
}

}  // namespace vk77lv2
