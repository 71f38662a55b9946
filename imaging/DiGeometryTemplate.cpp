/*
 * Writes the message lines for refused geometry operations and for a clipping area outside the
 * image, as plain functions, so the template header that calls them needs no stream or message
 * include.
 */
#include "imaging/DiGeometryTemplate.h"

#include <iostream>

#include "imaging/DiMessage.h"

void diReportZeroSize()
{
    DiMessageLine(DiMsgErrors) << "image size of 0 for scaling, flipping or rotating !";
}

void diReportAreaBeyondImage()
{
    DiMessageLine(DiMsgErrors) << "clipping area exceeds the image boundaries, image not scaled !";
}

void diReportTooFewValues(std::uint64_t needed, Uint32 held)
{
    DiMessageLine(DiMsgErrors) << "inter-representation holds " << held << " values where the image's frames need "
                               << needed << " !";
}

void diReportTooManyValues(std::uint64_t values)
{
    DiMessageLine(DiMsgErrors) << "geometry copy of " << values << " values exceeds the largest pixel array !";
}

void diReportWrongPixelType()
{
    DiMessageLine(DiMsgErrors) << "pixel type of the inter-representation does not match the geometry operation !";
}

void diReportClippingOutside()
{
    // This line goes straight to std::cout instead of through DiMessageLine, so the message level
    // has to be tested here.
    if (diMessageOn(DiMsgInfo))
        std::cout << "INFO: clipping area is fully outside the image boundaries !" << std::endl;
}
