// Window size limits; the aspect ratio is kept only while the user drags the
// resize corner, so sizes set by the host are held to the limits alone.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vk77 {

class QAWSizeConstrainer : public juce::ComponentBoundsConstrainer {
public:
    double dragAspect = 1.25;  // width / height, the ratio of both limits
    std::function<void()> onResizeEnd;
    bool dragging = false;

    void resizeStart() override { dragging = true; }
    void resizeEnd() override;
    void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                     const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                     bool isStretchingBottom, bool isStretchingRight) override;
};

}  // namespace vk77
