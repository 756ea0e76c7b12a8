#include "SafeParameterValues.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace Service
{
namespace
{
// The number a "value" property stands for, if it is a plain finite number.
// The whole text must be one number: "1.5abc" is not read as 1.5, nor "nan"
// or "inf" as such. The text is parsed here rather than by the framework,
// whose parser overflows a signed integer on a very long exponent.
std::optional<double> finiteNumber (const juce::var& value)
{
    double number = 0.0;

    if (value.isString())
    {
        auto text = value.toString().trim();
        if (text.startsWithChar ('+'))
            text = text.substring (1);
        const auto utf8 = text.toStdString();
        const auto* const end = utf8.data() + utf8.size();
        const auto [stop, error] = std::from_chars (utf8.data(), end, number);
        if (utf8.empty() || error != std::errc() || stop != end)
            return std::nullopt;
    }
    else if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        number = static_cast<double> (value);
    }
    else
    {
        return std::nullopt;
    }

    if (! std::isfinite (number))
        return std::nullopt;
    return number;
}
} // namespace

juce::ValueTree withSafeParameterValues (juce::ValueTree incoming,
                                         const juce::AudioProcessorValueTreeState& current)
{
    static const juce::Identifier idProperty ("id");
    static const juce::Identifier valueProperty ("value");

    for (auto child : incoming)
    {
        if (! child.hasProperty (valueProperty))
            continue;

        const auto id = child.getProperty (idProperty).toString();
        auto* parameter = current.getParameter (id);
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto number = finiteNumber (child.getProperty (valueProperty));

        // What goes on is always a plain number, so the framework never
        // parses outside text itself.
        if (! number.has_value())
            child.setProperty (valueProperty, current.getRawParameterValue (id)->load(), nullptr);
        else
            child.setProperty (valueProperty, juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), *number), nullptr);
    }

    return incoming;
}
} // namespace Service
