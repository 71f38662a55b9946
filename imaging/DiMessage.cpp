/*
 * Collects one message in a string stream and writes it when the line object is destroyed, for a
 * temporary at the end of the statement; whether it is written is fixed at construction.
 */
#include "imaging/DiMessage.h"

#include <iostream>

Sint32 DiMessageLevel = 0;

namespace {

const char* prefixOf(Sint32 bit)
{
    switch (bit) {
    case DiMsgErrors: return "ERROR: ";
    case DiMsgWarnings: return "WARNING: ";
    case DiMsgInfo: return "INFO: ";
    // A combination of bits gets no prefix, but its line can still be enabled.
    default: return "";
    }
}

} // namespace

DiMessageLine::DiMessageLine(Sint32 bit)
    : enabled(diMessageOn(bit))
{
    if (enabled)
        text << prefixOf(bit);
}

DiMessageLine::DiMessageLine(Sint32 bit, const char* prefix)
    : enabled(diMessageOn(bit))
{
    if (enabled && prefix != nullptr)
        text << prefix;
}

DiMessageLine::DiMessageLine(bool on, const char* prefix)
    : enabled(on)
{
    if (enabled && prefix != nullptr)
        text << prefix;
}

DiMessageLine::~DiMessageLine()
{
    if (!enabled)
        return;
    std::cerr << text.str() << std::endl;
}
