/*
 * Creates a texture through one shared routine for RGB or single-channel bytes, and binds it to
 * unit 0 for drawing.
 */
#include "ui/framework/gl/Texture.h"

namespace tessaron
{

using namespace juce::gl;

Texture::Texture (int w, int h, const uint8_t* rgb)
    : width (w),
      height (h)
{
    create (GL_RGB, GL_RGB, rgb);
}

Texture::Texture (int w, int h, const uint8_t* red, SingleChannel)
    : width (w),
      height (h)
{
    create (GL_R8, GL_RED, red);
}

// Leaves the new texture bound on whichever unit was active.
void Texture::create (GLint internal_format, GLenum format, const uint8_t* pixels)
{
    glGenTextures (1, &id);
    glBindTexture (GL_TEXTURE_2D, id);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    if (pixels != nullptr)
    {
        // Rows of 1 or 3 bytes per pixel need not start on 4-byte boundaries.
        GLint alignment = 4;
        glGetIntegerv (GL_UNPACK_ALIGNMENT, &alignment);
        // With alignment 4, rows of 5 one-byte pixels would be read 8 bytes apart. The former
        // value is put back afterwards for other uploads.
        glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D (GL_TEXTURE_2D, 0, internal_format, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei (GL_UNPACK_ALIGNMENT, alignment);
    }

    // Tells that a name was generated, not that pixels were uploaded.
    valid = id != 0;
}

Texture::~Texture()
{
    if (id != 0)
        glDeleteTextures (1, &id);
}

void Texture::bind()
{
    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_2D, id);
}

} // namespace tessaron
