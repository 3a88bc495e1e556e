#pragma once

#include "ui/framework/kit/FramePainter.h"
#include "ui/framework/layout/Layouts.h"
#include "ui/framework/PluginUi.h"

#include <functional>

namespace tessaron
{

/** A second drop zone that is told when an internal drag enters or leaves another one. */
class FileDropPartner
{
public:
    virtual void on_partner_drag_enter (const juce::DragAndDropTarget::SourceDetails& details) = 0;
    virtual void on_partner_drag_exit (const juce::DragAndDropTarget::SourceDetails& details) = 0;
    virtual ~FileDropPartner() = default;
};

/** Turns a host's text drag into a file list. Only hosts that describe a dragged audio region as
    XML are read ("vst-xml" / "region" / "filename"): their list holds the file name, or one
    empty path when the text has none, is malformed or too long to parse. Other hosts give an
    empty list, with one log line per dragged text. */
class DragTextReader
{
public:
    /** Texts longer than this are not parsed: a region description is a few hundred bytes. */
    static constexpr int max_xml_chars = 16 * 1024;
    /** How much of an unknown drag's text the log line keeps. */
    static constexpr int logged_chars = 200;

    juce::StringArray files_from_drag_text (const juce::String& text);

    /** Forgets the last logged text, so the next unknown drag is logged again. */
    void drag_ended() { last_logged.clear(); }

    /** Whether the host describes dragged regions as XML; replaceable for tests. */
    std::function<bool()> is_region_xml_host = host_is_cubase_or_nuendo;
    std::function<juce::String()> host_description = [] { return juce::String (juce::PluginHostType().getHostDescription()); };

