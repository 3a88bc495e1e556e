#pragma once

#include <juce_opengl/juce_opengl.h>

#include <cstdint>

namespace tessaron
{

/** A 2-D texture of RGB bytes, or of one byte per pixel read as red, rows first to last from
    texture coordinate 0 (linear filters, repeating). GL thread only, context current. */
class Texture
{
public:
    /** Uploads width x height RGB pixels when given; otherwise leaves level 0 undefined. */
    Texture (int width, int height, const uint8_t* rgb = nullptr);

    struct SingleChannel
    {
    };
    /** Uploads width x height bytes, one channel (red, the others read 0): a third of the data of
        RGB and no conversion on the way. */
    Texture (int width, int height, const uint8_t* red, SingleChannel);
    ~Texture();

    /** Texture unit 0 made active, this texture bound as 2-D. */
    void bind();

    bool valid = false;
    GLuint id = 0;
    int32_t width = 0;
    int32_t height = 0;

private:
    void create (GLint internal_format, GLenum format, const uint8_t* pixels);

    JUCE_DECLARE_NON_COPYABLE (Texture)
};

} // namespace tessaron
