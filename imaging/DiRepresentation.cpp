/*
 * Picks a pixel type by putting the two bounds in order, then testing the ranges from narrow to
 * wide and stopping at the first that fits. Only the 32-bit results, which have no wider type
 * behind them, can lead to a warning.
 */
#include "imaging/DiRepresentation.h"

#include "imaging/DiMessage.h"

namespace {

// The range warnings are written from level 2 up, whichever bits are set.
void rangeWarning(const char* which, double value, const char* signedness)
{
    DiMessageLine(DiMessageLevel >= 2, "WARNING: ")
        << which << " pixel value (" << value << ") exceeds " << signedness << " " << 32 << " bit "
        << "representation after modality transformation !";
}

} // namespace

DiRepresentation determineRepresentation(double minimum, double maximum)
{
    if (minimum > maximum) {
        const double t = minimum;
        minimum = maximum;
        maximum = t;
    }
    if (minimum >= 0) {
        if (maximum <= 255)
            return DiRepUint8;
        if (maximum <= 65535)
            return DiRepUint16;
        if (maximum > 4294967295.0)
            rangeWarning("maximum", maximum, "unsigned");
        return DiRepUint32;
    }
    // Both bounds must fit: -1 to 200 fails here on its maximum and becomes Sint16.
    if (-minimum <= 128 && maximum <= 127)
        return DiRepSint8;
    if (-minimum <= 32768 && maximum <= 32767)
        return DiRepSint16;
    // A range too wide at both ends gives both warnings.
    if (-minimum > 2147483648.0)
        rangeWarning("minimum", minimum, "signed");
    if (maximum > 2147483647.0)
        rangeWarning("maximum", maximum, "signed");
    return DiRepSint32;
}
