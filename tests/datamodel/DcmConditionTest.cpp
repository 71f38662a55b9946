/*
 * Pins the exact text of condition codes 0 to 15 and the shared fallback text, which code 16 and
 * numbers outside the range, -1 and 1000000, must also give.
 */
#include <gtest/gtest.h>

#include <string>

#include "datamodel/DcmCondition.h"

TEST(DcmCondition, EveryCodeHasItsText)
{
    struct Case { int code; const char* text; };
    const Case cases[] = {
        {0, "Normal"},
        {1, "Invalid Tag"},
        {2, "Tag Not Found"},
        {3, "Invalid VR"},
        {4, "Invalid Stream"},
        {5, "End Of Stream"},
        {6, "Corrupted Data"},
        {7, "Illegal Call, perhaps wrong parameters"},
        {8, "Sequence End"},
        {9, "Doubled Tag"},
        {10, "Stream must be processed by client"},
        {11, "Mode (R/W, random/sequence) is wrong"},
        {12, "Virtual Memory exhausted"},
        {13, "Item End"},
        {14, "Pixel representation not found"},
        {15, "Pixel representation connot be changed"},
        {16, "Unknown Error"},
        {-1, "Unknown Error"},
        {1000000, "Unknown Error"},
    };
    // Wrapping the expected text in std::string compares characters rather than pointers, and the
    // streamed code identifies a failing row.
    for (const Case& c : cases)
        EXPECT_EQ(std::string(c.text), dcmConditionText(static_cast<DcmCondition>(c.code))) << c.code;
}
