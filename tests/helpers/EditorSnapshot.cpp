// Renders a freshly opened editor in-process, the way the framework paints
// it on screen, and the background artwork alone stretched over the same
// area, and writes both as PNG files: the references against which the
// screenshot test compares the Standalone's real window.
//
//   snarlix-editor-snapshot EDITOR.png ARTWORK.png

#include "PluginProcessor.h"

#include <BinaryData.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: snarlix-editor-snapshot EDITOR.png ARTWORK.png\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const juce::File outputs[] = { cwd.getChildFile (argv[1]), cwd.getChildFile (argv[2]) };

    const auto write = [] (const juce::Image& picture, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        if (stream.openedOk() && png.writeImageToStream (picture, stream))
            return true;
        std::cerr << "snarlix-editor-snapshot: cannot write " << file.getFullPathName() << "\n";
        return false;
    };

    bool written = false;
    {
        SnarlixAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

        // The mode selector takes its first item asynchronously.
        const auto end = juce::Time::getMillisecondCounter() + 200;
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);

        const auto picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

        // What the window's background must be wherever no control lies:
        // the artwork stretched to the editor's whole area.
        juce::Image artwork (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            juce::Graphics g (artwork);
            g.drawImage (juce::ImageCache::getFromMemory (BinaryData::SnarlixBG_png, BinaryData::SnarlixBG_pngSize),
                         artwork.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        }

        written = write (picture, outputs[0]) && write (artwork, outputs[1]);
    }

    return written ? 0 : 1;
}
