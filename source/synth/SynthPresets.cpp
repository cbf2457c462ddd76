/*
 * Holds the factory instruments as JSON strings under a group and a name, builds the instrument a
 * fresh slot starts with, and loads a preset by parsing its string and handing the result to
 * synthFromJson. Presets therefore pass through the same rounding and clamping as any other
 * instrument JSON. newSynth sets its fields directly instead, so it skips that step and must keep
 * its own values in range.
 */
#include "synth/SynthPresets.h"

#include "json/Json.h"
#include "synth/SynthJson.h"

namespace vk77 {

// Steps are [note, fixed, waveform, fx1, param1, fx2, param2]; waveforms 1
// triangle, 2 sawtooth, 3 square, 4 noise. Most presets run their own 50 Hz
// clock so that they sound alike at any song speed; the drums run faster for
// sharper attacks.
// clang-format off
const std::array<SynthPreset, 40> kSynthPresets = {{
    {"BASS", "ACID LINE", R"({"volume":64,"waveLength":5,"env":[1,64,10,44,40,6,0],"plSpeed":1,"plist":[[1,0,2,0,7,0,0]],"ext":{"clock":1,"reso":52,"envFilter":12,"velFilter":16,"lfo":[2,32,16,0,0],"wheel":[1,16]}})"},
    {"BASS", "SUB BASS", R"({"volume":64,"waveLength":5,"env":[1,64,4,58,255,6,0],"plSpeed":1,"plist":[[1,0,1,0,0,0,0]],"ext":{"clock":1}})"},
    {"BASS", "REESE PWM", R"({"volume":64,"waveLength":5,"square":[8,56,2],"env":[1,64,8,56,255,8,0],"plSpeed":1,"plist":[[1,0,3,0,20,3,8],[0,0,0,4,1,0,0]],"ext":{"clock":1,"reso":20,"lfo":[1,24,6,0,0],"wheel":[1,12]}})"},
    {"BASS", "PLUCK BASS", R"({"volume":64,"waveLength":5,"env":[1,64,12,20,255,6,0],"plSpeed":1,"plist":[[1,0,2,0,10,0,0]],"ext":{"clock":1,"reso":30,"envFilter":40,"velFilter":12}})"},
    {"BASS", "WOBBLE", R"({"volume":64,"waveLength":5,"env":[1,64,4,60,255,8,0],"plSpeed":1,"plist":[[1,0,2,0,16,0,0]],"ext":{"clock":1,"reso":40,"lfo":[0,24,50,0,0],"wheel":[1,20]}})"},
    {"BASS", "GRIT BASS", R"({"volume":64,"waveLength":5,"square":[2,20,1],"env":[1,64,6,52,255,6,0],"plSpeed":1,"plist":[[1,0,4,0,0,0,0],[1,0,3,3,4,4,1]],"ext":{"clock":1,"reso":16,"envFilter":10}})"},
    {"LEAD", "PWM LEAD", R"({"volume":64,"waveLength":4,"square":[4,60,3],"vibrato":[12,24,3],"env":[1,64,6,52,255,12,0],"plSpeed":1,"plist":[[1,0,3,3,32,4,1]],"ext":{"clock":1}})"},
    {"LEAD", "SWEEP LEAD", R"({"volume":64,"waveLength":4,"filter":[8,30,3],"vibrato":[20,20,2],"env":[1,64,8,54,255,10,0],"plSpeed":1,"plist":[[1,0,2,0,8,4,16]],"ext":{"clock":1,"reso":30}})"},
    {"LEAD", "CHIP ARP", R"({"volume":64,"waveLength":3,"env":[1,64,20,48,255,10,0],"plSpeed":2,"plist":[[1,0,3,3,16,0,0],[5,0,0,0,0,0,0],[8,0,0,0,0,0,0],[13,0,0,5,0,0,0]],"ext":{"clock":1}})"},
    {"LEAD", "SOFT LEAD", R"({"volume":64,"waveLength":4,"vibrato":[16,16,3],"env":[6,64,20,48,255,20,0],"plSpeed":1,"plist":[[1,0,1,0,0,0,0]],"ext":{"clock":1}})"},
    {"LEAD", "SCREAMER", R"({"volume":64,"waveLength":3,"vibrato":[8,28,4],"env":[1,64,30,56,255,10,0],"plSpeed":1,"plist":[[1,0,2,0,24,0,0]],"ext":{"clock":1,"reso":58,"lfo":[1,16,20,0,0],"wheel":[1,30]}})"},
    {"LEAD", "HOLLOW SQUARE", R"({"volume":64,"waveLength":4,"vibrato":[20,18,2],"env":[2,60,10,50,255,15,0],"plSpeed":1,"plist":[[1,0,3,3,32,0,28]],"ext":{"clock":1}})"},
    {"LEAD", "BRASS", R"({"volume":64,"waveLength":4,"vibrato":[24,20,3],"env":[5,64,15,50,255,12,0],"plSpeed":1,"plist":[[1,0,2,0,12,0,0]],"ext":{"clock":1,"reso":12,"envFilter":30,"velFilter":10}})"},
    {"PAD", "STRING PAD", R"({"volume":64,"waveLength":4,"vibrato":[30,14,3],"env":[40,64,40,50,255,60,0],"plSpeed":1,"plist":[[1,0,2,0,22,0,0]],"ext":{"clock":1,"reso":8,"lfo":[0,6,8,0,0]}})"},
    {"PAD", "PWM PAD", R"({"volume":64,"waveLength":5,"square":[10,54,6],"vibrato":[40,12,2],"env":[50,64,30,52,255,70,0],"plSpeed":1,"plist":[[1,0,3,3,10,4,1]],"ext":{"clock":1}})"},
    {"PAD", "GLASS PAD", R"({"volume":64,"waveLength":3,"vibrato":[20,10,2],"env":[30,60,40,40,255,80,0],"plSpeed":1,"plist":[[1,0,1,0,40,0,0]],"ext":{"clock":1,"reso":30,"lfo":[1,8,6,0,0]}})"},
    {"PAD", "DARK DRONE", R"({"volume":64,"waveLength":5,"env":[60,64,1,64,255,90,0],"plSpeed":1,"plist":[[1,0,2,0,6,0,0]],"ext":{"clock":1,"reso":45,"lfo":[1,3,10,0,0]}})"},
    {"PAD", "WARM PAD", R"({"volume":64,"waveLength":5,"square":[16,30,8],"vibrato":[30,12,2],"env":[40,64,30,56,255,60,0],"plSpeed":1,"plist":[[1,0,3,3,24,0,14],[0,0,0,4,1,0,0]],"ext":{"clock":1,"reso":10}})"},
    {"PAD", "CHOIR PAD", R"({"volume":64,"waveLength":4,"vibrato":[20,16,3],"env":[35,60,30,50,255,50,0],"plSpeed":1,"plist":[[1,0,2,0,18,0,0]],"ext":{"clock":1,"reso":40,"lfo":[1,10,6,0,0]}})"},
    {"PAD", "SWEEP PAD", R"({"volume":64,"waveLength":5,"filter":[4,30,12],"env":[40,64,20,56,255,70,0],"plSpeed":1,"plist":[[1,0,2,0,4,4,16]],"ext":{"clock":1,"reso":36}})"},
    {"PAD", "WIND PAD", R"({"volume":64,"waveLength":5,"env":[60,40,30,36,255,80,0],"plSpeed":1,"plist":[[1,0,4,0,20,0,0]],"ext":{"clock":1,"reso":55,"lfo":[1,8,24,0,0]}})"},
    {"KEYS", "E-PIANO", R"({"volume":64,"waveLength":4,"vibrato":[30,20,1],"env":[1,64,30,30,60,40,0],"plSpeed":2,"plist":[[1,0,3,3,8,0,0],[1,0,1,0,0,0,0]],"ext":{"clock":1}})"},
    {"KEYS", "HARPSICHORD", R"({"volume":64,"waveLength":3,"env":[1,64,18,24,20,14,0],"plSpeed":1,"plist":[[13,0,3,3,8,0,0],[1,0,2,0,0,0,0]],"ext":{"clock":1}})"},
    {"KEYS", "PLUCK", R"({"volume":64,"waveLength":4,"env":[1,64,16,10,30,10,0],"plSpeed":1,"plist":[[1,0,3,3,24,0,6]],"ext":{"clock":1,"reso":24,"envFilter":30}})"},
    {"KEYS", "BELL", R"({"volume":64,"waveLength":3,"vibrato":[10,8,1],"env":[1,64,60,20,40,80,0],"plSpeed":1,"plist":[[13,0,1,0,44,0,0]],"ext":{"clock":1,"reso":20}})"},
    {"KEYS", "BRIGHT PLUCK", R"({"volume":64,"waveLength":4,"env":[1,64,10,16,20,10,0],"plSpeed":1,"plist":[[1,0,2,0,28,0,0]],"ext":{"clock":1,"reso":20,"envFilter":10}})"},
    {"KEYS", "CHIME PLUCK", R"({"volume":64,"waveLength":2,"env":[1,64,24,20,30,40,0],"plSpeed":1,"plist":[[25,0,1,0,0,0,0],[13,0,0,0,0,0,0]],"ext":{"clock":1}})"},
    {"KEYS", "MARIMBA", R"({"volume":64,"waveLength":4,"env":[1,64,8,12,6,12,0],"plSpeed":1,"plist":[[13,0,4,0,0,0,0],[1,0,1,0,0,0,0]],"ext":{"clock":2}})"},
    {"KEYS", "MUSIC BOX", R"({"volume":64,"waveLength":3,"vibrato":[6,30,1],"env":[1,64,6,40,10,50,0],"plSpeed":1,"plist":[[13,0,1,0,0,0,0]],"ext":{"clock":1}})"},
    {"KEYS", "CHIP ORGAN", R"({"volume":64,"waveLength":4,"vibrato":[10,22,2],"env":[1,64,1,64,255,4,0],"plSpeed":1,"plist":[[1,0,3,3,32,0,0]],"ext":{"clock":1}})"},
    {"STABS", "SAW STAB", R"({"volume":64,"waveLength":4,"env":[1,64,6,30,4,8,0],"plSpeed":1,"plist":[[1,0,2,0,24,0,0]],"ext":{"clock":1,"reso":16,"envFilter":16,"velFilter":12}})"},
    {"STABS", "SQUARE STAB", R"({"volume":64,"waveLength":4,"env":[1,64,5,28,4,8,0],"plSpeed":1,"plist":[[1,0,3,3,20,0,0]],"ext":{"clock":1}})"},
    {"STABS", "RESO STAB", R"({"volume":64,"waveLength":5,"env":[1,64,10,16,6,10,0],"plSpeed":1,"plist":[[1,0,2,0,8,0,0]],"ext":{"clock":1,"reso":56,"envFilter":40,"velFilter":16}})"},
    {"DRUMS", "KICK", R"({"volume":64,"waveLength":5,"env":[1,64,24,0,0,1,0],"plSpeed":1,"plist":[[60,1,4,0,0,0,0],[50,1,1,2,10,15,40]],"ext":{"clock":2}})"},
    {"DRUMS", "SNARE", R"({"volume":64,"waveLength":4,"env":[1,64,18,0,0,1,0],"plSpeed":2,"plist":[[30,1,4,0,0,0,0],[40,1,1,2,4,0,0],[0,0,4,0,0,15,60]],"ext":{"clock":2}})"},
    {"DRUMS", "CLOSED HAT", R"({"volume":48,"waveLength":5,"env":[1,64,4,0,0,1,0],"plSpeed":1,"plist":[[60,1,4,0,50,0,0]],"ext":{"clock":2}})"},
    {"DRUMS", "OPEN HAT", R"({"volume":48,"waveLength":5,"env":[1,64,24,0,0,1,0],"plSpeed":1,"plist":[[60,1,4,0,54,0,0]],"ext":{"clock":2}})"},
    {"DRUMS", "TOM", R"({"volume":64,"waveLength":5,"env":[1,64,20,0,0,1,0],"plSpeed":1,"plist":[[50,1,4,0,0,0,0],[45,1,1,2,6,15,60]],"ext":{"clock":2}})"},
    {"DRUMS", "ZAP", R"({"volume":64,"waveLength":4,"env":[1,64,20,0,0,1,0],"plSpeed":1,"plist":[[60,1,3,3,16,2,40]],"ext":{"clock":4}})"},
    {"DRUMS", "NOISE RISER", R"({"volume":64,"waveLength":5,"filter":[2,31,12],"env":[100,64,1,64,1,10,0],"plSpeed":1,"plist":[[1,0,4,0,2,4,16]],"ext":{"clock":1,"reso":30}})"},
}};
// clang-format on

SynthIns newSynth() {
    // Every field not assigned below keeps the value SynthIns's own initialisation gives it, among
    // them the attack, the wave length and the instrument volume.
    SynthIns ins;
    // Set by hand because this path does not go through synthFromJson, which is what leaves a
    // loaded instrument active.
    ins.active = true;
    // noteOn orders the filter limits and keeps their low seven bits; at speed 4 sweepFilter makes
    // one move every frame while a list command has the filter sweep on.
    ins.filterLower = 1;
    ins.filterUpper = 63;
    ins.filterSpeed = 4;
    // Square sweep between 32 and 63, one move a frame at speed 1. With the longest wave (shift
    // 0), chooseWave turns a position p above 32 into width 64 - p, so the sweep runs the widths
    // from 32 down to 1 and back; position 48 gives width 16.
    ins.squareLower = 32;
    ins.squareUpper = 63;
    ins.squareSpeed = 1;
    // Decay runs 20 frames to level 48. With no sustain frames the release starts right after it:
    // 30 frames from 48 to 0, a step of (0 - 48) * 256 / 30 = -409 per frame, with the last frame
    // snapping the level to exactly 0.
    ins.dFrames = 20;
    ins.dVolume = 48;
    ins.sFrames = 0;
    ins.rFrames = 30;
    ins.rVolume = 0;
    // One performance step, run on the note's first frame: note 1 relative to the played note (so
    // no transposition) and waveform 3 (square). Command 4 with 0x0F has an F low nibble, which
    // turns the square sweep on heading down. After this step the list is past its end, and each
    // due step only cancels slides.
    ins.plistLength = 1;
    ins.plist[0] = PlistStep{.note = 1, .waveform = 3, .fx1 = 4, .param1 = 0x0F};
    return ins;
}

bool synthPreset(int index, SynthIns& ins, std::string& error) {
    // Checked before indexing; the cast to int keeps the comparison signed, so a negative index
    // fails the first test instead of wrapping.
    if (index < 0 || index >= int(kSynthPresets.size())) {
        error = "no such preset";
        return false;
    }
    Json json;
    // A parse failure leaves its message in `error` and returns false before synthFromJson is
    // reached.
    if (!parseJson(kSynthPresets[size_t(index)].json, json, &error)) return false;
    // synthFromJson rounds and clamps each value and marks the result active, so a preset loads
    // exactly as the same JSON read from anywhere else would.
    return synthFromJson(json, ins, error);
}

}  // namespace vk77
