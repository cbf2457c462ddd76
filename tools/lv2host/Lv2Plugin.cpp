#include "Lv2Plugin.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>

#include "StateBytes.h"

namespace vk77lv2 {
namespace {

constexpr size_t kSequenceBytes = 1 << 16;
// The framework keeps a plug-in's whole state as one string under this key,
// after the plug-in's URI.
constexpr const char* kStateStringKey = ":StateString";
constexpr int kBeatsPerBar = 4;
constexpr int kBeatUnit = 4;

// Lilv nodes freed when they go out of scope.
struct Node {
    LilvNode* node;
    explicit Node(LilvNode* n) : node(n) {}
    ~Node() { lilv_node_free(node); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    operator const LilvNode*() const { return node; }
};

}  // namespace

struct Lv2Plugin::Urids {
    explicit Urids(UridMap& m)
        : atomChunk(m.map(LV2_ATOM__Chunk)),
          atomFloat(m.map(LV2_ATOM__Float)),
          atomInt(m.map(LV2_ATOM__Int)),
          atomLong(m.map(LV2_ATOM__Long)),
          atomObject(m.map(LV2_ATOM__Object)),
          atomString(m.map(LV2_ATOM__String)),
          atomUrid(m.map(LV2_ATOM__URID)),
          maxBlockLength(m.map(LV2_BUF_SIZE__maxBlockLength)),
          minBlockLength(m.map(LV2_BUF_SIZE__minBlockLength)),
          sequenceSize(m.map(LV2_BUF_SIZE__sequenceSize)),
          patchGet(m.map(LV2_PATCH__Get)),
          patchSet(m.map(LV2_PATCH__Set)),
          patchProperty(m.map(LV2_PATCH__property)),
          patchValue(m.map(LV2_PATCH__value)),
          timePosition(m.map(LV2_TIME__Position)),
          timeFrame(m.map(LV2_TIME__frame)),
          timeSpeed(m.map(LV2_TIME__speed)),
          timeBar(m.map(LV2_TIME__bar)),
          timeBarBeat(m.map(LV2_TIME__barBeat)),
          timeBeatUnit(m.map(LV2_TIME__beatUnit)),
          timeBeatsPerBar(m.map(LV2_TIME__beatsPerBar)),
          timeBeatsPerMinute(m.map(LV2_TIME__beatsPerMinute)) {}
    LV2_URID atomChunk, atomFloat, atomInt, atomLong, atomObject, atomString, atomUrid;
    LV2_URID maxBlockLength, minBlockLength, sequenceSize;
    LV2_URID patchGet, patchSet, patchProperty, patchValue;
    LV2_URID timePosition, timeFrame, timeSpeed, timeBar, timeBarBeat, timeBeatUnit, timeBeatsPerBar,
        timeBeatsPerMinute;
};

Lv2Plugin::Lv2Plugin() : ids_(std::make_unique<Urids>(urids_)), world_(lilv_world_new()) {}

Lv2Plugin::~Lv2Plugin() {
    if (instance_ != nullptr) {
        deactivate();
        lilv_instance_free(instance_);
    }
    lilv_world_free(world_);
}

std::string Lv2Plugin::load(const std::string& bundleDir, double rate, int block) {
    std::error_code error;
    const auto dir = std::filesystem::absolute(bundleDir, error);
    if (error || !std::filesystem::is_regular_file(dir / "manifest.ttl"))
        return "no LV2 bundle (manifest.ttl) in " + bundleDir;
    const Node bundle(lilv_new_file_uri(world_, nullptr, (dir.string() + "/").c_str()));
    lilv_world_load_bundle(world_, bundle);
    const LilvPlugins* all = lilv_world_get_all_plugins(world_);
    LILV_FOREACH(plugins, i, all) {
        const LilvPlugin* p = lilv_plugins_get(all, i);
        if (lilv_node_equals(lilv_plugin_get_bundle_uri(p), bundle)) plugin_ = p;
    }
    if (plugin_ == nullptr) return "the bundle " + bundleDir + " holds no plug-in";

    // The plug-in's data file is read on first use; the parameters are in it.
    lilv_plugin_get_num_ports(plugin_);
    const Node writable(lilv_new_uri(world_, LV2_PATCH__writable));
    const Node label(lilv_new_uri(world_, LILV_NS_RDFS "label"));
    const Node range(lilv_new_uri(world_, LILV_NS_RDFS "range"));
    LilvNodes* properties = lilv_world_find_nodes(world_, lilv_plugin_get_uri(plugin_), writable, nullptr);
    LILV_FOREACH(nodes, i, properties) {
        const LilvNode* property = lilv_nodes_get(properties, i);
        const Node name(lilv_world_get(world_, property, label, nullptr));
        const Node type(lilv_world_get(world_, property, range, nullptr));
        parameters_.push_back(
            {name.node != nullptr ? lilv_node_as_string(name) : "", urids_.map(lilv_node_as_uri(property)),
             type.node != nullptr && std::strcmp(lilv_node_as_uri(type), LV2_ATOM__Int) == 0});
    }
    lilv_nodes_free(properties);

    blockLength_ = block;
    options_ = {
        {LV2_OPTIONS_INSTANCE, 0, ids_->maxBlockLength, sizeof(int32_t), ids_->atomInt, &blockLength_},
        {LV2_OPTIONS_INSTANCE, 0, ids_->minBlockLength, sizeof(int32_t), ids_->atomInt, &blockLength_},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    featureList_ = {{LV2_URID__map, urids_.mapFeature()},
                    {LV2_URID__unmap, urids_.unmapFeature()},
                    {LV2_OPTIONS__options, options_.data()},
                    {LV2_BUF_SIZE__boundedBlockLength, nullptr}};
    for (const LV2_Feature& f : featureList_) features_.push_back(&f);
    features_.push_back(nullptr);

    instance_ = lilv_plugin_instantiate(plugin_, rate, features_.data());
    if (instance_ == nullptr) return "the plug-in would not instantiate";
    connectPorts(block);
    beginInput();
    return {};
}

void Lv2Plugin::connectPorts(int block) {
    const Node audio(lilv_new_uri(world_, LV2_CORE__AudioPort));
    const Node control(lilv_new_uri(world_, LV2_CORE__ControlPort));
    const Node atom(lilv_new_uri(world_, LV2_ATOM__AtomPort));
    const Node output(lilv_new_uri(world_, LV2_CORE__OutputPort));
    const uint32_t ports = lilv_plugin_get_num_ports(plugin_);
    audioOut_.reserve(ports);
    controls_.reserve(ports);
    input_.assign(kSequenceBytes / sizeof(uint64_t), 0);
    output_.assign(kSequenceBytes / sizeof(uint64_t), 0);
    for (uint32_t index = 0; index < ports; ++index) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, index);
        const bool isOutput = lilv_port_is_a(plugin_, port, output);
        if (lilv_port_is_a(plugin_, port, audio)) {
            audioOut_.emplace_back(size_t(block), 0.0f);
            if (isOutput && mainBus_.size() < 2) mainBus_.push_back(int(audioOut_.size() - 1));
            lilv_instance_connect_port(instance_, index, audioOut_.back().data());
        } else if (lilv_port_is_a(plugin_, port, control)) {
            LilvNode* def = nullptr;
            lilv_port_get_range(plugin_, port, &def, nullptr, nullptr);
            controls_.push_back(def != nullptr ? lilv_node_as_float(def) : 0.0f);
            lilv_node_free(def);
            controlSymbols_.push_back(lilv_node_as_string(lilv_port_get_symbol(plugin_, port)));
            lilv_instance_connect_port(instance_, index, &controls_.back());
        } else if (lilv_port_is_a(plugin_, port, atom)) {
            if (isOutput) outputPort_ = index;
            lilv_instance_connect_port(instance_, index, isOutput ? output_.data() : input_.data());
        } else {
            lilv_instance_connect_port(instance_, index, nullptr);
        }
    }
}

const Parameter* Lv2Plugin::findParameter(const std::string& label) const {
    for (const Parameter& p : parameters_)
        if (p.label == label) return &p;
    return nullptr;
}

void Lv2Plugin::beginInput() {
    lv2_atom_forge_init(&forge_, urids_.mapFeature());
    lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<uint8_t*>(input_.data()), kSequenceBytes);
    lv2_atom_forge_sequence_head(&forge_, &sequence_, 0);
}

