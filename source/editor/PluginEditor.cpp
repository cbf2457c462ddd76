/*
 * Runs the plug-in window. The constructor maps each ranged parameter by ID, opens the trace log
 * and file actions and sets the start size; the web view is built only once the window shows. Page
 * events reach handleEvent through kBridgeEvents and go to the on* handlers, which edit
 * parameters, the song or preferences and answer through call. After the page's uiReady sets
 * pageReady, each timer tick resends the whole song when the processor's generation moved,
 * forwards queued deltas and meters, and pushes parameters whose value changed since last sent.
 */
#include "editor/PluginEditor.h"

#include <cmath>
#include <csignal>
#include <cstring>

#include "PanelData.h"
#include "document/MeterMessages.h"
#include "editor/WebViewLeftovers.h"
#include "json/Json.h"
#include "plugin/PluginProcessor.h"

namespace vk77 {
namespace {

// About 30 ticks a second; each tick may send song deltas, meters and changed parameters to the
// page.
constexpr int kTimerMs = 33;
// Passed to juce::FileLogger as the log's maximum initial size: 131072 bytes, 128 KiB.
constexpr juce::int64 kTraceLogBytes = 131072;
const char* const kBuildStamp = "20261017233010";

// Turns text into a JSON string via jsonStr, the form call needs for an argument inserted as page
// source text.
juce::String jsonString(const juce::String& s) {
    return jsonStr(s.toStdString());
}

// Non-empty text of digits, dots and minus signs only; there is no exponent or space, so "1e3" or
// " 2" stays text.
bool looksNumeric(const juce::String& text) {
    return text.isNotEmpty() && text.containsOnly("0123456789.-");
}

// A stored preference as the page receives it: a number when its text looks
// like one, unless no finite double holds it (a long run of digits), since
// "inf" in the page's script would stop the whole call: then its text.
juce::String prefValue(const juce::String& text) {
    if (looksNumeric(text)) {
        const double number = text.getDoubleValue();
        // E.g. "0.75" goes as the number 0.75, while a 400-digit run reads as infinity and goes as
        // quoted text.
        if (std::isfinite(number)) return juce::String(number);
    }
    return jsonString(text);
}

// Keeps the last six hex digits of the address, zero-padded: 0x7f3a12bc40 gives "[ed 12bc40] ".
// Lines from several plug-in instances sharing one log can then be told apart.
juce::String hexTag(const void* address) {
    const auto hex = juce::String::toHexString(juce::pointer_sized_int(address)).toLowerCase();
    return "[ed " + hex.substring(juce::jmax(0, hex.length() - 6)).paddedLeft('0', 6) + "] ";
}

// 1.0 when no primary display is known.
double primaryDisplayScale() {
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return display != nullptr ? display->scale : 1.0;
}

// A primary display whose user area is under 1100 pixels high starts the window small; no display
// counts as large.
bool smallDisplay() {
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return display != nullptr && display->userArea.getHeight() < 1100;
}

// Drops the query, so "/panel.html?x=1" is treated as "/panel.html".
juce::String resourcePath(const juce::String& path) {
    return path.upToFirstOccurrenceOf("?", false, false);
}

}  // namespace

// Looks in the library's own folder first, then in a sibling Resources folder; the first file that
// exists wins.
juce::File bundledReadme(const juce::File& library) {
    const juce::File folder = library.getParentDirectory();
    for (const juce::File& readme :
         {folder.getChildFile("README.md"), folder.getSiblingFile("Resources").getChildFile("README.md")})
        if (readme.existsAsFile()) return readme;
    return {};
}

VelkorAudioProcessorEditor::VelkorAudioProcessorEditor(VelkorAudioProcessor& processor)
    : juce::AudioProcessorEditor(processor), processor_(processor) {
    // Only ranged parameters are bridged; each is keyed by its parameter ID, which the page sends
    // back as "path".
    for (auto* p : processor_.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            params[ranged->getParameterID()] = ranged;

    // The logger and traceTag are set before the first trace call below, so every line has a file
    // and carries the tag.
    traceLog = std::make_unique<juce::FileLogger>(
        VelkorAudioProcessor::getLogDirectory().getChildFile("ui_trace.log"), "Velkor '77 UI<->engine trace",
        kTraceLogBytes);
    traceTag = hexTag(&processor_);
    // FileActions keeps a reference to this editor, so the destructor resets it while the editor
    // is still whole.
    fileActions = std::make_unique<FileActions>(*this, processor_);
    trace("[EDITOR] constructed; WebView2 runtime n/a (not Windows); primary display scale " +
          juce::String(primaryDisplayScale(), 2) + "; build " + JucePlugin_VersionString + "-" + kBuildStamp);

    setOpaque(true);
    // The start sizes below are checked against these limits; 640x512 and 1280x1024 both have the
    // 1.25 ratio of dragAspect.
    constrainer.setSizeLimits(640, 512, 1920, 1536);
    setConstrainer(&constrainer);
    setResizable(true, true);
    if (smallDisplay())
        setSize(640, 512);
    else
        setSize(1280, 1024);
    // Ticks send nothing until the page reports ready.
    startTimer(kTimerMs);
}

VelkorAudioProcessorEditor::~VelkorAudioProcessorEditor() {
    // The timer stops first so no tick runs into a window being torn down; file actions go before
    // the web view.
    stopTimer();
    fileActions.reset();
    const bool hadWebView = webView != nullptr;
    webView.reset();
    // Leftovers are swept only when this window actually made a web view.
    if (hadWebView) sweepWebViewLeftovers();
    // Detached before the constrainer member itself is destroyed.
    setConstrainer(nullptr);
    traceLog.reset();
}

// The web view starts WebKit in a helper process; that needs a display, so it
// is created when the window is first shown rather than with the editor
// (hosts and build steps create editors that are never shown). Hosts show a
// window either by attaching the editor to a visible parent or by making it
// visible, so both notifications look.
void VelkorAudioProcessorEditor::parentHierarchyChanged() {
    createWebViewOnceShown();
}

void VelkorAudioProcessorEditor::visibilityChanged() {
    createWebViewOnceShown();
}

void VelkorAudioProcessorEditor::createWebViewOnceShown() {
    // The null check keeps creation to once, though both notifications fire many times.
    if (webView == nullptr && isShowing()) createWebView();
}

namespace {

using Handler = void (VelkorAudioProcessorEditor::*)(const juce::var&);

struct BridgeEvent {
    const char* name;
    Handler handler;
};

// Each name is both a listener registered on the web view and the key handleEvent looks up, so a
// new event needs only a row here.
const BridgeEvent kBridgeEvents[] = {
    {"uiParamChange", &VelkorAudioProcessorEditor::onParamChange},
    {"uiSongEdit", &VelkorAudioProcessorEditor::onSongEdit},
    {"uiFileAction", &VelkorAudioProcessorEditor::onFileAction},
    {"uiPref", &VelkorAudioProcessorEditor::onUiPref},
    {"uiJsError", &VelkorAudioProcessorEditor::onJsError},
    {"uiReady", &VelkorAudioProcessorEditor::onReady},
};

}  // namespace

void VelkorAudioProcessorEditor::handleEvent(const char* event, const juce::var& payload) {
    for (const BridgeEvent& e : kBridgeEvents) {
        // An unknown name falls through the loop and is dropped without a trace.
        if (std::strcmp(e.name, event) != 0) continue;
        // Catching everything keeps a throw from a handler from leaving the web view's callback.
        try {
            (this->*e.handler)(payload);
        } catch (...) {
            trace(juce::String("[BRIDGE] exception in ") + event + " (ignored; state kept)");
        }
        return;
    }
}

juce::WebBrowserComponent::Options VelkorAudioProcessorEditor::webViewOptions() {
    // Injected as a user script, so the bridge is present in the page; every resource request goes
    // to resource().
    const juce::String bridge(PanelData::bridge_js, size_t(PanelData::bridge_jsSize));
    auto options = juce::WebBrowserComponent::Options{}
                       .withNativeIntegrationEnabled()
                       .withKeepPageLoadedWhenBrowserIsHidden()
                       .withUserScript(bridge)
                       .withResourceProvider([this](const juce::String& path) { return resource(path); });
    for (const BridgeEvent& e : kBridgeEvents)
        options = options.withEventListener(
            e.name, [this, name = e.name](const juce::var& payload) { handleEvent(name, payload); });
    return options;
}

void VelkorAudioProcessorEditor::createWebView() {
    // If WebKit's helper process cannot start, the next message written to it
    // would raise SIGPIPE and end the host; a failed write is harmless instead.
    // A handler the host installed itself is left alone.
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
    // What a window that ended abruptly left behind goes now; this window's
    // own goes when it closes.
    sweepWebViewLeftovers();
    webView = std::make_unique<QAWWebView>(webViewOptions());
    webView->onExternalLink = [this](const juce::String& url) {
        trace("[LINK] opened in system browser: " + url);
    };
    webView->allowPageLoad = [this](const juce::String& url) { return allowPageLoad(url); };
    webView->carriedFile = [this](const juce::String& url) { return carriedFile(url); };
    webView->setOpaque(true);
    addAndMakeVisible(*webView);
    // Clearing lastViewSize makes the resized() call below skip its small-change check and always
    // set the view's bounds.
    lastViewSize = {};
    resized();
    // The root request is answered by resource() with the panel page.
    webView->goToURL(juce::WebBrowserComponent::getResourceProviderRoot());
}

void VelkorAudioProcessorEditor::call(const juce::String& fn, const juce::String& arg) {
    // The typeof guard makes a call before the page defines fn do nothing instead of throwing;
    // e.g. call("setParam", "\"gain\", 0.5") runs window.setParam("gain", 0.5). A test's
    // scriptSink takes priority over the view.
    const juce::String script =
        "if (typeof window." + fn + " === 'function') window." + fn + "(" + arg + ");";
    if (scriptSink)
        scriptSink(script);
    else if (webView != nullptr)
        webView->evaluateJavascript(script);
}

void VelkorAudioProcessorEditor::trace(const juce::String& text) {
    if (traceLog != nullptr) traceLog->logMessage(traceTag + text);
}

void VelkorAudioProcessorEditor::sendSong() {
    juce::String snapshot, report;
    // Snapshot, report and generation come from one songForPage call, so songSeen names exactly
    // the song just sent.
    const int generation = processor_.songForPage(snapshot, report);
    call("setSong", snapshot);
    call("setPtSafe", report);
    songSeen = generation;
}

void VelkorAudioProcessorEditor::sendDelta(const juce::String& delta, bool forceReport) {
    // An empty delta sends nothing.
    if (delta.isEmpty()) return;
    call("applySongDelta", delta);
    // The PT-SAFE report is recomputed and sent only when the delta's text mentions samples or
    // orders, or forceReport is set.
    if (forceReport || delta.contains("\"samples\"") || delta.contains("\"orders\""))
        call("setPtSafe", processor_.ptSafeReport());
}

void VelkorAudioProcessorEditor::pushParam(const juce::String& id, float value) {
    call("setParam", jsonString(id) + ", " + juce::String(value, 6));
    // Recorded so pushChangedParams skips this parameter until its value moves.
    lastSent[id] = value;
}

void VelkorAudioProcessorEditor::songError(const juce::String& message) {
    call("songError", jsonString(message));
    trace("[SONG ERROR] " + message);
}

float VelkorAudioProcessorEditor::plainValue(juce::RangedAudioParameter& p) const {
    // Converts the normalised 0..1 value to the parameter's own range, the units the page works
    // in.
    return p.convertFrom0to1(p.getValue());
}

void VelkorAudioProcessorEditor::onParamChange(const juce::var& payload) {
    const juce::String path = payload["path"].toString();
    const auto found = params.find(path);
    if (found == params.end()) {
        trace("[UI->ENGINE] ignored unknown path " + path);
        return;
    }
    // JSON carries a page's NaN or Infinity as null, which must not read as 0.
    const juce::var& raw = payload["value"];
    if (!(raw.isInt() || raw.isInt64() || raw.isDouble())) return;
    const double value = raw;
    if (!std::isfinite(value)) return;
    auto& param = *found->second;
    // The gesture pair lets the host record the set as one user edit.
    param.beginChangeGesture();
    param.setValueNotifyingHost(param.convertTo0to1(float(value)));
    param.endChangeGesture();
    // Stores the value read back from the parameter, so pushChangedParams sees no change and does
    // not echo this edit to the page.
    lastSent[path] = plainValue(param);
}

void VelkorAudioProcessorEditor::onSongEdit(const juce::var& payload) {
    juce::String delta;
    const juce::String message = processor_.editSong(payload["op"].toString(), delta);
    // A message and a delta can both come back: the error goes first, then whatever delta there
    // is.
    if (message.isNotEmpty()) songError(message);
    sendDelta(delta, false);
}

void VelkorAudioProcessorEditor::onFileAction(const juce::var& payload) {
    fileActions->handleFileAction(payload);
}

void VelkorAudioProcessorEditor::onUiPref(const juce::var& payload) {
    const juce::String key = payload["key"].toString();
    if (key.isEmpty()) return;
    auto& settings = processor_.settings();
    // Reloaded first so values another window saved meanwhile are kept; the file is written only
    // when this value changed something.
    settings.reload();
    settings.setValue(key, payload["value"].toString());
    if (settings.needsToBeSaved()) settings.save();
}

void VelkorAudioProcessorEditor::onJsError(const juce::var& payload) {
    trace("[UI JS ERROR] " + payload["message"].toString() + " (" + payload["source"].toString() + ":" +
          payload["line"].toString() + ")");
}

// E.g. {"zoom":1.5,"theme":"dark"}, reloaded first to include other windows' saves.
juce::String VelkorAudioProcessorEditor::prefsJson() {
    auto& settings = processor_.settings();
    settings.reload();
    const auto& all = settings.getAllProperties();
    juce::String json = "{";
    for (int i = 0; i < all.size(); ++i) {
        json += (i > 0 ? "," : "") + jsonString(all.getAllKeys()[i]) + ":" + prefValue(all.getAllValues()[i]);
    }
    return json + "}";
}

void VelkorAudioProcessorEditor::onReady(const juce::var&) {
    // The page can report ready again after a reload, so each time everything is resent and the
    // first five and every hundredth are traced.
    ++readyCount;
    pageReady = true;
    call("setUiPrefs", prefsJson());
    sendSong();
    for (const auto& [id, param] : params) pushParam(id, plainValue(*param));
    call("setBuildInfo", jsonString(juce::String("v") + JucePlugin_VersionString + " (" +
                                    juce::String(VelkorAudioProcessor::versionNumber()) + ")"));
    if (readyCount <= 5 || readyCount % 100 == 0)
        trace("[UI READY] #" + juce::String(readyCount) + ": prefs, song, PT-SAFE and " +
              juce::String(int(params.size())) + " params sent");
}

std::optional<juce::WebBrowserComponent::Resource> VelkorAudioProcessorEditor::resource(
    const juce::String& url) {
    const juce::String path = resourcePath(url);
    // The empty path, the root and both page names all serve the embedded panel; any other path is
    // traced and gets nothing.
    if (path.isEmpty() || path == "/" || path == "/panel.html" || path == "/index.html") {
        const auto* bytes = reinterpret_cast<const std::byte*>(PanelData::panel_html);
        return juce::WebBrowserComponent::Resource{{bytes, bytes + PanelData::panel_htmlSize}, "text/html"};
    }
    trace("[ResourceRequest] UNRECOGNISED path (not served): " + url);
    return std::nullopt;
}

bool VelkorAudioProcessorEditor::allowPageLoad(const juce::String& url) {
    // The count never resets, so reloads add to it; past kPageLoadCap (3) every load is refused
    // and the refusal traced once, which stops a page reloading itself in a loop.
    ++pageLoads;
    if (pageLoads <= kPageLoadCap) {
        trace("[PAGE] load #" + juce::String(pageLoads) + " " + url);
        return true;
    }
    if (!loopWarned) {
        trace("[LOOP GUARD] page load #" + juce::String(pageLoads) + " refused (cap " +
              juce::String(kPageLoadCap) + ")");
        loopWarned = true;
    }
    return false;
}

juce::File VelkorAudioProcessorEditor::carriedFile(const juce::String& url) {
    const juce::String root = juce::WebBrowserComponent::getResourceProviderRoot();
    // Only the exact path README under the root counts, query dropped: root + "README?x" matches,
    // root + "docs/README" does not.
    if (!url.startsWith(root) || resourcePath(url.substring(root.length())) != "README") return {};
    const juce::File library = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    const juce::File readme = bundledReadme(library);
    if (readme == juce::File()) trace("[LINK] no README in the bundle of " + library.getFullPathName());
    return readme;
}

void VelkorAudioProcessorEditor::pushChangedParams() {
    for (const auto& [id, param] : params) {
        const float value = plainValue(*param);
        const auto sent = lastSent.find(id);
        // The threshold matches pushParam's six decimals; a parameter not yet in lastSent is
        // always sent.
        if (sent == lastSent.end() || std::abs(sent->second - value) > 0.000001f) pushParam(id, value);
    }
}

void VelkorAudioProcessorEditor::timerCallback() {
    // Nothing goes out before uiReady, or when there is neither a view nor a test sink.
    if (!pageReady || (webView == nullptr && !scriptSink)) return;
    if (processor_.songGeneration() != songSeen) {
        // A full snapshot follows, so queued deltas are discarded rather than applied on top of
        // it.
        processor_.dropWindowDeltas();
        sendSong();
    }
    for (const std::string& delta : processor_.takeWindowDeltas()) sendDelta(juce::String(delta), false);
    // Playhead, scopes and host position go only when readMeters returns true.
    if (Meters meters; processor_.readMeters(meters)) {
        call("setPlayhead", playheadJson(meters));
        call("setScopes", scopeJson(meters));
        call("setHostPpq", hostBeatText(processor_.hostPpq()));
    }
    pushChangedParams();
}

// The page's own background, shown until the web view's window appears.
void VelkorAudioProcessorEditor::paint(juce::Graphics& g) {
    g.fillAll(juce::Colours::black);
}

void VelkorAudioProcessorEditor::resized() {
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    // Counts in windows of kStormWindowMs (2000 ms); unsigned subtraction stays right when the
    // millisecond counter wraps.
    if (now - resizeWindowStart > kStormWindowMs) {
        resizeWindowStart = now;
        resizesInWindow = 0;
    }
    // The count grows only while the user is not dragging; the 50th such resize in one window is
    // traced, once per editor.
    if (!constrainer.dragging && ++resizesInWindow == kStormResizes && !stormWarned) {
        trace("[LOOP GUARD] resize storm: 50 resizes within 2 s (now " + juce::String(getWidth()) + "x" +
              juce::String(getHeight()) + ")");
        stormWarned = true;
    }
    if (webView == nullptr) return;
    const auto size = getLocalBounds();
    // Changes under 2 pixels each way are ignored, e.g. 1280x1024 to 1281x1024 keeps the view's
    // old bounds.
    if (!lastViewSize.isEmpty() && std::abs(lastViewSize.getWidth() - size.getWidth()) < 2 &&
        std::abs(lastViewSize.getHeight() - size.getHeight()) < 2)
        return;
    lastViewSize = size;
    webView->setBounds(size);
}

}  // namespace vk77
