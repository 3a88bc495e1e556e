#pragma once

#include "ui/framework/gl/OGL_Layout.h"

#include "ui/framework/PluginUi.h"

#include <atomic>
#include <memory>

namespace tessaron::test
{

/** What reached a test child, kept beyond the child's life. */
struct ChildRecord
{
    std::atomic<int> inits { 0 }, renders { 0 }, releases { 0 }, state_changes { 0 };
    std::atomic<int> calls_after_destruction { 0 };
    std::atomic<bool> destroyed { false };
};

/** A GL child that fills its viewport with one colour and counts its callbacks. */
struct FillChild : OGL_Child
{
    FillChild (PluginUi* editor, std::shared_ptr<ChildRecord> r, juce::Colour c = juce::Colours::lime)
        : OGL_Child (editor),
          record (std::move (r)),
          colour (c)
    {
    }

    ~FillChild() override
    {
        leave_layout();
        record->destroyed = true;
    }

    void init_gl (juce::OpenGLContext&) override
    {
        note();
        ++record->inits;
    }
    void release_gl() override
    {
        note();
        ++record->releases;
    }
    void on_gl_state_changed() override { ++record->state_changes; }

    void render_gl() override
    {
        note();
        ++record->renders;

        using namespace juce::gl;

        if (clear_frame)
        {
            glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
            glClear (GL_COLOR_BUFFER_BIT);
        }

        apply_viewport (*this);
        glEnable (GL_SCISSOR_TEST);
        glScissor (viewport_x, viewport_y, viewport_w, viewport_h);
        glClearColor (colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue(), 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
        glDisable (GL_SCISSOR_TEST);
    }

    void note()
    {
        if (record->destroyed.load())
            ++record->calls_after_destruction;
    }

    std::shared_ptr<ChildRecord> record;
    juce::Colour colour;
    bool clear_frame = false; // as a background would: nothing of an earlier frame stays
};

} // namespace tessaron::test