    static bool host_is_cubase_or_nuendo();
    static juce::StringArray parse_region_xml (const juce::String& text);

private:
    juce::String last_logged;
};

/** Where the drop zone's text goes: (1 - 0.4 * sides) of the width, centred, full height. */
juce::Rectangle<int> drop_zone_text_box (int width, int height, float sides);

/** A linear layout (B is H_Layout or V_Layout) that becomes a drop zone while an accepted drag is
    over it: its children hide, a coloured area with a text shows, and the drop goes to the
    callbacks its page installs. */
template <typename B>
class FileDropLayout : public B,
                       public juce::FileDragAndDropTarget,
                       public juce::DragAndDropTarget,
                       public juce::TextDragAndDropTarget,
                       public FileDropPartner
{
public:
    using SourceDetails = juce::DragAndDropTarget::SourceDetails;

    FileDropLayout (PluginUi* editor, LayoutMargins margins)
        : B (editor, margins)
    {
        this->add_string_param ("drop_zone_clr", &drop_zone_clr.name);
        this->add_string_param ("text_clr", &text_clr.name);
        this->add_string_param ("text", &text);
        this->add_float_param ("text_h", &text_h);
        this->add_float_param ("n_lines", &n_lines);
        this->add_float_param ("sides", &sides);
    }

    //==========================================================================
    bool isInterestedInFileDrag (const juce::StringArray& files) override
    {
        return accept_files != nullptr && accept_files (files);
    }

    void fileDragEnter (const juce::StringArray& files, int, int) override
    {
        if (! isInterestedInFileDrag (files))
            return;

        begin_drag (files_text != nullptr ? files_text (files) : juce::String());
        this->editor->file_drag_active = true;
    }

    void fileDragMove (const juce::StringArray&, int, int) override {}

    void fileDragExit (const juce::StringArray& files) override
    {
        if (isInterestedInFileDrag (files))
            end_drag();
    }

    void filesDropped (const juce::StringArray& files, int, int) override
    {
        if (isInterestedInFileDrag (files) && on_files_dropped != nullptr)
        {
            on_files_dropped (files);
            end_drag();
        }
    }

    //==========================================================================
    bool isInterestedInTextDrag (const juce::String& dragged) override
    {
        return isInterestedInFileDrag (drag_text_reader.files_from_drag_text (dragged));
    }

    void textDragEnter (const juce::String& dragged, int x, int y) override
    {
        fileDragEnter (drag_text_reader.files_from_drag_text (dragged), x, y);
    }

    void textDragExit (const juce::String& dragged) override
    {
        fileDragExit (drag_text_reader.files_from_drag_text (dragged));
        drag_text_reader.drag_ended();
    }

    void textDropped (const juce::String& dragged, int x, int y) override
    {
        filesDropped (drag_text_reader.files_from_drag_text (dragged), x, y);
        drag_text_reader.drag_ended();
    }

    //==========================================================================
    bool isInterestedInDragSource (const SourceDetails& details) override
    {
        return accept_source != nullptr && accept_source (details);
    }

    void itemDragEnter (const SourceDetails& details) override
    {
        source_drag_enter (details);

        if (partner != nullptr)
            partner->on_partner_drag_enter (details);
    }

    void itemDragExit (const SourceDetails& details) override
    {
        source_drag_exit (details);

        if (partner != nullptr)
            partner->on_partner_drag_exit (details);
    }

    void itemDropped (const SourceDetails& details) override
    {
        if (isInterestedInDragSource (details) && on_source_dropped != nullptr)
        {
            on_source_dropped (details);
            itemDragExit (details);
        }
    }

    void on_partner_drag_enter (const SourceDetails& details) override { source_drag_enter (details); }
    void on_partner_drag_exit (const SourceDetails& details) override { source_drag_exit (details); }

    //==========================================================================
    void paint (juce::Graphics& g) override
    {
        if (! drag_over)
        {
            g.fillAll (this->back_clr.colour());
            paint_frame (*this, g, *this);
            return;
        }

        g.fillAll (drop_zone_clr.colour());
        g.setColour (text_clr.colour());

        if (paint_drop_zone != nullptr)
        {
            paint_drop_zone (g, *this);
            return;
        }

        const auto shown = drag_text.isNotEmpty() ? drag_text : text;
        g.setFont (font.withHeight (juce::jmax (2.0f, static_cast<float> (this->getHeight()) * text_h)));
        g.drawFittedText (shown, drop_zone_text_box (this->getWidth(), this->getHeight(), sides), juce::Justification::centred,
                          static_cast<int> (n_lines), 0.0f);
    }

    void resized() override { B::resized(); }

    //==========================================================================
    std::function<bool (const juce::StringArray&)> accept_files;
    std::function<void (const juce::StringArray&)> on_files_dropped;
    std::function<juce::String (const juce::StringArray&)> files_text;
    std::function<bool (const SourceDetails&)> accept_source;
    std::function<void (const SourceDetails&)> on_source_dropped;
    std::function<juce::String (const SourceDetails&)> source_text;
    std::function<void (juce::Graphics&, FileDropLayout&)> paint_drop_zone;
    FileDropPartner* partner = nullptr;
    bool drag_over = false;
    NamedColour drop_zone_clr { "green" };
    NamedColour text_clr { "shade9" };
    float text_h = 0.8f;
    juce::String text;
    juce::String drag_text;
    juce::Font font;
    float n_lines = 1.0f;
    float sides = 0.0f;
    DragTextReader drag_text_reader;

private:
    void set_children_visible (bool visible)
    {
        for (auto* child : this->getChildren())
            child->setVisible (visible);
    }

    void begin_drag (const juce::String& shown)
    {
        set_children_visible (false);
        drag_over = true;
        this->repaint();
        drag_text = shown;
    }

    void end_drag()
    {
        set_children_visible (true);
        drag_over = false;
        this->editor->file_drag_active = false;
        drag_text.clear();
        this->repaint();
    }

    void source_drag_enter (const SourceDetails& details)
    {
        if (! isInterestedInDragSource (details))
            return;

        set_children_visible (false);
        drag_over = true;
        this->repaint();
        drag_text = source_text != nullptr ? source_text (details) : juce::String();
    }

    void source_drag_exit (const SourceDetails& details)
    {
        if (! isInterestedInDragSource (details))
            return;

        set_children_visible (true);
        drag_over = false;
        this->repaint();
        drag_text.clear();
    }
};

} // namespace tessaron
