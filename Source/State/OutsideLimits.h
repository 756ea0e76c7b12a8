#pragma once

#include <cstddef>

// How much a state blob or a preset file may hold before it is refused
// unread. Our own documents are a declaration and a tree two levels deep:
// the root with "presetName" and "version", and six "PARAM" children with
// "id" and "value", some 400 bytes, or a little over 1 KB with the longest
// name a file system allows. The bounds leave ample room for what a later
// version or another tool may add (unknown properties and children are
// kept), and none of them lets the framework's recursive parser, or the
// quadratic work of its attribute lists and tree teardown, grow beyond a
// few milliseconds and a few MB.
namespace Service::OutsideLimits
{
// The bytes of a preset file, or of the text in a state blob. A host's
// project is saved again at every save, so this also bounds what an
// accepted input costs later.
inline constexpr size_t maxBytes = 4u << 20;

// Elements open inside each other. The framework's parser recurses once
// per level; a Windows host's stack gave out between 5,000 and 8,000.
inline constexpr int maxDepth = 32;

// Elements, comments, processing instructions and CDATA sections together.
inline constexpr int maxNodes = 1024;

// Attributes of one element: the framework looks through the list it has
// for every one it adds, when parsing and again at every save.
inline constexpr int maxAttributesPerElement = 64;
} // namespace Service::OutsideLimits
