#ifndef DATAMODEL_DCMCODINGMODES_H
#define DATAMODEL_DCMCODINGMODES_H

// How sequences and items give their lengths when written.
enum DcmLengthEncoding : int
{
    LEN_Explicit = 0,  // the length in the header
    LEN_Undefined = 1  // 0xFFFFFFFF and a delimitation item at the end
};

// How group length elements (gggg,0000) are treated when a data set is read
// or written.
enum DcmGroupLengthMode : int
{
    GL_NoChange = 0, // left alone
    GL_Without = 1,  // every one removed
    GL_With = 2,     // one new UL element per group with computed values
    GL_Recalc = 3    // the existing ones recomputed
};

// How the data set trailing padding (fffc,fffc) is treated when writing.
enum DcmPaddingMode : int
{
    PAD_NoChange = 0,
    PAD_Without = 1, // removed
    PAD_With = 2     // removed, then one added that pads to a given length
};

#endif
