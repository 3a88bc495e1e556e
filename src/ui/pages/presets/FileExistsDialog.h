#pragma once

#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layouts.h"
#include "ui/framework/kit/UiKit.h"

#include <functional>

namespace tessaron
{

/** Asks what to do when a preset is to be written over a file that exists: close, overwrite
    (the existing file goes to the action) or versionize (the first free versioned sibling goes
    to the action). It writes nothing itself. An overlay of the editor's "ogl_master"; a rebuild
    of its kit while it is shown closes and shows it again. */
class FileExistsDialog : public V_Layout
{
public:
    explicit FileExistsDialog (PluginUi* editor);
    ~FileExistsDialog() override;

    /** Shows the dialog for an existing file; without an action or for a file that is not an
        existing file nothing happens. */
    void show (const juce::File& file, std::function<void (juce::File)> action);
    void close();
    bool is_attached() const;

    void on_cancel();
    void on_overwrite();
    void on_versionize();

    void paint (juce::Graphics& g) override;

    UiKit kit { "FileExistsDialog" };
    NamedColour background { "trans_dark" };
    NamedColour panel_clr { "panel_back_clr" };
    float center_h = 0.6f;
    float center_w = 0.5f;
    juce::File file;
    std::function<void (juce::File)> action;
    bool was_attached = false;
};

} // namespace tessaron
