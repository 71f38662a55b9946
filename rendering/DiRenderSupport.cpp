/*
 * Decides whether a lookup table can be used and wraps it for bounded reading, with an empty table
 * standing for none.
 */
#include "rendering/DiRenderSupport.h"

#include "imaging/DiDisplayFunctionBase.h"
#include "imaging/DiDisplayLutBase.h"
#include "imaging/DiMessage.h"

DiBoundedTable::DiBoundedTable(const DiLutBase* lut)
    : entries(nullptr), last(0)
{
    if (!diUsableLut(lut))
        return;
    entries = lut->data;
    // The usability check has ruled out a count of 0, so this cannot wrap round.
    last = lut->count - 1;
}

bool diUsableLut(const DiLutBase* lut)
{
    // The null test must stay first, since the others dereference lut.
    return lut != nullptr && lut->isValid() && lut->data != nullptr && lut->count > 0;
}

DiBoundedTable diChooseDisplayLut(DiDisplayFunctionBase* displayFunction, int bits)
{
    if (displayFunction == nullptr || !displayFunction->isValid())
        return DiBoundedTable();
    const DiDisplayLutBase* lut = displayFunction->getDisplayLut(bits, 0);
    if (!diUsableLut(lut)) {
        DiMessageLine(DiMsgWarnings) << DiNoDisplayLutText;
        return DiBoundedTable();
    }
    DiMessageLine(DiMsgInfo) << DiDisplayLutText;
    return DiBoundedTable(lut);
}
