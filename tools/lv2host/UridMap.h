// The host's URI <-> URID table, handed to the plug-in as urid:map and urid:unmap.
#pragma once

#include <lv2/urid/urid.h>

#include <deque>
#include <string>
#include <unordered_map>

namespace vk77lv2 {

class UridMap {
public:
    UridMap();
    LV2_URID map(const std::string& uri);
    const char* unmap(LV2_URID urid) const;
    LV2_URID_Map* mapFeature() { return &map_; }
    LV2_URID_Unmap* unmapFeature() { return &unmap_; }

private:
    std::unordered_map<std::string, LV2_URID> ids_;
    std::deque<std::string> uris_;  // URID n is uris_[n - 1]; a deque keeps the texts in place
    LV2_URID_Map map_;
    LV2_URID_Unmap unmap_;
};

}  // namespace vk77lv2