void Lv2Plugin::setParameter(const Parameter& p, double value) {
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&forge_, 0);
    lv2_atom_forge_object(&forge_, &object, 0, ids_->patchSet);
    lv2_atom_forge_key(&forge_, ids_->patchProperty);
    lv2_atom_forge_urid(&forge_, p.urid);
    lv2_atom_forge_key(&forge_, ids_->patchValue);
    if (p.integer)
        lv2_atom_forge_int(&forge_, int32_t(std::lround(value)));
    else
        lv2_atom_forge_float(&forge_, float(value));
    lv2_atom_forge_pop(&forge_, &object);
}

void Lv2Plugin::askValues(const Parameter* only) {
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&forge_, 0);
    lv2_atom_forge_object(&forge_, &object, 0, ids_->patchGet);
    if (only != nullptr) {
        lv2_atom_forge_key(&forge_, ids_->patchProperty);
        lv2_atom_forge_urid(&forge_, only->urid);
    }
    lv2_atom_forge_pop(&forge_, &object);
}

// As Ardour 7.3 sends it: bar and beat within the bar, no time:beat.
void Lv2Plugin::sendPosition(int64_t frame, double ppq, double bpm, bool playing) {
    const auto bar = int64_t(std::floor(ppq / kBeatsPerBar));
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&forge_, 0);
    lv2_atom_forge_object(&forge_, &object, 0, ids_->timePosition);
    lv2_atom_forge_key(&forge_, ids_->timeFrame);
    lv2_atom_forge_long(&forge_, frame);
    lv2_atom_forge_key(&forge_, ids_->timeSpeed);
    lv2_atom_forge_float(&forge_, playing ? 1.0f : 0.0f);
    lv2_atom_forge_key(&forge_, ids_->timeBar);
    lv2_atom_forge_long(&forge_, bar);
    lv2_atom_forge_key(&forge_, ids_->timeBarBeat);
    lv2_atom_forge_float(&forge_, float(ppq - double(bar) * kBeatsPerBar));
    lv2_atom_forge_key(&forge_, ids_->timeBeatsPerBar);
    lv2_atom_forge_float(&forge_, float(kBeatsPerBar));
    lv2_atom_forge_key(&forge_, ids_->timeBeatUnit);
    lv2_atom_forge_int(&forge_, kBeatUnit);
    lv2_atom_forge_key(&forge_, ids_->timeBeatsPerMinute);
    lv2_atom_forge_float(&forge_, float(bpm));
    lv2_atom_forge_pop(&forge_, &object);
}

