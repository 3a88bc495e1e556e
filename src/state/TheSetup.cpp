/*
 * Checks the values of the synth setup against a table of rules and gives each key its default.
 * The checker finds the rule of a key and passes the value on, repairs it with a message, or drops
 * it with a message. The constructor installs that checker and forwards the setup's signals, so
 * that one change signal covers both edited values and the modified flag.
 */
#include "state/TheSetup.h"

#include "foundation/text/Numbers.h"

#include <cmath>

namespace tessaron
{

namespace
{
// A number keeps its fraction and a whole is rounded and stored as an int; both are clamped. A
// text or a curve is taken as it is or dropped, never repaired.
enum class Kind { text, number, whole, curve };

// The limits are inclusive and are read for the kinds number and whole only.
struct KeyRule
{
    const char* key;
    Kind kind;
    double min = 0.0;
    double max = 0.0;
};

// The ranges hold every value the setup page offers, with room to spare.
const KeyRule rules[] = {
    { setup_ids::SetupName, Kind::text },
    { setup_ids::MasterTune, Kind::number, 220.0, 880.0 },
    { setup_ids::PBRange, Kind::number, 0.0, 96.0 },
    { setup_ids::GlideRange, Kind::number, 0.0, 96.0 },
    { setup_ids::CpuMode, Kind::number, 0.0, 3.0 },
    { setup_ids::E1Mode, Kind::whole, 0.0, 7.0 },
    { setup_ids::E2Mode, Kind::whole, 0.0, 7.0 },
    { setup_ids::E3Mode, Kind::whole, 0.0, 7.0 },
    { setup_ids::E1CC, Kind::whole, 1.0, 127.0 },
    { setup_ids::E2CC, Kind::whole, 1.0, 127.0 },
    { setup_ids::E3CC, Kind::whole, 1.0, 127.0 },
    { setup_ids::E1Curve, Kind::curve },
    { setup_ids::E2Curve, Kind::curve },
    { setup_ids::E3Curve, Kind::curve },
    { setup_ids::Microtuning, Kind::whole, 0.0, 2.0 },
};

// A curve is one flat array: the marker, the number of points, then x and y of each point in turn.
// Three points therefore take 2 * 3 + 2 = 8 elements, and one element more or less refuses the
// curve.
bool is_curve (const juce::var& v)
{
    const auto* array = v.getArray();

    // The null and size tests come first because the later ones index the array; 6 elements is the
    // size of the shortest curve, with two points.
    if (array == nullptr || array->size() < 6 || ! (*array)[0].isString()
        || (*array)[0].toString() != setup_ids::linear_curve_marker || ! is_number ((*array)[1]))
        return false;

    const auto points = (int) (*array)[1];

    if (points < 2 || array->size() != 2 * points + 2)
        return false;

    // Starting at 0 refuses a negative first x. Later points may share an x, which makes a
    // vertical step, but may not go back.
    double previous_x = 0.0;

    for (int i = 0; i < points; ++i)
    {
        const auto& x = (*array)[2 + 2 * i];
        const auto& y = (*array)[3 + 2 * i];

        if (! is_number (x) || ! is_number (y))
            return false;

        const auto px = (double) x, py = (double) y;

        // Written as a negated "all in range" so that NaN, which fails every comparison, is
        // refused too.
        if (! (px >= previous_x && px <= 1.0 && py >= 0.0 && py <= 1.0))
            return false;

        previous_x = px;
    }

    return true;
}

// Rounds before it clamps, and the message follows from the step that changed the value. For E1CC,
// 127.4 becomes 127 and is reported as not whole, while 200 becomes 127 and is reported as out of
// range.
SetupCheck check_number (const juce::String& name, const juce::var& value, const KeyRule& rule)
{
    if (! is_number (value))
        return { std::nullopt, name + " ignored: " + value.toString().quoted() + " is not a number" };

    const auto original = (double) value;

    if (! std::isfinite (original))
        return { std::nullopt, name + " ignored: " + value.toString() + " is not a finite number" };

    const auto rounded = rule.kind == Kind::whole ? std::round (original) : original;
    const auto clamped = juce::jlimit (rule.min, rule.max, rounded);
    // The stored type follows the rule, not the input: a whole that arrives as 3.0 is kept as the
    // int 3, and a number that arrives as the int 440 as the double 440.0.
    const juce::var stored = rule.kind == Kind::whole ? juce::var ((int) clamped) : juce::var (clamped);

    if (clamped != rounded)
        return { stored, name + " " + juce::String (original) + " out of range " + juce::String (rule.min) + " .. "
                             + juce::String (rule.max) + ", set to " + stored.toString() };

    if (rounded != original)
        return { stored, name + " " + juce::String (original) + " not a whole number, set to " + stored.toString() };

    return { stored, {} };
}
} // namespace

SetupCheck TheSetup::check (const juce::String& name, const juce::var& value)
{
    for (const auto& rule : rules)
    {
        if (name != rule.key)
            continue;

        switch (rule.kind)
        {
            case Kind::text:
                if (! value.isString())
                    return { std::nullopt, name + " ignored: not a text" };
                return { value, {} };

            case Kind::curve:
                if (! is_curve (value))
                    return { std::nullopt, name + " ignored: not a curve of points in 0 .. 1" };
                return { value, {} };

            case Kind::number:
            case Kind::whole: return check_number (name, value, rule);
        }
    }

    // Keys of newer versions are kept and saved again; nothing here reads them.
    return { value, {} };
}

juce::var TheSetup::default_linear_curve()
{
    // Has to satisfy is_curve: 2 points, 2 * 2 + 2 = 6 elements, x rising from 0 to 1.
    return juce::Array<juce::var> { setup_ids::linear_curve_marker, 2, 0.0, 0.0, 1.0, 1.0 };
}

// The values below are built with the member "setup", which is declared before them and so is
// already set; "owner" has been moved from by then.
TheSetup::TheSetup (std::shared_ptr<Setup> owner)
    : setup (std::move (owner)),
      SetupName (setup, setup_ids::SetupName, juce::String ("DEFAULT")),
      MasterTune (setup, setup_ids::MasterTune, 440.0),
      PBRange (setup, setup_ids::PBRange, 2.0),
      GlideRange (setup, setup_ids::GlideRange, 2.0),
      CpuMode (setup, setup_ids::CpuMode, 0.0),
      E1Mode (setup, setup_ids::E1Mode, 1),
      E2Mode (setup, setup_ids::E2Mode, 6),
      E3Mode (setup, setup_ids::E3Mode, 0),
      E1CC (setup, setup_ids::E1CC, 1),
      E2CC (setup, setup_ids::E2CC, 1),
      E3CC (setup, setup_ids::E3CC, 1),
      E1Curve (setup, setup_ids::E1Curve, default_linear_curve()),
      E2Curve (setup, setup_ids::E2Curve, default_linear_curve()),
      E3Curve (setup, setup_ids::E3Curve, default_linear_curve()),
      Microtuning (setup, setup_ids::Microtuning, 2)
{
    setup->checker = &TheSetup::check;

    // A flip of the modified flag also counts as a change, so a listener that needs both can
    // connect to _on_change alone.
    setup->_on_modified_changed.connect (this, [this] (bool flag) {
        _on_modified_changed.emit (flag);
        _on_change.emit();
    });

    // Every property change is passed on, but only names ending in "Curve" raise the modified flag
    // here; a new MasterTune does not.
    setup->_on_property_changed.connect (this, [this] (juce::String name, juce::var) {
        _on_change.emit();

        // Curves are edited straight in the tree, so this is where a curve edit counts as a change.
        if (name.endsWith ("Curve"))
            setup->set_modified (true);
    });
}

TheSetup::~TheSetup()
{
    // Cut while the signals of this object still exist: the slots emit them, and the shared setup
    // may live on.
    Receiver::disconnect();
}

} // namespace tessaron
