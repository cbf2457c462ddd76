// The web view that shows the panel page: external links and the files the
// plug-in carries go to the system browser, and every other page load asks
// the window first.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

namespace vk77 {

class QAWWebView : public juce::WebBrowserComponent {
public:
    using juce::WebBrowserComponent::WebBrowserComponent;

    static bool isExternal(const juce::String& url);

    std::function<void(const juce::String& url)> onExternalLink;
    std::function<bool(const juce::String& url)> allowPageLoad;
    // For a link of the page to a file that the plug-in carries (its README):
    // that file, which the system opens rather than the view; juce::File()
    // for any other address.
    std::function<juce::File(const juce::String& url)> carriedFile;

    bool pageAboutToLoad(const juce::String& newURL) override;
    void newWindowAttemptingToLoad(const juce::String& newURL) override;

private:
    void openExternally(const juce::String& url);
    bool openCarriedFile(const juce::String& url);
};

}  // namespace vk77
