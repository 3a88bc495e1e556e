#pragma once

#include "ui/widgets/uix/UixBase.h"
#include "ui/widgets/SimpleListBox.h"

namespace tessaron
{

class TagListWidget;
struct TagGroup;

/** One row of a tag list: the tag's text in the list's colours. Mouse presses, drags and
    releases go on to the list box's row, which reports the click to the list. */
class TagListItem : public juce::Component, public Layoutable
{
public:
    TagListItem (TagListWidget* list, int row);
    ~TagListItem() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The row shown (the list reuses items for other rows). */
    int row_index = -1;
    TagListWidget* list = nullptr;

private:
    void pass_on (const juce::MouseEvent& e, void (juce::Component::*handler) (const juce::MouseEvent&));
};

struct TagListEntry
{
    juce::String text;
    bool selected = false;
};

/** A list of texts, each selected or not; a click on a row flips it and reports the row. */
class TagListWidget : public SemiSimpleListBox<TagListItem>
{
public:
    explicit TagListWidget (PluginUi* editor);
    ~TagListWidget() override;

    int add_item (const juce::String& text, bool selected);
    void clear() override;
    void set_selected (int row, bool selected);
    bool is_selected (int row) const;
    juce::String item_text (int row) const;
    int item_count() const { return items.size(); }

    TagListItem* make_row_widget (int row) override { return new TagListItem (this, row); }

    NamedColour normal_colour { "text_off" };
    NamedColour selected_colour { "text_on" };
    float text_h = 0.7f;
    juce::Array<TagListEntry> entries;
    Signal<int, bool> _on_item_toggled;
};

/** Binds one tag list per tag group ("tags0", "tags1", ...) and its label ("tags0_label", ...)
    to the sound's tags: a click adds or removes a tag, a right click or a click with Shift, Ctrl
    or Alt makes the tag the only one of its group. */
class TagsUixBase : public UixBase
{
public:
    TagsUixBase (PluginUi& editor, TheModel& model);
    ~TagsUixBase() override;

    void link_state() override;
    void link_widgets() override;
    void sync_widgets() override;

    void refresh_selection();
    void fill_group_list (const juce::String& list_id, const TagGroup& group);
    void on_tag_clicked (const juce::StringArray& group_tags, TagListWidget* list, int row, bool selected);

    static juce::String list_id (int group) { return "tags" + juce::String (group); }
};

/** The tag editor of a dialog: its look-ups resolve in the dialog's kit. */
class TagsDialogUixBase : public TagsUixBase
{
public:
    TagsDialogUixBase (PluginUi& editor, TheModel& model, UiKit& dialog_kit)
        : TagsUixBase (editor, model),
          kit (&dialog_kit)
    {
    }

    UiKit& get_kit() override { return *kit; }

    UiKit* kit = nullptr;
};

} // namespace tessaron
