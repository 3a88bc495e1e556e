#pragma once

#include "foundation/signals/ValueTreeSignals.h"
#include "modulation/curves/MSEG.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tessaron
{

class ModSrcCFO;
class PluginUi;
class VoskUndoManager;

/** The curve editor of the LFO page: draws the multi-segment shape kept in the source tree's
    "MSEG" property with its editing grid and a curvature handle per segment, and edits it with
    the mouse (add, drag and remove points, bend segments, paint steps cell by cell). Every edit
    is one named undo step written into the tree; the editor redraws whenever the property
    changes, whoever changed it. Without an undo manager it only shows the curve.

    Everything it draws is prepared in paths when the points, the size, the grid or the bipolar
    flag change; paint only fills and strokes them. 25 small child dots show where the LFO plays
    (24 voices and the shared phase), moved by a 20 ms timer while the editor shows. */
class MSEGDisplay : public juce::Component, public Layoutable, public TickedTimer
{
public:
    static constexpr int dot_count = 25;
    static constexpr int global_dot = 24;
    static constexpr int resolution = 20;
    /** The finest grid the editor draws and snaps to; a stored count beyond it (only a state or
        file from outside holds one) counts as no grid. */
    static constexpr int max_grid_count = 64;

    /** A play-position dot: an ellipse over its bounds in its colour. */
    struct DotComponent : juce::Component
    {
        DotComponent (int index, juce::Colour colour);
        void paint (juce::Graphics& g) override;

        int index;
        juce::Colour colour;
    };

    /** The source is the LFO whose play positions the dots show; without one the editor asks the
        model for the LFO the tree's object id names, and without that shows no dots. */
    MSEGDisplay (PluginUi& editor, juce::ValueTree tree, VoskUndoManager* undo_manager, std::shared_ptr<ModSrcCFO> source);
    ~MSEGDisplay() override;

    void set_hsnap (int count);
    void set_vsnap (int count);
    void set_bipolar (bool bipolar);
    void reload_points();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void timerCallback() override;
    void on_params_changed() override;

    // Geometry (pixels of this component; values 0..1, y = 1 at the top).
    /** The margin m: the point diameter, half of it on every side of the curve area. */
    float margin() const;
    float pick_radius() const;
    float x_to_value (float mouse_x) const;
    /** With the vertical magnet when vsnap is 2 or more. */
    float y_to_value (float mouse_y) const;
    juce::Point<float> to_pixel (float x, float y) const;

    /** The weight of every grid line 0..count of a subdivision count. */
    static std::vector<int> line_weights (int count);

    /** Moves and shows or hides the dots from the source's published phases and curve. */
    void update_dots();

    // Layout parameters.
    float dot_size = 0.02f;
    float thick = 0.01f;
    float grab_rad = 1.0f;
    float snap_thick = 0.5f;
    float zero_thick = 0.5f;
    float pos_dot_size = 0.02f;
    NamedColour line_clr { "mseg_line_clr" };
    NamedColour area_clr { "mseg_area_clr" };
    NamedColour dot_clr { "mseg_dot_clr" };
    NamedColour crv_dot_clr { "mseg_crv_dot_clr" };
    NamedColour snap_clr { "mseg_snap_line_clr" };
    NamedColour zero_clr { "mseg_zero_line_clr" };
    NamedColour pos_dot_clr { "mseg_pos_dot_clr" };

    int hsnap = 8;
    int vsnap = 12;
    bool bipolar = false;

    juce::ValueTree tree;
    ValueTreeSignals tree_signals;
    VoskUndoManager* undo_manager = nullptr;
    std::shared_ptr<ModSrcCFO> source;

    MSEGPoints points;
    MSEGPoints snapshot;
    int selected = -1;
    bool step_painting = false;
    bool curvature_drag = false;
    float start_curvature = 0.0f;
    bool segment_rises = false;

    juce::Path curve_path, area_path, points_path, handle_path, grid_path;
    std::vector<std::unique_ptr<DotComponent>> dots;

private:
    /** The subdivision counts in use: below 2 or above max_grid_count, -1 (none). */
    int grid_h() const { return hsnap >= 2 && hsnap <= max_grid_count ? hsnap : -1; }
    int grid_v() const { return vsnap >= 2 && vsnap <= max_grid_count ? vsnap : -1; }

    void rebuild_curve_paths();
    void rebuild_vertical_grid();
    void rebuild_horizontal_grid();
    void write (const MSEGPoints& new_points);
    void begin (const juce::String& name);
    void end();

    bool transaction_open = false;
};

} // namespace tessaron
