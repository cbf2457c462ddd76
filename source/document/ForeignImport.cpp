// XM, S3M and IT modules brought into the song through the channel picker,
// and the report that tells the panel what the folding changed.
#include "document/Document.h"
#include "formats/ForeignConvert.h"
#include "formats/ModuleProbe.h"

namespace vk77 {

std::string Document::importForeign(const uint8_t* data, size_t size, const ChannelPick& pick, int* conflicts,
                                    bool lenient) {
    const FSong foreign = readForeign(data, size);
    if (!foreign.error.empty()) return foreign.error;
    ChannelPick chosen = pick;
    if (lenient) {
        for (ChannelPick::Track& t : chosen.tracks) {
            if (t.a >= foreign.channels) t.a = -1;
            if (t.b >= foreign.channels) t.b = -1;
        }
    }
    if (!validPick(chosen, foreign.channels)) return "bad channel pick";
    Module folded{Module::Unsized{}};
    ForeignReport report;
    convertForeign(foreign, chosen, folded, report);
    adopt(std::move(folded));
    if (conflicts != nullptr) *conflicts = report.conflicts;
    importReport = report.json();
    return "";
}

std::string Document::probeJson(const uint8_t* data, size_t size) {
    return vk77::probeJson(probeModule(data, size));
}

}  // namespace vk77
