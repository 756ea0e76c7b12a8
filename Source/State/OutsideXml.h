#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

// Reading what comes from outside: a host project's state blob and preset
// files, in the plug-in and in the command-line tools. Every one of them
// goes through parseOutsideXml and on through restoreFromStateBlob or
// restoreFromPresetFile (StateRestore.h); nothing else parses outside text.
namespace Service
{
// The one XML document in the bytes, or nullptr. The bytes are UTF-8 (a
// byte-order mark is skipped) or UTF-16 after a byte-order mark in either
// byte order, and count up to the first NUL. They must be valid in their
// encoding: the framework's parser steps over the terminator inside a
// malformed UTF-8 sequence and reads past the end of its buffer, so each
// encoding is decoded and checked here before the parser sees any of it. A
// document type declaration, or a processing instruction after the first
// element, is refused too, whatever the encoding: the parser never returns
// on some of them. So is a document larger, deeper or wider than any state
// or preset of ours can be (OutsideLimits.h), before the parser sees it:
// the check takes time linear in the bytes. Nothing outside the bytes is
// read.
std::unique_ptr<juce::XmlElement> parseOutsideXml (const void* bytes, size_t numBytes);

// The XML inside a state blob: the framework's wrapper ("VC2!", a positive
// little-endian length, the text cut to the bytes present), or nullptr.
std::unique_ptr<juce::XmlElement> xmlFromStateBlob (const void* data, int sizeInBytes);

// The bytes of a regular file (a symbolic link to one counts), or nothing:
// a FIFO, a device, a folder or a file larger than OutsideLimits::maxBytes
// is never read, and nothing waits on opening it. The framework's own file
// reading opens a FIFO and waits there for a writer, and reads a link to
// /dev/zero until memory runs out.
std::optional<juce::MemoryBlock> readOutsideFile (const juce::File& file);

// A file name Windows takes for a device (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9 and the console's), in any letter case and with any extension:
// opening one can block for good or send the output nowhere.
bool isWindowsDeviceName (const juce::String& fileName);

// The XML of a preset file, or nullptr when it cannot be read or is no
// document that parseOutsideXml takes.
std::unique_ptr<juce::XmlElement> xmlFromPresetFile (const juce::File& file);
} // namespace Service
