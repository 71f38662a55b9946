#ifndef TESTS_IMAGING_DIOVERLAYTESTSUPPORT_H
#define TESTS_IMAGING_DIOVERLAYTESTSUPPORT_H

// Overlay groups built in memory for the overlay tests, and the bits of a
// plane read through its cursor.

#include <functional>
#include <string>
#include <vector>

#include "DiTestSupport.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiDocumentWrapper.h"
#include "imaging/DiOverlayBitPlane.h"

// The attributes of one overlay group; a member left empty stays absent.
struct OverlayGroup
{
    std::vector<Uint16> rows{4};
    std::vector<Uint16> columns{4};
    std::string frames;                   // NumberOfFramesInOverlay
    std::vector<Uint16> frameOrigin;      // ImageFrameOrigin
    std::vector<Sint16> origin{1, 1};     // OverlayOrigin
    std::vector<Uint16> bitsAllocated{1}; // OverlayBitsAllocated
    std::vector<Uint16> bitPosition{0};   // OverlayBitPosition
    std::string type;                     // OverlayType
    std::string label;
    std::string description;
    bool ownData = true;                  // OverlayData present
    std::vector<Uint16> data{0xFFFF};     // its words
};

inline void putOverlayGroup(DcmItem& ds, Uint16 group, const OverlayGroup& g)
{
    if (!g.rows.empty())
        putUS(ds, DcmTagId(group, 0x0010), g.rows);
    if (!g.columns.empty())
        putUS(ds, DcmTagId(group, 0x0011), g.columns);
    if (!g.frames.empty())
        putText(ds, DcmTagId(group, 0x0015), EVR_IS, g.frames.c_str());
    if (!g.description.empty())
        putText(ds, DcmTagId(group, 0x0022), EVR_LO, g.description.c_str());
    if (!g.type.empty())
        putText(ds, DcmTagId(group, 0x0040), EVR_CS, g.type.c_str());
    if (!g.origin.empty())
        putSS(ds, DcmTagId(group, 0x0050), g.origin);
    if (!g.frameOrigin.empty())
        putUS(ds, DcmTagId(group, 0x0051), g.frameOrigin);
    if (!g.bitsAllocated.empty())
        putUS(ds, DcmTagId(group, 0x0100), g.bitsAllocated);
    if (!g.bitPosition.empty())
        putUS(ds, DcmTagId(group, 0x0102), g.bitPosition);
    if (!g.label.empty())
        putText(ds, DcmTagId(group, 0x1500), EVR_LO, g.label.c_str());
    if (g.ownData)
        putOW(ds, DcmTagId(group, 0x3000), g.data);
}

// A plane of rows x columns at the 1-based origin (row, column), frames
// frames, with as many data words as its bits need, word i being word(i).
inline OverlayGroup placedPlane(Uint16 rows, Uint16 columns, Sint16 row, Sint16 column, int frames,
                                const std::function<Uint16(std::size_t)>& word)
{
    OverlayGroup g;
    g.rows = {rows};
    g.columns = {columns};
    g.origin = {row, column};
    if (frames > 1)
        g.frames = std::to_string(frames);
    const std::size_t words = (static_cast<std::size_t>(rows) * columns * frames + 15) / 16;
    g.data.clear();
    for (std::size_t i = 0; i < words; ++i)
        g.data.push_back(word(i));
    return g;
}

// A document over a data set with the pixel words given (none when empty).
inline DiDocumentWrapper* overlayDocument(DcmFileFormat*& file, const std::vector<Uint16>& pixelWords)
{
    file = new DcmFileFormat();
    if (!pixelWords.empty())
        putOW(*file->getDataset(), DCM_PixelData, pixelWords);
    return new DiDocumentWrapper(file, true);
}

// The plane's bits of image frame frame, row by row, as "0" and "1"; empty
// when the plane does not cover the frame.
inline std::string planeBits(DiOverlayBitPlane& plane, Uint32 frame)
{
    std::string bits;
    if (!plane.reset(frame))
        return bits;
    for (Uint32 r = 0; r < plane.rows; ++r) {
        plane.setStart(r, 0);
        for (Uint32 c = 0; c < plane.columns; ++c)
            bits += plane.getNextBit() ? '1' : '0';
    }
    return bits;
}

#endif
