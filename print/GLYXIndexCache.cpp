/*
 * Sorts index records into object kinds by their modality text, and condenses the statuses of
 * instances into one for the series and those of the series into one for the study.
 */
#include "print/GLYXIndexCache.h"

#include <cstring>

GLYXIndexObjectKind glyxIndexObjectKind(const char* modality)
{
    if (modality == nullptr)
        return IndexObject_image;
    if (std::strcmp(modality, "PR") == 0)
        return IndexObject_presentationState;
    if (std::strcmp(modality, "STORED_PRINT") == 0)
        return IndexObject_storedPrint;
    if (std::strcmp(modality, "HC") == 0)
        return IndexObject_hardcopy;
    return IndexObject_image;
}

int glyxSeriesStatus(const GLYXIndexInstanceList& instances)
{
    int status = 1;
    bool first = true;
    // Instance statuses 0 and 2 count alike here: 1 then 0 gives 2, 0 then 1 gives 2, and 1
    // throughout, or an empty list, gives 1.
    for (GLYXIndexInstanceList::iterator it = instances.begin(); it != instances.end(); ++it, first = false) {
        const int instance = (*it)->status;
        if (instance == 1) {
            if (status == 0)
                status = 2;
        } else if (instance == 0 || instance == 2) {
            if (first)
                status = 0;
            else if (status != 0)
                status = 2;
        }
    }
    return status;
}

int glyxStudyStatus(const GLYXIndexSeriesList& series)
{
    int status = 1;
    bool first = true;
    for (GLYXIndexSeriesList::iterator it = series.begin(); it != series.end(); ++it, first = false) {
        // Once the study's status is 2 it stays 2, as no later series can bring it back to 0 or 1.
        const int one = (*it)->status;
        if (one == 0)
            status = first ? 0 : 2;
        else if (one == 1 && status == 0)
            status = 2;
        else if (one == 2)
            status = 2;
    }
    return status;
}
