#pragma once

#include "foundation/signals/Signal.h"
#include "modulation/path/PathRecorder.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tessaron
{

/** The transparent area over the wavetable display that hands the mouse to the path recorder: in
    edit mode a drag moves the oscillator's X/Y values, in record mode a press starts a new path
    at the press point, a drag adds its points and the release restores the values and reports
    the recorded path. */
class MouseComponentOverlay : public juce::Component, public Layoutable
{
public:
    enum Mode { edit = PathRecorder::direct, record = PathRecorder::recording };

    /** recorder may be null: the overlay then records nothing. */
    MouseComponentOverlay (PluginUi* editor, std::shared_ptr<PathRecorder> recorder);
    ~MouseComponentOverlay() override;

    void set_mode (int mode);
    int get_mode() const;

    /** The path of the last recording (empty before one). */
    std::shared_ptr<const PathData> get_path() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    Signal<> _on_recording_started { "MouseComponentOverlay::_on_recording_started" };
    Signal<> _on_path_recorded { "MouseComponentOverlay::_on_path_recorded" };

    std::shared_ptr<PathRecorder> recorder;
};

} // namespace tessaron
