/*
 * Turns the text of a host's drag into a list of files and works out the box for the drop zone's
 * text. The host decides the route: a region-describing host has its XML parsed into exactly one
 * entry, any other gets an empty list and at most a log line. The text is parsed again on each
 * call; only the last logged text is remembered between calls.
 */
#include "ui/framework/layout/FileDropLayout.h"

#include "foundation/app/TheLog.h"

namespace tessaron
{

bool DragTextReader::host_is_cubase_or_nuendo()
{
    using Host = juce::PluginHostType::HostType;
    const auto type = juce::PluginHostType().type;

    // The ranges rely on the order of the framework's host enum, where the versions of each
    // product stand together and end with the generic entry.
    return (type >= Host::SteinbergCubase4 && type <= Host::SteinbergCubaseGeneric)
        || (type >= Host::SteinbergNuendo3 && type <= Host::SteinbergNuendoGeneric);
}

juce::StringArray DragTextReader::parse_region_xml (const juce::String& text)
{
    juce::StringArray files;

    if (text.length() > max_xml_chars)
    {
        files.add ({});
        return files;
    }

    const auto first_child_named = [] (const juce::XmlElement& parent, const char* name) -> const juce::XmlElement* {
        for (auto* child : parent.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (name))
                return child;

        return nullptr;
    };

    juce::String path;

    if (auto root = juce::XmlDocument::parse (text))
        if (root->getTagName().equalsIgnoreCase ("vst-xml"))
            if (auto* region = first_child_named (*root, "region"))
                if (auto* filename = first_child_named (*region, "filename"))
                    path = filename->getAllSubText();

    // Added even when a step above failed, so the caller then gets one empty path and not an empty
    // list.
    files.add (path);
    return files;
}

juce::StringArray DragTextReader::files_from_drag_text (const juce::String& text)
{
    if (is_region_xml_host != nullptr && is_region_xml_host())
        return parse_region_xml (text);

    // The framework asks on every mouse move of a drag: one line per dragged text is enough.
    if (text != last_logged)
    {
        last_logged = text;
        const auto shown = text.length() > logged_chars ? text.substring (0, logged_chars) + "..." : text;
        log_static ("Unknown DnD: " + shown + " " + (host_description != nullptr ? host_description() : juce::String()));
    }

    return {};
}

juce::Rectangle<int> drop_zone_text_box (int width, int height, float sides)
{
    // With width 200 and sides 0.5 the box is 160 wide and starts at 20; with sides 0 it takes the
    // full width.
    const int box_width = static_cast<int> ((1.0f - 0.4f * sides) * static_cast<float> (width));
    return { (width - box_width) / 2, 0, box_width, height };
}

} // namespace tessaron
