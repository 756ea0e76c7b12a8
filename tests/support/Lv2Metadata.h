#pragma once

// The built LV2 bundle where hosts find it, and its description as an RDF
// reader sees it, not as its text reads: sordi (the serd/sord tool)
// re-serialises a turtle file as N-Triples, one statement a line.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "Parameters.h"

#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace Lv2Metadata
{
// The LV2 host finds bundles in ~/.lv2; HOME is this test process's own
// scratch folder, so the bundle is copied there before the format is made.
inline juce::File lv2Folder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".lv2");
}

inline void installLv2Bundle()
{
    const juce::File bundle (SNARLIX_LV2_PATH);
    const auto target = lv2Folder().getChildFile (bundle.getFileName());
    if (! target.isDirectory())
    {
        ASSERT_TRUE (bundle.copyDirectoryTo (target)) << target.getFullPathName();
    }
    setenv ("LV2_PATH", lv2Folder().getFullPathName().toRawUTF8(), 1);
}
struct ScalePoint
{
    juce::String label;
    float value = 0.0f;
};

// A patch property (its URI) or a control port (a blank node with a
// symbol) that has scale points.
struct DiscreteParameter
{
    juce::String uri, symbol;
    float minimum = 0.0f, maximum = 0.0f;
    std::vector<ScalePoint> points;

    bool isPort() const { return symbol.isNotEmpty(); }

    // A property's URI ends in ':' and the parameter ID; a port's symbol is
    // the one the plug-in gives the parameter.
    juce::String id() const
    {
        if (! isPort())
            return uri.fromLastOccurrenceOf (":", false, false);
        for (const auto& [paramID, portSymbol] : ParamIDs::lv2PortSymbols)
            if (symbol == portSymbol)
                return paramID;
        return {};
    }
};

struct Triple
{
    std::string subject, predicate, object;
};

inline std::vector<Triple> triplesOf (const juce::File& turtle)
{
    juce::ChildProcess sordi;
    std::vector<Triple> triples;
    if (! sordi.start (juce::StringArray { "sordi", turtle.getFullPathName() }))
        return triples;

    // subject, predicate IRI, object (IRI, blank node or literal)
    static const std::regex line (R"(^(\S+) <([^>]+)> (.+) \.$)");
    for (const auto& text : juce::StringArray::fromLines (sordi.readAllProcessOutput()))
    {
        std::smatch m;
        const auto s = text.toStdString();
        if (std::regex_match (s, m, line))
            triples.push_back ({ m[1], m[2], m[3] });
    }
    return triples;
}

// "1.5"^^<...#decimal> or "Hiss" -> the text between the quotes.
inline juce::String literal (const std::string& object)
{
    return juce::String (object).fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false);
}

// Every property and port of the file that has scale points, with its range.
inline std::vector<DiscreteParameter> discreteParametersOf (const juce::File& dspTtl)
{
    const std::string lv2 = "http://lv2plug.in/ns/lv2core#";
    const std::string rdfs = "http://www.w3.org/2000/01/rdf-schema#";
    const std::string rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

    const auto triples = triplesOf (dspTtl);
    std::map<std::string, std::map<std::string, std::string>> single; // subject -> predicate -> object
    std::map<std::string, std::vector<std::string>> pointsOf;         // subject -> scale point nodes
    for (const auto& t : triples)
    {
        if (t.predicate == lv2 + "scalePoint")
            pointsOf[t.subject].push_back (t.object);
        else
            single[t.subject][t.predicate] = t.object;
    }

    std::vector<DiscreteParameter> result;
    for (const auto& [subject, nodes] : pointsOf)
    {
        DiscreteParameter p;
        p.uri = juce::String (subject).trimCharactersAtStart ("<").trimCharactersAtEnd (">");
        p.symbol = literal (single[subject][lv2 + "symbol"]);
        p.minimum = literal (single[subject][lv2 + "minimum"]).getFloatValue();
        p.maximum = literal (single[subject][lv2 + "maximum"]).getFloatValue();
        for (const auto& node : nodes)
            p.points.push_back ({ literal (single[node][rdfs + "label"]), literal (single[node][rdf + "value"]).getFloatValue() });
        result.push_back (p);
    }
    return result;
}
} // namespace Lv2Metadata