void Lv2Plugin::run(int count, std::vector<float>* mainBus) {
    lv2_atom_forge_pop(&forge_, &sequence_);
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(output_.data());
    out->atom.type = ids_->atomChunk;
    out->atom.size = uint32_t(kSequenceBytes - sizeof(LV2_Atom));
    lilv_instance_run(instance_, uint32_t(count));
    readOutput();
    beginInput();
    if (mainBus == nullptr || mainBus_.size() < 2) return;
    for (int s = 0; s < count; ++s)
        for (const int channel : mainBus_) mainBus->push_back(audioOut_[size_t(channel)][size_t(s)]);
}

void Lv2Plugin::readOutput() {
    const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(output_.data());
    LV2_ATOM_SEQUENCE_FOREACH(seq, event) {
        if (event->body.type != ids_->atomObject) continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (object->body.otype != ids_->patchSet) continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get(object, ids_->patchProperty, &property, ids_->patchValue, &value, 0);
        if (property == nullptr || property->type != ids_->atomUrid || value == nullptr) continue;
        const LV2_URID urid = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
        ParameterValue v;
        const char* uri = urids_.unmap(urid);
        v.label = uri != nullptr ? uri : "?";
        for (const Parameter& p : parameters_)
            if (p.urid == urid) v.label = p.label;
        if (value->type == ids_->atomInt) {
            v.value = reinterpret_cast<const LV2_Atom_Int*>(value)->body;
            v.integer = true;
        } else if (value->type == ids_->atomFloat) {
            v.value = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
        } else {
            continue;
        }
        values_.push_back(v);
    }
}

std::vector<ParameterValue> Lv2Plugin::takeValues() {
    return std::exchange(values_, {});
}

void Lv2Plugin::activate() {
    if (!active_) lilv_instance_activate(instance_);
    active_ = true;
}

