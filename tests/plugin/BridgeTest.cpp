/*
 * Tests the editor's bridge between the plug-in and its web page: the ready handshake, parameters
 * in both directions, song edits and their answers, restores that meet the timers, and the pages
 * and links served. It also covers the guards against repeated loads and resizes, UI preferences,
 * and error tracing. Each test calls the editor's handlers directly as the page would, then checks
 * the scripts collected in scripts_, the subsets picked out with callsTo, and the trace text from
 * traced.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "EditorRig.h"
#include "ForeignImage.h"

namespace vk77 {
namespace {

using test::object;

class Bridge : public test::EditorRig {
protected:
    // Converts the normalised value back, so the result reads in the parameter's own units, such
    // as 9 for LPB 9.
    float plain(const char* id) {
        auto* p = processor_.parameters().getParameter(id);
        return p->convertFrom0to1(p->getValue());
    }
};

TEST_F(Bridge, ReadyHandshakeSendsPrefsSongReportParamsAndBuildInOrder) {
    editor_->onReady({});
    // One ready event sends the prefs, then the song and setPtSafe, then one setParam for each of
    // 37 parameters, then the build info: 41 scripts, with the build info at index 40.
    ASSERT_EQ(scripts_.size(), 1 + 2 + 37 + 1);
    EXPECT_TRUE(scripts_[0].contains("window.setUiPrefs({"));
    EXPECT_TRUE(scripts_[1].contains("window.setSong({\"rev\":"));
    EXPECT_TRUE(scripts_[2].contains("window.setPtSafe("));
    EXPECT_EQ(callsTo("setParam").size(), 37);
    EXPECT_TRUE(scripts_.contains(
        "if (typeof window.setParam === 'function') window.setParam(\"/Velkor77/Sync/LPB\", 4.000000);"));
    EXPECT_EQ(scripts_[40],
              "if (typeof window.setBuildInfo === 'function') window.setBuildInfo(\"v0.8.1 (801)\");");
    // Six more ready events make seven. Each one sends the song again, but the trace stops after
    // the fifth.
    for (int i = 0; i < 6; ++i) editor_->onReady({});
    const auto log = traced();
    EXPECT_TRUE(log.contains("[UI READY] #1: prefs, song, PT-SAFE and 37 params sent"));
    EXPECT_TRUE(log.contains("[UI READY] #5: "));
    EXPECT_FALSE(log.contains("[UI READY] #6: "));
    EXPECT_EQ(callsTo("setSong").size(), 7);
}

TEST_F(Bridge, ParamChangeSetsThePlainValueAndIsNotEchoed) {
    editor_->onReady({});
    scripts_.clear();
    editor_->onParamChange(object({{"path", "/Velkor77/Sync/LPB"}, {"value", 9}}));
    EXPECT_EQ(plain("/Velkor77/Sync/LPB"), 9.0f);
    // A NaN, a void value and an unknown path are all rejected, so LPB stays 9; of the three, only
    // the unknown path is traced.
    editor_->onParamChange(object({{"path", "/Velkor77/Sync/LPB"}, {"value", std::nan("")}}));
    editor_->onParamChange(
        object({{"path", "/Velkor77/Sync/LPB"}, {"value", juce::var()}}));  // NaN as JSON delivers it
    editor_->onParamChange(object({{"path", "/Velkor77/Nope"}, {"value", 1}}));
    EXPECT_EQ(plain("/Velkor77/Sync/LPB"), 9.0f);
    EXPECT_TRUE(traced().contains("[UI->ENGINE] ignored unknown path /Velkor77/Nope"));
    // A value that came from the page is not sent back to it on the next timer tick.
    editor_->timerCallback();
    EXPECT_TRUE(callsTo("setParam").isEmpty());

    // Automation from the host reaches the page on the next tick.
    auto* model = processor_.parameters().getParameter("/Velkor77/Board/Model");
    // A change made through the host side is sent to the page.
    model->setValueNotifyingHost(model->convertTo0to1(2.0f));
    editor_->timerCallback();
    EXPECT_EQ(callsTo("setParam"),
              juce::StringArray("if (typeof window.setParam === 'function') "
                                "window.setParam(\"/Velkor77/Board/Model\", 2.000000);"));
}

TEST_F(Bridge, SongEditsAnswerWithADeltaAnErrorOrNothing) {
    editor_->onSongEdit(object(
        {{"op",
          R"({"type":"cell","pattern":0,"row":0,"track":0,"note":"C-2","sample":1,"cmd":12,"param":32})"}}));
    // A valid cell edit comes back as one delta listing the cell as [pattern, row, track, note,
    // sample, cmd, param].
    ASSERT_EQ(callsTo("applySongDelta").size(), 1);
    EXPECT_TRUE(callsTo("applySongDelta")[0].contains("\"cells\":[[0,0,0,\"C-2\",1,12,32]]"));
    scripts_.clear();
    editor_->onSongEdit(object({{"op", R"({"type":"cell","pattern":0,"row":0,"track":0,"note":"X-9"})"}}));
    EXPECT_EQ(
        callsTo("songError"),
        juce::StringArray("if (typeof window.songError === 'function') window.songError(\"bad note\");"));
    EXPECT_TRUE(callsTo("applySongDelta").isEmpty());
    EXPECT_TRUE(traced().contains("[SONG ERROR] bad note"));
    scripts_.clear();
    // A cursor move is accepted without any script in reply.
    editor_->onSongEdit(object({{"op", R"({"type":"cursor","row":5})"}}));
    EXPECT_TRUE(scripts_.isEmpty()) << scripts_.joinIntoString("\n");
}

// A host restores a project holding an XM with the window open: the import's
// report reaches the page after the new song, whichever timer runs first.
TEST_F(Bridge, AForeignSongRestoredWithTheWindowOpenKeepsItsReport) {
    // The Song element holds an XM file in base64, so the restore goes through the import of a
    // foreign song.
    juce::XmlElement xml("Velkor77State");
    const std::vector<uint8_t> xm = test::XmBuilder{}.build();
    xml.createNewChildElement("Song")->addTextElement(juce::Base64::toBase64(xm.data(), xm.size()));
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(xml, state);
    editor_->onReady({});
    // Both orders of the two timers run for two ticks each. Exactly one song and one delta must be
    // sent, with the song first.
    for (const bool processorFirst : {true, false}) {
        SCOPED_TRACE(processorFirst ? "processor's timer first" : "window's timer first");
        processor_.setStateInformation(state.getData(), int(state.getSize()));
        scripts_.clear();
        for (int tick = 0; tick < 2; ++tick) {
            if (processorFirst) processor_.timerCallback();
            editor_->timerCallback();
            if (!processorFirst) processor_.timerCallback();
        }
        const juce::StringArray songs = callsTo("setSong"), deltas = callsTo("applySongDelta");
        ASSERT_EQ(songs.size(), 1);
        ASSERT_EQ(deltas.size(), 1);
        EXPECT_TRUE(deltas[0].contains("\"info\":{\"op\":\"importModule\",\"format\":\"XM\""));
        EXPECT_LT(scripts_.indexOf(songs[0]), scripts_.indexOf(deltas[0]));
    }
}

// A host restores a project while the window is sending the song to the
// page: the restored song follows on the next tick.
TEST_F(Bridge, ASongRestoredWhileTheSongIsSentFollowsOnTheNextTick) {
    juce::MemoryBlock state;
    processor_.getStateInformation(state);
    bool restored = false;
    // The sink restores the state the first time it sees a setSong script, that is, while the
    // ready handshake is still sending the song.
    editor_->scriptSink = [&](const juce::String& script) {
        scripts_.add(script);
        if (restored || !script.contains("window.setSong(")) return;
        restored = true;
        processor_.setStateInformation(state.getData(), int(state.getSize()));
    };
    editor_->onReady({});
    ASSERT_TRUE(restored);
    scripts_.clear();
    // The next tick sends the restored song once, and the tick after it has nothing new to send.
    editor_->timerCallback();
    EXPECT_EQ(callsTo("setSong").size(), 1);
    scripts_.clear();
    editor_->timerCallback();
    EXPECT_TRUE(callsTo("setSong").isEmpty());
}

TEST_F(Bridge, OnlyThePageIsServed) {
    for (const char* path : {"", "/", "/panel.html", "/index.html"}) {
        // The empty path, the root and both page names each serve an HTML page of more than 10,000
        // bytes.
        const auto r = editor_->resource(path);
        ASSERT_TRUE(r.has_value()) << path;
        EXPECT_EQ(r->mimeType, "text/html");
        EXPECT_GT(r->data.size(), 10000u);
    }
    // A path that climbs out with ".." is refused and traced.
    EXPECT_FALSE(editor_->resource("/../secret").has_value());
    EXPECT_TRUE(traced().contains("[ResourceRequest] UNRECOGNISED path (not served): /../secret"));
}

TEST_F(Bridge, PageLoadGuardAllowsThreeAndWarnsOnce) {
    // The first three loads are allowed. The fourth is refused and traced, and the fifth is
    // refused without another trace line.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(editor_->allowPageLoad("juce://juce.backend/"), i <= 3) << i;
    const auto log = traced();
    EXPECT_TRUE(log.contains("[PAGE] load #3 juce://juce.backend/"));
    EXPECT_TRUE(log.contains("[LOOP GUARD] page load #4 refused (cap 3)"));
    EXPECT_FALSE(log.contains("page load #5"));
}

TEST_F(Bridge, ExternalAddressesAreTold) {
    // HTTP and HTTPS addresses count as external whatever the case of the scheme; the page's own
    // address and file addresses do not.
    EXPECT_TRUE(QAWWebView::isExternal("HTTPS://example.org"));
    EXPECT_TRUE(QAWWebView::isExternal("http://x"));
    EXPECT_FALSE(QAWWebView::isExternal("juce://juce.backend/"));
    EXPECT_FALSE(QAWWebView::isExternal("file:///etc/passwd"));
}

TEST_F(Bridge, TheReadmeLinkOpensTheBundlesReadme) {
    const juce::TemporaryFile scratch;
    const juce::File root = scratch.getFile();
    // Three layouts under a scratch folder: a binary inside a VST3 bundle, one inside an LV2
    // bundle, and one in no bundle.
    const juce::File vst3 = root.getChildFile("V.vst3/Contents/x86_64-linux/V.so");
    const juce::File lv2 = root.getChildFile("V.lv2/V.so");
    const juce::File bare = root.getChildFile("bare/V.so");
    const juce::File vst3Readme = root.getChildFile("V.vst3/Contents/Resources/README.md");
    const juce::File lv2Readme = root.getChildFile("V.lv2/README.md");
    for (const juce::File& f : {vst3Readme, lv2Readme}) ASSERT_TRUE(f.create().wasOk());
    // A VST3 binary finds the readme in its bundle's Contents/Resources, and an LV2 binary finds
    // it next to itself. A binary in no bundle gets an empty File.
    EXPECT_EQ(bundledReadme(vst3), vst3Readme);
    EXPECT_EQ(bundledReadme(lv2), lv2Readme);
    EXPECT_EQ(bundledReadme(bare), juce::File());
    root.deleteRecursively();

    // Only the page's README link stands for a file; this test program has no bundle around it.
    for (const char* url : {"https://example.org/README", "juce://juce.backend/panel.html", "file:///README"})
        EXPECT_EQ(editor_->carriedFile(url), juce::File()) << url;
    EXPECT_FALSE(traced().contains("[LINK]"));
    // The page's README address alone is treated as a file link. Since no bundle surrounds the
    // test program, it returns an empty File and traces why.
    EXPECT_EQ(editor_->carriedFile("juce://juce.backend/README"), juce::File());
    EXPECT_TRUE(traced().contains("[LINK] no README in the bundle of "));
}

TEST_F(Bridge, PreferencesRoundTripWithNumbersAsNumbers) {
    // "1.5" comes back as a number and "dark" as text, an empty value is kept, and a pref with an
    // empty key is dropped.
    editor_->onUiPref(object({{"key", "scale"}, {"value", "1.5"}}));
    editor_->onUiPref(object({{"key", "theme"}, {"value", "dark"}}));
    editor_->onUiPref(object({{"key", "note"}, {"value", ""}}));
    editor_->onUiPref(object({{"key", ""}, {"value", "ignored"}}));
    editor_->onReady({});
    const auto prefs = callsTo("setUiPrefs");
    ASSERT_EQ(prefs.size(), 1);
    EXPECT_TRUE(prefs[0].contains("\"scale\":1.5"));
    EXPECT_TRUE(prefs[0].contains("\"theme\":\"dark\""));
    EXPECT_TRUE(prefs[0].contains("\"note\":\"\""));
    EXPECT_FALSE(prefs[0].contains("ignored"));
}

TEST_F(Bridge, PreferencesTooLargeForANumberArriveAsText) {
    // 400 nines lie beyond the range of a double, while 1 followed by 300 zeros lies within it.
    const juce::String huge = juce::String::repeatedString("9", 400);
    const juce::String large = "1" + juce::String::repeatedString("0", 300);
    editor_->onUiPref(object({{"key", "huge"}, {"value", huge}}));
    editor_->onUiPref(object({{"key", "large"}, {"value", large}}));
    editor_->onUiPref(object({{"key", "theme"}, {"value", "2"}}));
    editor_->onReady({});
    const auto prefs = callsTo("setUiPrefs");
    ASSERT_EQ(prefs.size(), 1);
    // The argument must be JSON that the page's script can hold.
    const juce::String call = "window.setUiPrefs(";
    const juce::String arg =
        prefs[0].fromFirstOccurrenceOf(call, false, false).upToLastOccurrenceOf(");", false, false);
    juce::var parsed;
    ASSERT_TRUE(juce::JSON::parse(arg, parsed).wasOk()) << arg;
    EXPECT_EQ(parsed["huge"].toString(), huge);
    EXPECT_TRUE(parsed["large"].isDouble());
    EXPECT_EQ(double(parsed["large"]), 1e300);
    EXPECT_EQ(int(parsed["theme"]), 2);
    // The too-large value must stay text rather than turn into an infinity, which JSON cannot
    // hold.
    EXPECT_FALSE(arg.containsIgnoreCase("inf"));
}

TEST_F(Bridge, TimerSendsNothingBeforeTheFirstReady) {
    editor_->timerCallback();
    EXPECT_TRUE(scripts_.isEmpty());
}

TEST_F(Bridge, ResizeStormIsReportedOncePerWindow) {
    // 60 resizes alternate between two widths. The storm is traced when it reaches 50 within 2 s,
    // and only once.
    for (int i = 0; i < 60; ++i) editor_->setSize(800 + (i % 2) * 10, 640);
    const auto log = traced();
    EXPECT_TRUE(log.contains("[LOOP GUARD] resize storm: 50 resizes within 2 s"));
    EXPECT_EQ(log.indexOf("resize storm"), log.lastIndexOf("resize storm"));
}

TEST_F(Bridge, AHandlerThatThrowsIsTracedAndDropped) {
    // Every script sent through this sink throws. handleEvent catches the throw, traces it and
    // carries on, so the parameter change that follows still applies.
    editor_->scriptSink = [](const juce::String&) { throw std::runtime_error("the view went away"); };
    editor_->handleEvent("uiReady", {});
    editor_->handleEvent("uiParamChange", object({{"path", "/Velkor77/Sync/LPB"}, {"value", 6}}));
    EXPECT_TRUE(traced().contains("[BRIDGE] exception in uiReady (ignored; state kept)"));
    EXPECT_EQ(plain("/Velkor77/Sync/LPB"), 6.0f);  // handlers after it still run
}

TEST_F(Bridge, JsErrorsAreTraced) {
    // The trace shows the message, then the source and line in parentheses.
    editor_->onJsError(object({{"message", "boom"}, {"source", "panel.html"}, {"line", 12}}));
    EXPECT_TRUE(traced().contains("[UI JS ERROR] boom (panel.html:12)"));
}

}  // namespace
}  // namespace vk77
