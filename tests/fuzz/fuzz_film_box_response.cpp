// The data set of a printer's film box N-CREATE response as the stored
// print transmission takes it: the instances of the image boxes and the
// annotation boxes the printer created for the film.  A Stored Print
// object of 1 to 8 image boxes and 0 to 7 annotations is loaded, the
// response is read from a memory stream and taken, and then: a box whose
// instance was taken holds one that fits a UID's 64 characters; a film
// taken without failure has every image box on the printer; and an
// annotation box holds a fitting UID or none.
//
// Input: byte 0 options (bits 0-1 the syntax: implicit VR little endian,
// explicit little endian, explicit big endian, detect; bits 2-4 image boxes
// less one; bits 5-7 annotations), then the response data set.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmTagConstants.h"
#include "print/GLYXDatasetAccess.h"
#include "print/GLYXStoredPrintObject.h"
#include "tests/fuzz/FuzzDataModel.h"

using fuzzdm::require;

namespace {

const std::string kRoot = "1.2.999.19.";

DcmItem& appendItem(DcmItem& parent, const DcmTagId& tag)
{
    DcmSequenceOfItems* sequence = glyxFindSequence(parent, tag);
    if (sequence == nullptr) {
        sequence = new DcmSequenceOfItems(DcmTag(tag), 0);
        parent.insert(sequence, true);
    }
    DcmItem* item = new DcmItem();
    sequence->append(item);
    return *item;
}

void put(DcmItem& item, const DcmTagId& tag, const std::string& value)
{
    require(putStringElement(&item, tag, value.c_str()) == DC_Normal);
}

// A valid Stored Print object of that many image boxes and annotations.
void loadFilm(GLYXStoredPrintObject& object, Uint32 boxes, Uint32 annotations)
{
    DcmDataset ds;
    put(ds, DCM_SOPClassUID, "1.2.840.10008.5.1.1.27");
    put(ds, DCM_SOPInstanceUID, kRoot + "1");
    put(ds, DCM_StudyInstanceUID, kRoot + "2");
    put(ds, DCM_SeriesInstanceUID, kRoot + "3");
    put(ds, DCM_Modality, "HC");
    put(appendItem(ds, DCM_FilmBoxContentSequence), DCM_ImageDisplayFormat, "STANDARD\\2,4");
    for (Uint32 n = 0; n < boxes; ++n) {
        DcmItem& box = appendItem(ds, DCM_ImageBoxContentSequence);
        put(box, DCM_SOPInstanceUID, kRoot + "20." + std::to_string(n + 1));
        require(putUint16Element(&box, DCM_ImageBoxPosition, static_cast<Uint16>(n + 1)) == DC_Normal);
        DcmItem& image = appendItem(box, DCM_ReferencedImageSequence);
        put(image, DCM_RetrieveAETitle, "ARCHIVE");
        put(image, DCM_ReferencedSOPClassUID, "1.2.840.10008.5.1.4.1.1.7");
        put(image, DCM_ReferencedSOPInstanceUID, kRoot + "30." + std::to_string(n));
        put(image, DCM_StudyInstanceUID, kRoot + "31");
        put(image, DCM_SeriesInstanceUID, kRoot + "32");
    }
    for (Uint32 n = 0; n < annotations; ++n) {
        DcmItem& note = appendItem(ds, DCM_AnnotationContentSequence);
        put(note, DCM_SOPInstanceUID, kRoot + "40." + std::to_string(n));
        require(putUint16Element(&note, DCM_AnnotationPosition, static_cast<Uint16>(n + 1)) == DC_Normal);
        put(note, DCM_TextString, "note");
    }
    for (const char* capability :
         {"1.2.840.10008.5.1.1.1", "1.2.840.10008.5.1.1.2", "1.2.840.10008.5.1.1.4", "1.2.840.10008.5.1.4.1.1.7"})
        put(appendItem(ds, DCM_PrintManagementCapabilitiesSequence), DCM_ReferencedSOPClassUID, capability);
    require(object.loadFromDataset(ds) == DC_Normal);
    require(object.getNumberOfImages() == boxes);
    require(object.getNumberOfAnnotations() == annotations);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const DcmTransferSyntaxId syntaxes[4] = {TS_LittleEndianImplicit, TS_LittleEndianExplicit,
                                                    TS_BigEndianExplicit, TS_Unknown};
    const DcmTransferSyntaxId syntax = syntaxes[data[0] & 3];
    const Uint32 boxes = ((data[0] >> 2) & 7u) + 1;
    const Uint32 annotations = (data[0] >> 5) & 7u;

    static GLYXStoredPrintObject object(2000, 10);
    loadFilm(object, boxes, annotations);

    DcmDataset response;
    fuzzdm::readInPieces(response, syntax, data + 1, size - 1, std::vector<Uint32>());
    const DcmCondition result = object.takeFilmBoxResponse(response);

    GLYXImageBoxList& imageBoxes = object.getImageBoxes();
    DcmSequenceOfItems* references = glyxFindSequence(response, DCM_ReferencedImageBoxSequence);
    if (result == DC_Normal)
        require(references != nullptr && references->getItemCount() >= boxes);
    for (Uint32 i = 0; i < boxes; ++i) {
        const char* uid = imageBoxes.sopInstanceUID(i);
        require(uid != nullptr && *uid != '\0');
        require(glyxFitsUIDField(uid));
        // A film taken whole has every box on the instance the printer
        // named for it.
        if (result == DC_Normal) {
            DcmUniqueIdentifier named(DcmTag(DCM_ReferencedSOPInstanceUID), 0);
            require(glyxReadAttribute(*references->getItem(i), named));
            require(std::strcmp(glyxValueText(named), uid) == 0);
        }
    }
    GLYXAnnotationBoxList& annotationBoxes = object.getAnnotationBoxes();
    for (Uint32 i = 0; i < annotations; ++i)
        require(glyxFitsUIDField(annotationBoxes.sopInstanceUID(i)));
    return 0;
}
