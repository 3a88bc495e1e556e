#pragma once

#include <memory>

namespace tessaron
{

class ParamRegistry;
class PluginParam;

// The instrument-wide on/off switches every voice asks about each block. While the synthesiser
// renders a piece it holds one reading for all its voices; otherwise (a note starting between
// pieces, a voice or oscillator used on its own) every call reads the parameters.
class VoiceSwitches
{
public:
    struct Values
    {
        bool fil_on = false, inharm_on = true, bit8_on = false, sync_sine = false, o2_on = false, fx1_on = false;
        bool vibe_on = false, bite_on = false, phat_on = false;
    };

    // Without a registry every switch stays at its default; without `fx1_on` the effect send is off.
    VoiceSwitches (ParamRegistry* registry, std::shared_ptr<PluginParam> fx1_on);

    // From here until the matching release() every get() answers this reading (a hold within a
    // hold keeps the outer one's reading).
    void hold() noexcept
    {
        if (depth++ == 0)
            values = read();
    }
    void release() noexcept { depth = depth > 0 ? depth - 1 : 0; }

    Values get() const noexcept { return depth > 0 ? values : read(); }

    // Holds the switches for one scope (a piece's voices, a start's pre-rolls).
    class Hold
    {
    public:
        explicit Hold (VoiceSwitches& s) noexcept
            : switches (s)
        {
            switches.hold();
        }
        ~Hold() { switches.release(); }
        Hold (const Hold&) = delete;
        Hold& operator= (const Hold&) = delete;

    private:
        VoiceSwitches& switches;
    };

private:
    Values read() const noexcept;

    std::shared_ptr<PluginParam> fil_on, inharm_on, bit8_on, sync_sine, o2_on, fx1_on, vibe_on, bite_on, phat_on;
    Values values;
    int depth = 0;
};

} // namespace tessaron
