// Paint times of the slider styles in the software renderer, each style at 40 and 200 pixels, and
// a full software repaint of the editor (the largest view the interface ships so far). Run on a
// display: xvfb-run -a -s "-screen 0 1920x1080x24" build/.../bench/tessaron_ui_style_bench

#include "plugin/TheProcessor.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/widgets/sliders/SliderStyles.h"
#include "ui/widgets/sliders/SliderWidget.h"

#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace tessaron
{
namespace
{

/** A slider alone with one style at side x side (half as high for the flat styles), with the
    placeholder pictures the image styles can show. */
struct BenchSlider
{
    BenchSlider (const juce::String& style_name, int side)
    {
        slider.set_style (make_slider_style (style_name));
        slider.style->prepare (slider);
        slider.style->register_params (slider);
        slider.grab_size = style_name == "round" ? 1.5f : 0.5f;
        slider.set_named_string ("image", style_name == "planet" ? "slider_planet_png" : "slider_octopus_png");
        slider.set_named_string ("file_a", "slider_tavik_png");
        for (const char* name : { "SX_a0", "SX_a1", "SY_a0", "SY_a1", "AL_a0", "AL_a1" })
            if (slider.float_params.contains (name))
                *slider.float_params[name] = 1.0f;
        slider.style->load_resources();
        const bool flat = style_name == "bar" || style_name == "round" || style_name == "unison";
        slider.setSize (side, flat ? side / 2 : side);
        slider.resized();
    }

    SliderWidget slider { nullptr, nullptr };
};

void paint_style (benchmark::State& state, juce::String style_name, int side)
{
    BenchSlider s (style_name, side);
    juce::Image image (juce::Image::ARGB, s.slider.getWidth(), s.slider.getHeight(), true);
    float v = 0.0f;
    for (auto _ : state)
    {
        image.clear (image.getBounds());
        juce::Graphics g (image);
        s.slider.style->paint (g, v, 1.0f - v, s.slider);
        v = v > 0.99f ? 0.0f : v + 0.01f;
        benchmark::DoNotOptimize (image.getPixelData());
    }
}

void repaint_editor (benchmark::State& state)
{
    // Data folders of its own, as the tests have.
    test::TempFolder user, shared, downloads;
    test::ScopedEnvironment user_dir { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::ScopedEnvironment shared_dir { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
    test::ScopedEnvironment downloads_dir { "TESSARON_DOWNLOADS_DIR", downloads.folder.getFullPathName() };
    TheProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelData());
    }
    state.counters["width"] = editor->getWidth();
    state.counters["height"] = editor->getHeight();
}

} // namespace
} // namespace tessaron

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    tessaron::ColourRegistry::clear();
    tessaron::ColourRegistry::parse_embedded_colours();

    auto names = tessaron::slider_style_names();
    for (const auto& name : names)
        for (int side : { 40, 200 })
            benchmark::RegisterBenchmark ((juce::String ("StylePaint/") + name + "/" + juce::String (side)).toRawUTF8(),
                                          tessaron::paint_style, name, side)
                ->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("EditorFullRepaint/1080x800", tessaron::repaint_editor)->Unit (benchmark::kMillisecond);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
