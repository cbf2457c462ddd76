/*
 * Keeps the width-to-height ratio only during a user's drag: resizeStart sets dragging,
 * checkBounds applies dragAspect for that one check and then clears it, resizeEnd clears dragging.
 */
#include "editor/QAWSizeConstrainer.h"

namespace vk77 {

void QAWSizeConstrainer::resizeEnd() {
    dragging = false;
    if (onResizeEnd) onResizeEnd();
}

void QAWSizeConstrainer::checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                     const juce::Rectangle<int>& limits, bool isStretchingTop,
                                     bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight) {
    // A negative dragAspect gives 0, meaning no fixed ratio.
    if (dragging) setFixedAspectRatio(dragAspect < 0 ? 0.0 : dragAspect);
    juce::ComponentBoundsConstrainer::checkBounds(bounds, previousBounds, limits, isStretchingTop,
                                                  isStretchingLeft, isStretchingBottom, isStretchingRight);
    setFixedAspectRatio(0.0);
}

}  // namespace vk77
