#pragma once

#include <juce_opengl/juce_opengl.h>

#include <cstdint>
#include <memory>

namespace tessaron
{

/** A vertex array and a streaming buffer for up to `capacity` points, each packed in 32 bits as
    two normalised unsigned 16-bit coordinates, x first: (0, 0) is the lower-left and
    (65535, 65535) the upper-right corner of the viewport. GL thread only. */
class PointsMesh
{
public:
    explicit PointsMesh (int capacity);
    ~PointsMesh();

    GLuint vbo = 0;
    GLuint vao = 0;
    int32_t capacity = 0;
    uint32_t colour = 0;

    /** For a mesh whose names were never generated. */
    PointsMesh() = default;

private:
    JUCE_DECLARE_NON_COPYABLE (PointsMesh)
};

/** Packs a point for PointsMesh. */
constexpr uint32_t pack_point (uint16_t x, uint16_t y)
{
    return (uint32_t) x | ((uint32_t) y << 16);
}

/** A points mesh bound to the "position" attribute of a shader program: uploads and draws point
    sprites. The caller uses the program first and keeps the count within the capacity. */
class PointRenderer
{
public:
    PointRenderer (int capacity, juce::OpenGLShaderProgram& program);

    /** Loads n packed points (nothing copied for a null pointer; the count changes anyway). */
    void update (const uint32_t* points, int n);
    void draw();
    void bind();
    void enable_position();
    void disable_position();

    std::unique_ptr<PointsMesh> mesh;
    std::unique_ptr<juce::OpenGLShaderProgram::Attribute> position;
    int32_t count = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (PointRenderer)
};

} // namespace tessaron
