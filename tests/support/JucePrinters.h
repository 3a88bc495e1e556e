/*
 * Lets GoogleTest print JUCE values as text. The overloads sit in namespace juce because the test
 * framework finds PrintTo by argument-dependent lookup.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// Readable failure messages for the framework's texts.
namespace juce
{
inline void PrintTo (const String& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo (const StringArray& a, std::ostream* os)
{
    *os << "{ ";
    for (const auto& s : a)
        *os << '"' << s.toStdString() << "\" ";
    *os << "}";
}

inline void PrintTo (const File& f, std::ostream* os)
{
    *os << f.getFullPathName().toStdString();
}
} // namespace juce
