#ifndef TESTS_IMAGING_DIMONOTESTSUPPORT_H
#define TESTS_IMAGING_DIMONOTESTSUPPORT_H

// Monochrome images over data sets built in memory, for the tests of the
// monochrome image, its classes, copies and writers.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DiTestSupport.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiDocumentWrapper.h"
#include "imaging/DiMonochrome1Image.h"
#include "imaging/DiMonochrome2Image.h"
#include "imaging/DiMonochromeImage.h"

// The image pixel module of a test image: Rows x Columns x frames pixel
// words (16 bits allocated unless said otherwise).
struct MonoSpec
{
    Uint16 rows = 2;
    Uint16 columns = 3;
    Uint16 allocated = 16;
    Uint16 stored = 12;
    Uint16 highBit = 11;
    Uint16 representation = 0;
    std::string frames;        // NumberOfFrames, absent when empty
    std::vector<Uint16> words; // PixelData; Rows x Columns x frames 0, 100, 200 ... when empty
    // Further attributes.
    std::function<void(DcmDataset&)> extra = nullptr;
};

inline DcmFileFormat* monoFile(const MonoSpec& spec)
{
    DcmFileFormat* file = new DcmFileFormat();
    DcmDataset& ds = *file->getDataset();
    putPixelModule(ds, spec.rows, spec.columns, spec.allocated, spec.stored, spec.highBit, spec.representation);
    if (!spec.frames.empty())
        putText(ds, DCM_NumberOfFrames, EVR_IS, spec.frames.c_str());
    std::vector<Uint16> words = spec.words;
    if (words.empty()) {
        const int frames = spec.frames.empty() ? 1 : std::stoi(spec.frames);
        for (int i = 0; i < spec.rows * spec.columns * frames; ++i)
            words.push_back(static_cast<Uint16>(i * 100 % 4096));
    }
    putOW(ds, DCM_PixelData, words);
    if (spec.extra)
        spec.extra(ds);
    return file;
}

// A document and the monochrome image over it (MONOCHROME2 unless asked
// for MONOCHROME1), deleted in the order the image handle uses.
class MonoImage
{
public:
    explicit MonoImage(const MonoSpec& spec, bool monochrome1 = false, DiDocumentFlags flags = DiFlagNone)
        : document(new DiDocumentWrapper(monoFile(spec), true, flags))
    {
        if (monochrome1)
            image.reset(new DiMonochrome1Image(document, DiStatusOk));
        else
            image.reset(new DiMonochrome2Image(document, DiStatusOk));
    }
    ~MonoImage()
    {
        image.reset();
        DiRefCounted::release(document);
    }
    MonoImage(const MonoImage&) = delete;
    MonoImage& operator=(const MonoImage&) = delete;

    DiMonochromeImage* operator->() const { return image.get(); }
    DiMonochromeImage& operator*() const { return *image; }
    DiMonochromeImage* get() const { return image.get(); }
    DiDocumentWrapper* doc() const { return document; }

private:
    DiDocumentWrapper* document;
    std::unique_ptr<DiMonochromeImage> image;
};

#endif
