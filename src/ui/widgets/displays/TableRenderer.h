#pragma once

#include "ui/framework/gl/OffScreenRenderer.h"
#include "ui/framework/gl/Texture.h"

#include <juce_opengl/juce_opengl.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace tessaron
{

/** A grid of columns x rows vertices over the clip square (x, y, z = 1, u, v; u and v run
    against x and y) with two triangles per cell, for the table picture. GL thread only. */
class TableMesh
{
public:
    TableMesh (int columns, int rows);
    ~TableMesh();

    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ebo = 0;
    int32_t vertex_count = 0;
    int32_t index_count = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (TableMesh)
};

/** The wavetable picture with OpenGL: the level pictures stacked in one texture, rendered per
    frame into an off-screen target with blur (a blend of two neighbouring levels), contrast (a
    hyperbolic tangent) and the vibe tint. GL thread only, context current. */
class Table
{
public:
    /** rgb holds width x height pixels, row 0 first: `levels` pictures one below the other. */
    Table (juce::OpenGLContext& context, const uint8_t* rgb, int width, int height, int levels);
    ~Table();

    /** The picture's texture in the target, or 0 when the program did not link. The target
        is drawn again only when a value differs from the last render's: the picture is the
        same otherwise. */
    GLuint render (uint32_t tint_argb, float vibe, float contrast, float blur);
    /** How many times the target was drawn. */
    int renders = 0;

    /** The table programs' texts. */
    static const char* const vertex_text;
    static const char* const fragment_text;

    juce::OpenGLContext& context;
    Texture texture;
    std::unique_ptr<juce::OpenGLShaderProgram> program;

    struct Uniforms
    {
        std::unique_ptr<juce::OpenGLShaderProgram::Uniform> tint_color, vibe_amount, light_position, contrast, blur, level_count;
    };
    struct Attributes
    {
        std::unique_ptr<juce::OpenGLShaderProgram::Attribute> position, texture_coordinates;
    };

    std::unique_ptr<Uniforms> uniforms;
    std::unique_ptr<Attributes> attributes;
    std::unique_ptr<TableMesh> mesh;
    std::unique_ptr<OffScreenRenderer> target;
    int32_t width = 0;
    int32_t height = 0;
    int32_t levels = 1;

private:
    struct Drawn
    {
        uint32_t tint;
        float vibe, contrast, blur;
        bool operator== (const Drawn& o) const noexcept
        {
            return tint == o.tint && vibe == o.vibe && contrast == o.contrast && blur == o.blur;
        }
    };
    std::optional<Drawn> drawn;

    JUCE_DECLARE_NON_COPYABLE (Table)
};

} // namespace tessaron
