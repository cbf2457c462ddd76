// One instance of an LV2 plug-in loaded from its bundle with lilv, its ports
// connected to the host's buffers, driven as a DAW drives it: messages on the
// control input (time:Position, patch:Set, patch:Get), audio and messages
// out, and its state saved and restored.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UridMap.h"

namespace vk77lv2 {

// A property the plug-in lists as patch:writable.
struct Parameter {
    std::string label;
    LV2_URID urid = 0;
    bool integer = false;  // rdfs:range atom:Int
};

// A value the plug-in sent with patch:Set.
struct ParameterValue {
    std::string label;
    double value = 0;
    bool integer = false;  // sent as atom:Int
};

class Lv2Plugin {
public:
    Lv2Plugin();
    ~Lv2Plugin();
    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;

    // Loads the one plug-in of the bundle and instantiates it. Returns an
    // error message, empty on success.
    std::string load(const std::string& bundleDir, double rate, int block);
    const Parameter* findParameter(const std::string& label) const;
    const std::vector<Parameter>& parameters() const { return parameters_; }

    // Messages for the next run, at its first frame.
    void setParameter(const Parameter& p, double value);
    // patch:Get for every parameter, or for `only`.
    void askValues(const Parameter* only = nullptr);
    void sendPosition(int64_t frame, double ppq, double bpm, bool playing);

    // Runs `count` samples (at most the block given to load) and appends the
    // main bus, interleaved stereo, to `mainBus` when given.
    void run(int count, std::vector<float>* mainBus);
    // Every patch:Set the plug-in sent since the last call, in order.
    std::vector<ParameterValue> takeValues();

    void activate();
    void deactivate();

    // A state bundle (a state.ttl in `dir`), as Ardour keeps a plug-in's state.
    std::string saveStateBundle(const std::string& dir);
    std::string restoreStateBundle(const std::string& dir);
    // The plug-in's own state bytes, through its state interface.
    std::string pluginState(std::vector<uint8_t>& bytes);
    std::string restorePluginState(const std::vector<uint8_t>& bytes);

private:
    struct Urids;
    void connectPorts(int block);
    void beginInput();
    void readOutput();
    std::string stateKey() const;
    static const void* portValue(const char* symbol, void* self, uint32_t* size, uint32_t* type);
    static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);

    UridMap urids_;
    std::unique_ptr<Urids> ids_;
    LilvWorld* world_ = nullptr;
    const LilvPlugin* plugin_ = nullptr;
    LilvInstance* instance_ = nullptr;
    bool active_ = false;
    std::vector<Parameter> parameters_;
    std::vector<ParameterValue> values_;

    std::vector<std::vector<float>> audioOut_;
    std::vector<int> mainBus_;  // the first two audio outputs
    std::vector<float> controls_;
    std::vector<std::string> controlSymbols_;
    std::vector<uint64_t> input_, output_;  // atom sequences, 64-bit aligned
    uint32_t outputPort_ = 0;
    LV2_Atom_Forge forge_;
    LV2_Atom_Forge_Frame sequence_;

    int32_t blockLength_ = 0;
    std::vector<LV2_Options_Option> options_;
    std::vector<LV2_Feature> featureList_;
    std::vector<const LV2_Feature*> features_;
};

}  // namespace vk77lv2
