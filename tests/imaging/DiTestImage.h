/*
 * Makes the abstract image base constructible for tests: it inherits the base's constructors and
 * answers the rendering, copying, flipping and writing operations with false, null or 0. What a
 * test observes through it therefore comes from the base class itself.
 */
#ifndef TESTS_IMAGING_DITESTIMAGE_H
#define TESTS_IMAGING_DITESTIMAGE_H

#include <cstdio>
#include <iosfwd>

#include "imaging/DiImageBase.h"

// The image base with the operations its subclasses add left empty.
class TestImage : public DiImageBase
{
public:
    using DiImageBase::DiImageBase;
    // The parameters are unnamed and unused, so a buffer passed in stays untouched.
    bool renderFrameInto(void*, Uint32, Uint32, int, int) override { return false; }
    const void* renderFrame(Uint32, int, int) override { return nullptr; }
    const void* currentOutput() const override { return nullptr; }
    void discardOutput() override {}
    DiImageBase* copyFrames(Uint32, Uint32) const override { return nullptr; }
    DiImageBase* copyScaled(signed long, signed long, Uint32, Uint32, Uint32, Uint32, int, int,
                            Uint16) const override
    {
        return nullptr;
    }
    int flipInPlace(int, int) override { return 0; }
    DiImageBase* copyFlipped(int, int) const override { return nullptr; }
    DiImageBase* copyRotated(int) const override { return nullptr; }
    DiImageBase* copyAsMonochrome(double, double, double) const override { return nullptr; }
    void* makeDib24(Uint32) override { return nullptr; }
    void* makePackedBitmap(Uint32, int) override { return nullptr; }
    // Nothing is written to the file or stream in these four writers, and 0 is returned whatever
    // the arguments.
    int writePnmFile(std::FILE*, Uint32, int) override { return 0; }
    int writePnmStream(std::ostream&, Uint32, int) override { return 0; }
    int writeRawPnmFile(std::FILE*, Uint32, int) override { return 0; }
};

#endif
