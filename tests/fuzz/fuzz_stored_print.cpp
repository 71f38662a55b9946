// A Stored Print data set as the spooler reads one: the data set is read
// from a memory stream in one of the three uncompressed transfer syntaxes
// (or the one detected), also when the read fails part way, and loaded into
// the stored print object.  Everything the printing asks of the loaded
// object is then asked: the referenced images, the N-SET data sets of every
// image and annotation box, the common presentation LUT, the UIDs a printer
// assigns, and every presentation LUT's suitability and its N-CREATE data
// set, which must read back as the same LUT.
//
// Input: byte 0 options (bits 0-1 the syntax: implicit VR little endian,
// explicit little endian, explicit big endian, detect), then the data set.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmTagConstants.h"
#include "print/GLYXDatasetAccess.h"
#include "print/GLYXStoredPrintObject.h"
#include "tests/fuzz/FuzzDataModel.h"

using fuzzdm::require;

namespace {

void exerciseImageBoxes(GLYXStoredPrintObject& object)
{
    GLYXImageBoxList& boxes = object.getImageBoxes();
    DcmElement* filmBoxLUT = object.getAttribute(DCM_ReferencedSOPInstanceUID);
    require(filmBoxLUT != nullptr);
    const char* common = boxes.commonLUTUID(glyxValueText(*filmBoxLUT));
    if (common != nullptr)
        object.getPresentationLUTs().findByUID(common);
    for (Uint32 i = 0; i < boxes.size(); ++i) {
        const char* study = nullptr;
        const char* series = nullptr;
        const char* instance = nullptr;
        boxes.referencedImageUIDs(i, study, series, instance);
        object.getPresentationLUTs().findByUID(boxes.referencedPresentationLUTUID(i));
        DcmDataset nset;
        require(boxes.addNSetAttributes(i, nset) == DC_Normal);
        require(nset.getElementCount() >= 1);
        boxes.setSOPInstanceUID(i, "1.2.999.17.1");
        require(std::string("1.2.999.17.1") == boxes.sopInstanceUID(i));
    }
    require(boxes.boxAt(boxes.size()) == nullptr);
}

void exerciseAnnotations(GLYXStoredPrintObject& object)
{
    GLYXAnnotationBoxList& boxes = object.getAnnotationBoxes();
    boxes.clearSOPInstanceUIDs();
    for (Uint32 i = 0; i < boxes.size(); ++i) {
        require(boxes.sopInstanceUID(i) == nullptr);
        DcmDataset nset;
        require(boxes.addNSetAttributes(i, nset) == DC_Normal);
        require(nset.getElementCount() == 2);
        boxes.setSOPInstanceUID(i, "1.2.999.17.2");
    }
}

void exerciseLUTs(GLYXStoredPrintObject& object)
{
    GLYXPresentationLUTList& luts = object.getPresentationLUTs();
    for (Uint32 i = 0; i < luts.size(); ++i) {
        GLYXPresentationLUTObject& lut = *luts.elementAt(i);
        const bool legal = lut.isLegalForPrint();
        const bool fits12 = lut.fitsPrintDepth(true);
        const bool fits8 = lut.fitsPrintDepth(false);
        DcmItem item;
        require(lut.storeInDataset(item, true) == DC_Normal);
        // A LUT read without failure reads back from what it wrote.
        GLYXPresentationLUTObject again;
        if (again.loadFromDataset(item, true) == DC_Normal) {
            require(again.getShape() == lut.getShape());
            require(again.isLegalForPrint() == legal);
            require(again.fitsPrintDepth(true) == fits12);
            require(again.fitsPrintDepth(false) == fits8);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const DcmTransferSyntaxId syntaxes[4] = {TS_LittleEndianImplicit, TS_LittleEndianExplicit,
                                                    TS_BigEndianExplicit, TS_Unknown};
    const DcmTransferSyntaxId syntax = syntaxes[data[0] & 3];

    DcmDataset dataset;
    fuzzdm::readInPieces(dataset, syntax, data + 1, size - 1, std::vector<Uint32>());

    static GLYXStoredPrintObject object(2000, 10);
    const DcmCondition result = object.loadFromDataset(dataset);
    if (result == DC_Normal)
        require(object.getNumberOfImages() > 0);
    exerciseImageBoxes(object);
    exerciseAnnotations(object);
    exerciseLUTs(object);
    return 0;
}