void Lv2Plugin::deactivate() {
    if (active_) lilv_instance_deactivate(instance_);
    active_ = false;
}

const void* Lv2Plugin::portValue(const char* symbol, void* self, uint32_t* size, uint32_t* type) {
    auto* host = static_cast<Lv2Plugin*>(self);
    for (size_t i = 0; i < host->controlSymbols_.size(); ++i) {
        if (host->controlSymbols_[i] != symbol) continue;
        *size = sizeof(float);
        *type = host->ids_->atomFloat;
        return &host->controls_[i];
    }
    *size = *type = 0;
    return nullptr;
}

void Lv2Plugin::setPortValue(const char* symbol, void* self, const void* value, uint32_t size,
                             uint32_t type) {
    auto* host = static_cast<Lv2Plugin*>(self);
    if (type != host->ids_->atomFloat || size != sizeof(float)) return;
    for (size_t i = 0; i < host->controlSymbols_.size(); ++i)
        if (host->controlSymbols_[i] == symbol) std::memcpy(&host->controls_[i], value, sizeof(float));
}

std::string Lv2Plugin::saveStateBundle(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    const std::string path = std::filesystem::absolute(dir, error).string();
    LilvState* state = lilv_state_new_from_instance(
        plugin_, instance_, urids_.mapFeature(), nullptr, path.c_str(), path.c_str(), path.c_str(), portValue,
        this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_.data());
    if (state == nullptr) return "the plug-in gave no state";
    const int failed = lilv_state_save(world_, urids_.mapFeature(), urids_.unmapFeature(), state, nullptr,
                                       path.c_str(), "state.ttl");
    lilv_state_free(state);
    return failed != 0 ? "cannot write the state bundle " + dir : "";
}

std::string Lv2Plugin::restoreStateBundle(const std::string& dir) {
    const std::string file = (std::filesystem::path(dir) / "state.ttl").string();
    LilvState* state = lilv_state_new_from_file(world_, urids_.mapFeature(), nullptr, file.c_str());
    if (state == nullptr) return "no state in " + file;
    lilv_state_restore(state, instance_, setPortValue, this, 0, features_.data());
    lilv_state_free(state);
    return {};
}

std::string Lv2Plugin::stateKey() const {
    return std::string(lilv_node_as_uri(lilv_plugin_get_uri(plugin_))) + kStateStringKey;
}

namespace {

struct StateText {
    LV2_URID key, stringType;
    std::string text;
    bool found = false;
};

const LV2_State_Interface* stateInterface(LilvInstance* instance) {
    return static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(instance, LV2_STATE__interface));
}

}  // namespace

std::string Lv2Plugin::pluginState(std::vector<uint8_t>& bytes) {
    const auto* state = stateInterface(instance_);
    if (state == nullptr) return "the plug-in has no state interface";
    StateText store{urids_.map(stateKey()), ids_->atomString, {}, false};
    const auto storeValue = [](LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                               uint32_t type, uint32_t) -> LV2_State_Status {
        auto* s = static_cast<StateText*>(handle);
        if (key != s->key || type != s->stringType) return LV2_STATE_SUCCESS;
        s->text.assign(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), size));
        s->found = true;
        return LV2_STATE_SUCCESS;
    };
    state->save(lilv_instance_get_handle(instance_), storeValue, &store, LV2_STATE_IS_POD, features_.data());
    if (!store.found) return "the plug-in's state holds no state string";
    return decodeFrameworkText(store.text, bytes);
}

std::string Lv2Plugin::restorePluginState(const std::vector<uint8_t>& bytes) {
    const auto* state = stateInterface(instance_);
    if (state == nullptr) return "the plug-in has no state interface";
    StateText retrieve{urids_.map(stateKey()), ids_->atomString, encodeFrameworkText(bytes), true};
    const auto retrieveValue = [](LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                                  uint32_t* flags) -> const void* {
        auto* s = static_cast<StateText*>(handle);
        if (key != s->key) return nullptr;
        *size = s->text.size() + 1;
        *type = s->stringType;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return s->text.c_str();
    };
    const auto status =
        state->restore(lilv_instance_get_handle(instance_), retrieveValue, &retrieve, 0, features_.data());
    return status == LV2_STATE_SUCCESS ? "" : "the plug-in refused the state";
}

}  // namespace vk77lv2
