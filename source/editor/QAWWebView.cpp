/*
 * Decides each navigation of the panel view: http and https addresses open in the default browser,
 * a file the plug-in carries opens there by its file URL, and only other loads ask allowPageLoad,
 * allowed when unset. Requests for a new window never load in the view.
 */
#include "editor/QAWWebView.h"

namespace vk77 {

bool QAWWebView::isExternal(const juce::String& url) {
    return url.startsWithIgnoreCase("http://") || url.startsWithIgnoreCase("https://");
}

void QAWWebView::openExternally(const juce::String& url) {
    juce::URL(url).launchInDefaultBrowser();
    if (onExternalLink) onExternalLink(url);
}

bool QAWWebView::openCarriedFile(const juce::String& url) {
    const juce::File file = carriedFile ? carriedFile(url) : juce::File();
    if (file == juce::File()) return false;
    openExternally(juce::URL(file).toString(false));
    return true;
}

bool QAWWebView::pageAboutToLoad(const juce::String& newURL) {
    if (isExternal(newURL)) {
        openExternally(newURL);
        // Returning false keeps the view on the panel page after handing the address out.
        return false;
    }
    if (openCarriedFile(newURL)) return false;
    return !allowPageLoad || allowPageLoad(newURL);
}

void QAWWebView::newWindowAttemptingToLoad(const juce::String& newURL) {
    if (isExternal(newURL))
        openExternally(newURL);
    else
        openCarriedFile(newURL);
}

}  // namespace vk77
