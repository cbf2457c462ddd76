// The web view that shows the panel page: external links go to the system
// browser, and every other page load asks the window first.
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

    bool pageAboutToLoad(const juce::String& newURL) override;
    void newWindowAttemptingToLoad(const juce::String& newURL) override;

private:
    void openExternally(const juce::String& url);
};

}  // namespace vk77
