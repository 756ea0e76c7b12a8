#include "ExtLabel.h"

#ifndef SNARLIX_COMPANY_WEBSITE
#error "SNARLIX_COMPANY_WEBSITE must name the maker's web site"
#endif

ExtLabel::MainLabelLookAndFeel::~MainLabelLookAndFeel() = default;

ExtLabel::ExtLabel()
    : juce::Label (juce::String(), juce::String())
{
    setLookAndFeel (&look);
}

ExtLabel::~ExtLabel()
{
    setLookAndFeel (nullptr);
}

juce::URL ExtLabel::makerPage()
{
    // The build setting is a bare host name; the scheme makes it a web
    // address that the system hands to a browser rather than to a file opener.
    return juce::URL (juce::String ("https://") + SNARLIX_COMPANY_WEBSITE);
}

void ExtLabel::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    // A browser that does not start is no concern of the editor's.
    (void) makerPage().launchInDefaultBrowser();
}
