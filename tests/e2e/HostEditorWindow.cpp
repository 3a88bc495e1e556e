#include "HostEditorWindow.h"

namespace tessaron::test
{

HostWindow::HostWindow (juce::AudioProcessorEditor& e) : editor (e)
{
    setOpaque (true);
    addAndMakeVisible (editor);
    setBounds (0, 0, editor.getWidth(), editor.getHeight());
    addToDesktop (0);
    setVisible (true);
}

HostWindow::~HostWindow()
{
    removeChildComponent (&editor);
    removeFromDesktop();
}

bool ask_for_software_drawing (const juce::File& user_data_folder)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tessaron";
    options.filenameSuffix = ".settings";
    options.ignoreCaseOfKeyNames = true;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    const auto file = user_data_folder.getChildFile ("Quorvale/Tessaron/Tessaron.settings");
    file.getParentDirectory().createDirectory();
    juce::PropertiesFile settings (file, options);
    settings.setValue ("DISABLE_OPEN_GL", true);
    return settings.save();
}

void keep_screen (XInput& input, int width, int height, const juce::String& name)
{
    const auto pixels = input.grab (0, 0, width, height);
    juce::Image image (juce::Image::ARGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * width + x)]));

    auto folder = juce::File (TESSARON_TEST_DATA_DEFAULT).getSiblingFile ("test-artefacts").getChildFile ("e2e");
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace tessaron::test
