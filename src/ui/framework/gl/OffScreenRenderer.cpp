/*
 * Builds a framebuffer with a colour texture and a depth-stencil renderbuffer, then switches
 * drawing to it and back. The constructor records in `complete` whether the driver takes the
 * attachments, and ends with framebuffer 0 bound. A pass calls bind() before begin(), because
 * begin() clears whichever framebuffer is bound at that moment. unbind() returns to framebuffer 0
 * but leaves the viewport at this target's size, so the next pass sets its own.
 */
#include "ui/framework/gl/OffScreenRenderer.h"

#include "foundation/app/TheLog.h"

namespace tessaron
{

using namespace juce::gl;

OffScreenRenderer::OffScreenRenderer (int w, int h)
    : width (w),
      height (h)
{
    log_static ("[GL] INITIALIZING OFFSCREEN RENDERER");

    glGenFramebuffers (1, &fbo);
    log_static ("[GL] SCANLINE FRAMEBUFFER IS: " + juce::String (fbo));
    if (fbo == 0)
        log_static_error ("[GL] OFFSCREEN RENDER FBO INVALID");
    // Stays bound to the end of the constructor: both attach calls and the status check act on the
    // bound framebuffer.
    glBindFramebuffer (GL_FRAMEBUFFER, fbo);

    glGenTextures (1, &texture);
    log_static ("[GL] SCANLINE TEXTURE IS: " + juce::String (texture));
    if (texture == 0)
        log_static_error ("[GL] OUTPUT TEXTURE INVALID");
    glBindTexture (GL_TEXTURE_2D, texture);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Level 0 is the one level allocated, so sampling is held to it.
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // The attach call below takes the texture by name and needs no binding.
    glBindTexture (GL_TEXTURE_2D, 0);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);

    glGenRenderbuffers (1, &depth_buffer);
    log_static ("[GL] SCANLINE RENDER DEPTH BUFFER IS: " + juce::String (depth_buffer));
    if (depth_buffer == 0)
        log_static_error ("[GL] DEPTH BUFFER INVALID");
    glBindRenderbuffer (GL_RENDERBUFFER, depth_buffer);
    glRenderbufferStorage (GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    // One packed 24 + 8 bit buffer serves both the depth and the stencil attachment.
    glFramebufferRenderbuffer (GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_buffer);

    if (glCheckFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        complete = true;
    else
        log_static_error ("[GL] Scanline Framebuffer creation unsuccessful");

    glBindFramebuffer (GL_FRAMEBUFFER, 0);
}

OffScreenRenderer::~OffScreenRenderer()
{
    log_static ("[GL] Deleting FBO with ID: " + juce::String (fbo));
    // Deleting needs the context current; a name of 0 is ignored.
    glDeleteFramebuffers (1, &fbo);
    log_static ("[GL] Deleting output texture with ID: " + juce::String (texture));
    glDeleteTextures (1, &texture);
    log_static ("[GL] Deleting output depth buffer with ID: " + juce::String (depth_buffer));
    glDeleteRenderbuffers (1, &depth_buffer);
}

void OffScreenRenderer::bind()
{
    glBindFramebuffer (GL_FRAMEBUFFER, fbo);
    // The draw buffer is state of the bound framebuffer, so this follows the bind.
    glDrawBuffer (GL_COLOR_ATTACHMENT0);
}

void OffScreenRenderer::begin()
{
    glViewport (0, 0, width, height);
    glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
    // Colour alone is cleared; depth and stencil keep what they held.
    glClear (GL_COLOR_BUFFER_BIT);
}

void OffScreenRenderer::unbind()
{
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
}

} // namespace tessaron
