#include "ui/framework/gl/Texture.h"

namespace tessaron
{

using namespace juce::gl;

Texture::Texture (int w, int h, const uint8_t* rgb)
    : width (w), height (h)
{
    glGenTextures (1, &id);
    glBindTexture (GL_TEXTURE_2D, id);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    if (rgb != nullptr)
    {
        // Rows of 3 bytes per pixel need not start on 4-byte boundaries.
        GLint alignment = 4;
        glGetIntegerv (GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D (GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        glPixelStorei (GL_UNPACK_ALIGNMENT, alignment);
    }

    valid = id != 0;
}

Texture::Texture (int w, int h, const uint8_t* red, SingleChannel)
    : width (w), height (h)
{
    glGenTextures (1, &id);
    glBindTexture (GL_TEXTURE_2D, id);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    if (red != nullptr)
    {
        GLint alignment = 4;
        glGetIntegerv (GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D (GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, red);
        glPixelStorei (GL_UNPACK_ALIGNMENT, alignment);
    }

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
